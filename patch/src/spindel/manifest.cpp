#include "spindel/manifest.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <span>
#include <vector>

#include "fileio/checked_entry.h"
#include "fileio/range_reader.h"
#include "game/game_folder.h"
#include "ini/ini.h"
#include "loose/entry_path.h"
#include "platform/platform.h"
#include "sha256/sha256.h"
#include "spindel/file_ops.h"
#include "spindel/game_paths.h"
#include "spindel/link_words.h"
#include "text/utf8.h"

namespace bs {

namespace {

// A program's name as the version resource gives it: at most 60 characters of UTF-8.
constexpr std::size_t kMaxProgramNameBytes = 240;

std::vector<std::string> section_values(const IniLines& lines, std::string_view section) {
  std::vector<std::string> values;
  for (IniEntry& entry : ini_section_entries(lines, section)) values.push_back(std::move(entry.value));
  return values;
}

ManifestFile file_entry(IniEntry entry) {
  ManifestFile file;
  file.path = std::move(entry.key);
  const std::string_view value = entry.value;
  const std::size_t comma = value.find(',');
  const std::string_view origin = trim_white_space(value.substr(0, comma));
  // The format's two words, in any letter case; an entry of any other kind is left alone by
  // every run.
  file.origin = iequals_ascii(origin, "replaced") ? FileOrigin::replaced
                : iequals_ascii(origin, "created") ? FileOrigin::created
                                                   : FileOrigin::unknown;
  if (comma != std::string_view::npos) file.digest = std::string(trim_white_space(value.substr(comma + 1)));
  return file;
}

std::string_view origin_text(FileOrigin origin) {
  switch (origin) {
    case FileOrigin::created:
      return "created";
    case FileOrigin::replaced:
      return "replaced";
    case FileOrigin::unknown:
      break;
  }
  return "unknown";
}

// Why a file is no manifest, or nothing when it may be one: a text form the tool never writes
// (named, so the user knows what to mend), bytes that no text holds (a binary file decodes to
// control characters), or no "[install]" header at all.
std::optional<std::string_view> not_a_manifest(std::span<const std::uint8_t> bytes, const IniLines& lines) {
  if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    return "it is UTF-16 big-endian text, which the tool does not read (it writes UTF-8)";
  }
  const bool has_lf = std::ranges::find(bytes, std::uint8_t{'\n'}) != bytes.end();
  if (!has_lf && std::ranges::find(bytes, std::uint8_t{'\r'}) != bytes.end()) {
    return "its lines end in CR alone, which the tool does not read (it writes CR LF)";
  }
  for (const std::string& line : lines) {
    for (const char c : line) {
      const auto byte = static_cast<unsigned char>(c);
      if ((byte < 0x20 && c != '\t') || byte == 0x7F) return "it is not a text file";
    }
  }
  if (!ini_has_section(lines, "install")) return "it has no [install] section";
  return std::nullopt;
}

// A number written whole as decimal digits, or nothing.
template <typename Number>
std::optional<Number> whole_number(std::string_view text) {
  text = trim_white_space(text);
  Number number{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// A line of the section "content-stamps": the digest and the stamp the file had with it.
std::optional<std::pair<std::string, FileStamp>> content_stamp(std::string_view value) {
  const std::size_t first = value.find(',');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = value.find(',', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto size = whole_number<std::uint64_t>(value.substr(first + 1, second - first - 1));
  const auto written = whole_number<std::int64_t>(value.substr(second + 1));
  const std::string_view digest = trim_white_space(value.substr(0, first));
  if (!size || !written || digest.empty()) return std::nullopt;
  return std::pair{std::string(digest), FileStamp{*size, *written}};
}

void append_numbered(std::string& text, std::string_view header, const std::vector<std::string>& values) {
  text += header;
  text += "\r\n";
  for (std::size_t i = 0; i < values.size(); ++i) text += fmt::format("{}={}\r\n", i + 1, values[i]);
}

}  // namespace

std::filesystem::path manifest_path(const std::filesystem::path& root) { return tool_folder(root) / "install.ini"; }

namespace {

// The message of a manifest that cannot be acted on: what went wrong, then what the user can do.
std::string unreadable_manifest_message(const std::filesystem::path& root, std::string_view what) {
  return fmt::format(
      "{} Nothing was changed: the originals it lists stay in {}. Save it again as UTF-8 text with CR LF line ends, or "
      "move it away and run --install, which takes stock of the spindle's files and backups again; --status shows "
      "what is in the game.",
      what, path_to_utf8(backup_folder(root)));
}

// What a run does where no manifest is: the way on once a link in its place is gone.
constexpr std::string_view kWithoutManifest =
    "remove it by hand (only the link, never what it leads to), then run --install or --uninstall again: without a "
    "manifest, --install takes "
    "the spindle's files and the backups of the originals it finds into a new one, and --uninstall then removes them.";

std::string linked_manifest_message(const std::filesystem::path& path) {
  const auto target = link_target(path);
  if (!target) return fmt::format("{}. The install manifest cannot be read through it; {}", named_link(path), kWithoutManifest);
  return fmt::format(
      "{}, which the tool neither reads nor writes through. If that file is this game's install manifest, put it in "
      "the link's place: remove the link itself (not {}), then copy {} to {}. Otherwise remove only the link. Then "
      "run again: without a manifest, --install takes the spindle's files and the backups of the originals it finds "
      "into a new one.",
      named_link(path), path_to_utf8(*target), path_to_utf8(*target), path_to_utf8(path));
}

// A folder in the manifest's place: the tool never makes one there, so what it holds is somebody
// else's; no run can write the manifest while it stands there.
std::string folder_at_manifest_message(const std::filesystem::path& path) {
  return fmt::format(
      "{} is a folder, not the install manifest: the tool never makes a folder of that name, and cannot write its "
      "manifest while one stands there. Nothing was changed. Move that folder out of {} (look inside it first: what "
      "it holds is not the tool's), then run --install or --uninstall again.",
      path_to_utf8(path), path_to_utf8(path.parent_path()));
}

// Whether the end line is there. It is written last, so a file cut short never holds it; lines a
// hand added after it are read like any others.
bool ends_whole(const IniLines& lines) {
  return std::ranges::any_of(lines, [](const std::string& line) { return trim_white_space(line) == kManifestEndLine; });
}

std::string cut_short_manifest_message(const std::filesystem::path& root) {
  return fmt::format(
      "The install manifest {} was cut short: its closing line \"{}\" is missing, so it may list less than is "
      "installed. Nothing was changed: the originals it lists stay in {}. Move that file out of {}, then run "
      "--install, which takes stock of the spindle's files and the backups of the originals again; --uninstall then "
      "removes the spindle and puts every original back.",
      path_to_utf8(manifest_path(root)), kManifestEndLine, path_to_utf8(backup_folder(root)),
      path_to_utf8(tool_folder(root)));
}

}  // namespace

std::string linked_folder_message(const std::filesystem::path& link) {
  const auto target = link_target(link);
  if (!target) {
    return fmt::format("{}, which the tool does not follow, so nothing behind it is read or changed. Remove the link "
                       "itself, then run --install or --uninstall again.",
                       named_link(link));
  }
  // The tool's own folders hold the record of what it did and the originals it kept.
  const std::string name = path_to_utf8(link.filename());
  const bool tools = iequals_ascii(name, "BriscaSpindle") || iequals_ascii(name, "backup");
  return fmt::format(
      "{}, which the tool does not follow, so nothing behind it is read or changed. Remove the link itself (never "
      "{}); if {} is this game's {} folder moved away{}, move it back in the link's place. Then run --install or "
      "--uninstall again.",
      named_link(link), path_to_utf8(*target), path_to_utf8(*target), name,
      tools ? " (it holds the install manifest or the backups of the game's originals)" : "");
}

std::expected<std::optional<InstallManifest>, std::string> load_install_manifest(const std::filesystem::path& root,
                                                                                 FileOps& ops) {
  const std::filesystem::path path = manifest_path(root);
  const auto unreadable = [&](std::string_view reason) {
    return std::unexpected(unreadable_manifest_message(
        root, fmt::format("The install manifest could not be read: {}: {}.", path_to_utf8(path), reason)));
  };
  const auto failed = [&](std::error_code ec) {
    return std::unexpected(
        unreadable_manifest_message(root, describe_io_error("The install manifest could not be read:", path, ec)));
  };
  // A linked System or tool folder would hand in somebody else's list of files to delete; the
  // message names the link, since the manifest itself may be fine behind it.
  if (const std::error_code ec = check_no_link_below(root, path.parent_path())) {
    if (const auto link = first_link_level(root, path.parent_path()); link && ec == platform::link_refused_error()) {
      return std::unexpected(linked_folder_message(*link));
    }
    return failed(ec);
  }
  // Under Wine a link that leads nowhere is shown by no look at all: in the tool folder's place it
  // would read as a game without the tool, while the manifest and the backups may be where it led.
  if (checked::hidden_at(root, path.parent_path())) {
    return std::unexpected(fmt::format(
        "{}: something that the program cannot see stands in the place of the tool's folder (under Wine a link that "
        "leads nowhere), so the install manifest and the backups of the game's originals cannot be read. Nothing was "
        "changed. Remove it by hand (only the link, never what it led to); if this game's BriscaSpindle folder was "
        "moved away, move it back in its place. Then run --install or --uninstall again.",
        path_to_utf8(path.parent_path())));
  }
  // A link at the manifest itself is neither read nor written through: the file behind it may be
  // this game's manifest moved away, or anybody's list of files.
  std::error_code error;
  const auto status = std::filesystem::symlink_status(path, error);
  if (platform::is_link(path) || (!error && std::filesystem::is_symlink(status))) {
    return std::unexpected(linked_manifest_message(path));
  }
  if (checked::hidden_at(root, path)) {
    return std::unexpected(fmt::format(
        "{}: something that the program cannot see stands there (under Wine a link that leads nowhere). The install "
        "manifest there cannot be read; {}",
        path_to_utf8(path), kWithoutManifest));
  }
  if (!error && std::filesystem::is_directory(status)) return std::unexpected(folder_at_manifest_message(path));
  if (error || !std::filesystem::exists(status)) return std::nullopt;
  const auto bytes = ops.read_file(path);
  if (!bytes) return failed(bytes.error());
  if (bytes->empty()) return unreadable("it is empty");
  const IniLines lines = decode_ini_bytes(*bytes);
  if (const auto reason = not_a_manifest(*bytes, lines)) return unreadable(*reason);

  InstallManifest manifest;
  manifest.version = ini_get(lines, "install", "version").value_or("");
  manifest.game = ini_get(lines, "install", "game").value_or("");
  manifest.game_id = ini_get(lines, "install", "game-id").value_or("");
  manifest.created_proven = ini_get(lines, "install", "created") == "proven";
  // A manifest that names its game is one of this version, which always ends it with the end line
  // and puts it in place whole: without that line it was cut short and may list less than is there.
  if ((!manifest.game.empty() || !manifest.game_id.empty()) && !ends_whole(lines)) {
    return std::unexpected(cut_short_manifest_message(root));
  }
  for (IniEntry& entry : ini_section_entries(lines, "files")) manifest.files.push_back(file_entry(std::move(entry)));
  manifest.dirs = section_values(lines, "dirs");
  manifest.content = section_values(lines, "content");
  manifest.content_dirs = section_values(lines, "content-dirs");
  for (IniEntry& entry : ini_section_entries(lines, "originals")) {
    manifest.originals.push_back({std::move(entry.key), std::move(entry.value)});
  }
  // "attributes,time"; a line that is not both numbers is left out.
  for (IniEntry& entry : ini_section_entries(lines, "original-looks")) {
    const std::string_view value = entry.value;
    const std::size_t comma = value.find(',');
    if (comma == std::string_view::npos) continue;
    const std::string_view attributes_text = trim_white_space(value.substr(0, comma));
    const std::string_view time_text = trim_white_space(value.substr(comma + 1));
    FileLook look;
    const auto [attributes_end, attributes_error] =
        std::from_chars(attributes_text.data(), attributes_text.data() + attributes_text.size(), look.attributes, 16);
    const auto [time_end, time_error] =
        std::from_chars(time_text.data(), time_text.data() + time_text.size(), look.written);
    if (attributes_error != std::errc() || attributes_end != attributes_text.data() + attributes_text.size() ||
        time_error != std::errc() || time_end != time_text.data() + time_text.size()) {
      continue;
    }
    look.attributes &= kKeptAttributes;
    manifest.original_looks.push_back({std::move(entry.key), look});
  }
  // A name is words for the user only: one the file gives in a form no install writes is left out.
  for (IniEntry& entry : ini_section_entries(lines, "original-programs")) {
    std::string name(trim_white_space(entry.value));
    if (name.empty() || name.size() > kMaxProgramNameBytes ||
        std::ranges::any_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
      continue;
    }
    manifest.original_programs.push_back({std::move(entry.key), std::move(name)});
  }
  if (ini_has_section(lines, "content-held")) manifest.content_held = section_values(lines, "content-held");
  // A time that is no number proves nothing and is left out.
  for (IniEntry& entry : ini_section_entries(lines, "written")) {
    std::int64_t time = 0;
    const std::string_view value = trim_white_space(entry.value);
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), time);
    if (error == std::errc() && end == value.data() + value.size()) manifest.written.push_back({std::move(entry.key), time});
  }
  // "time,identity"; a line whose time is no number proves nothing and is left out.
  for (IniEntry& entry : ini_section_entries(lines, "game-files")) {
    const std::string_view value = entry.value;
    const std::size_t comma = value.find(',');
    const std::string_view time_text = trim_white_space(value.substr(0, comma));
    std::int64_t time = 0;
    const auto [end, error] = std::from_chars(time_text.data(), time_text.data() + time_text.size(), time);
    if (error != std::errc() || end != time_text.data() + time_text.size()) continue;
    const std::string_view identity = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
    manifest.game_files.push_back({std::move(entry.key), time, std::string(trim_white_space(identity))});
  }
  for (IniEntry& entry : ini_section_entries(lines, "content-digests")) {
    manifest.content_digests.push_back({std::move(entry.key), std::string(trim_white_space(entry.value))});
  }
  // "digest,size,time", each with the digest it was taken with; a line that is not all three, or
  // whose digest the path has none of, is left out (the file is then read).
  for (IniEntry& entry : ini_section_entries(lines, "content-stamps")) {
    if (auto stamp = content_stamp(entry.value)) {
      for (ContentDigest& content : manifest.content_digests) {
        if (content.stamp || !iequals_ascii(content.digest, stamp->first) || !same_entry(content.path, entry.key)) {
          continue;
        }
        content.stamp = stamp->second;
        break;
      }
    }
  }
  return manifest;
}

std::optional<InstallManifest> read_install_manifest(const std::filesystem::path& root) {
  if (check_no_link_below(root, tool_folder(root))) return std::nullopt;
  // A link in the manifest's place is no manifest of this game's.
  if (platform::is_link(manifest_path(root))) return std::nullopt;
  // Nor is a folder in its place (the runs name it).
  if (platform::is_folder(manifest_path(root))) return std::nullopt;
  auto manifest = load_install_manifest(root);
  if (!manifest) return InstallManifest{};
  return std::move(*manifest);
}

std::string manifest_text(const InstallManifest& manifest) {
  std::string text =
      "; Brisca Spindle install manifest. What is listed here was created or replaced by the tool\r\n"
      "; and is removed or put back on uninstall. Do not edit.\r\n"
      "[install]\r\n"
      "tool=brisca-spindle\r\n";
  text += fmt::format("version={}\r\n", manifest.version);
  if (!manifest.game.empty()) text += fmt::format("game={}\r\n", manifest.game);
  if (!manifest.game_id.empty()) text += fmt::format("game-id={}\r\n", manifest.game_id);
  if (manifest.created_proven) text += "created=proven\r\n";
  text += "[files]\r\n";
  for (const ManifestFile& file : manifest.files) {
    text += fmt::format("{}={},{}\r\n", file.path, origin_text(file.origin), file.digest);
  }
  append_numbered(text, "[dirs]", manifest.dirs);
  append_numbered(text, "[content]", manifest.content);
  append_numbered(text, "[content-dirs]", manifest.content_dirs);
  if (!manifest.originals.empty()) {
    text += "[originals]\r\n";
    for (const OriginalDigest& original : manifest.originals) {
      text += fmt::format("{}={}\r\n", original.path, original.digest);
    }
  }
  if (!manifest.original_looks.empty()) {
    text += "[original-looks]\r\n";
    for (const OriginalLook& original : manifest.original_looks) {
      text += fmt::format("{}={:x},{}\r\n", original.path, original.look.attributes, original.look.written);
    }
  }
  if (!manifest.original_programs.empty()) {
    text += "[original-programs]\r\n";
    for (const OriginalProgram& original : manifest.original_programs) {
      text += fmt::format("{}={}\r\n", original.path, original.name);
    }
  }
  if (manifest.content_held) append_numbered(text, "[content-held]", *manifest.content_held);
  if (!manifest.written.empty()) {
    text += "[written]\r\n";
    for (const WrittenTime& written : manifest.written) text += fmt::format("{}={}\r\n", written.path, written.time);
  }
  if (!manifest.game_files.empty()) {
    text += "[game-files]\r\n";
    for (const GameFileMark& mark : manifest.game_files) {
      text += fmt::format("{}={},{}\r\n", mark.path, mark.time, mark.identity);
    }
  }
  if (!manifest.content_digests.empty()) {
    text += "[content-digests]\r\n";
    for (const ContentDigest& content : manifest.content_digests) {
      text += fmt::format("{}={}\r\n", content.path, content.digest);
    }
  }
  const auto stamped = [](const ContentDigest& content) { return content.stamp.has_value(); };
  if (std::ranges::any_of(manifest.content_digests, stamped)) {
    text += "[content-stamps]\r\n";
    for (const ContentDigest& content : manifest.content_digests) {
      if (!content.stamp) continue;
      text += fmt::format("{}={},{},{}\r\n", content.path, content.digest, content.stamp->size, content.stamp->written);
    }
  }
  text += kManifestEndLine;
  text += "\r\n";
  return text;
}

std::expected<void, std::string> write_install_manifest(const InstallManifest& manifest,
                                                        const std::filesystem::path& root, FileOps& ops) {
  const std::filesystem::path path = manifest_path(root);
  const std::string text = manifest_text(manifest);
  const auto failed = [&](std::error_code error) {
    return std::unexpected(describe_io_error("The install manifest could not be written to", path, error));
  };
  // The manifest is only written while this run holds the game folder's lock: a temporary file
  // of the manifest's that stands there already is what a run cut short left behind.
  remove_leftover_temps(path, ops);
  // The temporary file is always made new, under a name nothing else in the folder has.
  if (const std::error_code error = platform::write_file_replacing(
          path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), ops)) {
    return failed(error);
  }
  return {};
}

bool created_entries_proven(const InstallManifest& manifest) { return manifest.created_proven; }

const ManifestFile* find_file_entry(const InstallManifest& manifest, std::string_view path) {
  const auto it = std::ranges::find_if(manifest.files, [&](const ManifestFile& f) { return same_entry(f.path, path); });
  return it == manifest.files.end() ? nullptr : &*it;
}

const std::string* original_digest(const InstallManifest& manifest, std::string_view path) {
  for (const OriginalDigest& original : manifest.originals) {
    if (same_entry(original.path, path)) return &original.digest;
  }
  return nullptr;
}

void set_original_digest(InstallManifest& manifest, const std::string& path, std::string digest) {
  std::erase_if(manifest.originals, [&](const OriginalDigest& o) { return same_entry(o.path, path); });
  manifest.originals.push_back({path, std::move(digest)});
}

const FileLook* original_look(const InstallManifest& manifest, std::string_view path) {
  for (const OriginalLook& original : manifest.original_looks) {
    if (same_entry(original.path, path)) return &original.look;
  }
  return nullptr;
}

void set_original_look(InstallManifest& manifest, const std::string& path, const FileLook& look) {
  std::erase_if(manifest.original_looks, [&](const OriginalLook& o) { return same_entry(o.path, path); });
  manifest.original_looks.push_back({path, look});
}

const std::string* original_program(const InstallManifest& manifest, std::string_view path) {
  for (const OriginalProgram& original : manifest.original_programs) {
    if (same_entry(original.path, path)) return &original.name;
  }
  return nullptr;
}

void set_original_program(InstallManifest& manifest, const std::string& path, std::string name) {
  std::erase_if(manifest.original_programs, [&](const OriginalProgram& o) { return same_entry(o.path, path); });
  manifest.original_programs.push_back({path, std::move(name)});
}

std::optional<std::string> damaged_file_entry(const InstallManifest& manifest, const ManifestFile& entry) {
  if (entry.origin == FileOrigin::unknown) {
    return fmt::format("{}: its kind in the install manifest is neither created nor replaced, left alone", entry.path);
  }
  const auto listed = std::ranges::count_if(manifest.files, [&](const ManifestFile& f) { return same_entry(f.path, entry.path); });
  if (listed > 1) return fmt::format("{}: listed more than once in the install manifest, left alone", entry.path);
  return std::nullopt;
}

std::string manifest_relative_path(const std::filesystem::path& root, const std::filesystem::path& path) {
  // Empty components stand for trailing separators, which do not count as a level.
  const auto components = [](const std::filesystem::path& p) {
    std::vector<std::filesystem::path> parts;
    for (const std::filesystem::path& part : p) {
      if (!part.empty()) parts.push_back(part);
    }
    return parts;
  };
  const std::vector<std::filesystem::path> root_parts = components(root);
  const std::vector<std::filesystem::path> path_parts = components(path);
  std::string text;
  if (path_parts.size() >= root_parts.size() &&
      std::equal(root_parts.begin(), root_parts.end(), path_parts.begin(),
                 [](const auto& a, const auto& b) { return a.native() == b.native(); })) {
    std::filesystem::path rest;
    for (std::size_t i = root_parts.size(); i < path_parts.size(); ++i) rest /= path_parts[i];
    text = path_to_utf8(rest);
  } else {
    text = path_to_utf8(path);
  }
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

std::expected<std::filesystem::path, std::string> manifest_entry_path(const std::filesystem::path& root,
                                                                      std::string_view relative) {
  // The text first: one pass over it, so even an entry of many thousand levels costs little.
  if (!is_plain_relative_entry(relative)) {
    return std::unexpected(fmt::format("{}: not a path inside the game folder, left alone", relative));
  }
  std::filesystem::path path = join_path(root, relative);
  if (exceeds_path_limit(path)) {
    return std::unexpected(fmt::format("{}: longer than Windows allows for a path, left alone", relative));
  }
  if (!lies_below(root, path)) {
    return std::unexpected(fmt::format("{}: not a path inside the game folder, left alone", relative));
  }
  return path;
}

bool entry_too_long_here(const std::filesystem::path& root, std::string_view relative) {
  // Below the shortest root ("C:\") the entry fits: an install could have written it there. The
  // length comes first, so an entry of many thousand levels costs nothing more.
  if (relative.size() + 3 > 4 * kMaxPathLength || !is_plain_relative_entry(relative)) return false;
  if (path_length(path_from_utf8(relative)) + 3 > kMaxPathLength) return false;
  const std::filesystem::path path = join_path(root, relative);
  return exceeds_path_limit(path) && lies_below(root, path);
}

EntriesTooLong entries_too_long_here(const std::filesystem::path& root, const InstallManifest& manifest) {
  EntriesTooLong found;
  const auto count = [&](const std::string& relative) {
    if (!entry_too_long_here(root, relative)) return;
    found.entries.push_back(relative);
  };
  for (const auto* list : {&manifest.content, &manifest.dirs, &manifest.content_dirs}) {
    for (const std::string& relative : *list) count(relative);
  }
  for (const ManifestFile& file : manifest.files) count(file.path);
  return found;
}

std::expected<std::filesystem::path, std::string> content_entry_path(const std::filesystem::path& root,
                                                                     std::string_view relative) {
  auto path = manifest_entry_path(root, relative);
  if (!path) return path;
  // The levels as written (ASCII case ignored, as Windows does): System, BriscaSpindle, content
  // and at least one more. A plain relative entry has no ".." that could lead back out.
  static constexpr std::string_view kContentLevels[] = {"System", "BriscaSpindle", "content"};
  std::size_t level = 0;
  for (std::string_view rest = relative; !rest.empty();) {
    const std::size_t end = rest.find_first_of("\\/");
    const std::string_view part = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (part.empty() || part == ".") continue;
    if (level < std::size(kContentLevels) && !iequals_ascii(part, kContentLevels[level])) break;
    ++level;
  }
  if (level <= std::size(kContentLevels)) {
    return std::unexpected(fmt::format("{}: not a content file of this tool, left alone", relative));
  }
  return path;
}

std::expected<std::string, std::error_code> file_sha256_hex(const std::filesystem::path& path) {
  // Read through the checked module's reading handle, which lets other programs rename or delete
  // the file meanwhile: a view that takes the digest of the spindle's files (the window's status,
  // --status) never makes another run's removal of them fail as "in use".
  auto reader = open_range_reader(path);
  if (!reader) return std::unexpected(reader.error());
  // A first small piece does for the spindle's DLLs and the originals they replace; only a file
  // that fills it is read on in pieces of 1 MiB, so that no large buffer is cleared for each
  // small file (the views take the digests of every file they name).
  constexpr std::size_t kFirst = std::size_t{64} << 10;
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  std::vector<std::uint8_t> buffer(kFirst);
  Sha256Stream stream;
  for (std::uint64_t offset = 0;;) {
    const std::span<std::uint8_t> piece(buffer);
    const auto got = (*reader)->read_run(offset, std::span<const std::span<std::uint8_t>>(&piece, 1));
    if (!got) return std::unexpected(got.error());
    stream.update(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(*got)));
    offset += *got;
    if (*got < buffer.size()) break;
    if (buffer.size() < kChunk) buffer.resize(kChunk);
  }
  return digest_text(stream.finish());
}

}  // namespace bs
