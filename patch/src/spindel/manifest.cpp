#include "spindel/manifest.h"

#include <fmt/format.h>

#include <algorithm>

#include "game/game_folder.h"
#include "ini/ini.h"
#include "platform/platform.h"
#include "sha256/sha256.h"
#include "text/utf8.h"

namespace bs {

namespace {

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
  // Only the exact word counts; anything else is treated as a file the tool created.
  file.origin = origin == "replaced" ? FileOrigin::replaced : FileOrigin::created;
  if (comma != std::string_view::npos) file.digest = std::string(trim_white_space(value.substr(comma + 1)));
  return file;
}

void append_numbered(std::string& text, std::string_view header, const std::vector<std::string>& values) {
  text += header;
  text += "\r\n";
  for (std::size_t i = 0; i < values.size(); ++i) text += fmt::format("{}={}\r\n", i + 1, values[i]);
}

// A component that Windows reads as the parent folder: "..", and also spellings with further
// dots or trailing blanks, which Windows trims from names.
bool is_parent_component(std::string_view part) {
  return part.find("..") != std::string_view::npos && part.find_first_not_of(". ") == std::string_view::npos;
}

}  // namespace

std::filesystem::path manifest_path(const std::filesystem::path& root) { return tool_folder(root) / "install.ini"; }

std::optional<InstallManifest> read_install_manifest(const std::filesystem::path& root) {
  const std::filesystem::path path = manifest_path(root);
  std::error_code error;
  const auto status = std::filesystem::symlink_status(path, error);
  if (error || !std::filesystem::exists(status) || std::filesystem::is_directory(status) ||
      std::filesystem::is_symlink(status)) {
    return std::nullopt;
  }
  const IniLines lines = read_ini_lines(path);
  InstallManifest manifest;
  manifest.version = ini_get(lines, "install", "version").value_or("");
  for (IniEntry& entry : ini_section_entries(lines, "files")) manifest.files.push_back(file_entry(std::move(entry)));
  manifest.dirs = section_values(lines, "dirs");
  manifest.content = section_values(lines, "content");
  manifest.content_dirs = section_values(lines, "content-dirs");
  return manifest;
}

std::string manifest_text(const InstallManifest& manifest) {
  std::string text =
      "; Brisca Spindle install manifest. What is listed here was created or replaced by the tool\r\n"
      "; and is removed or put back on uninstall. Do not edit.\r\n"
      "[install]\r\n"
      "tool=brisca-spindle\r\n";
  text += fmt::format("version={}\r\n", manifest.version);
  text += "[files]\r\n";
  for (const ManifestFile& file : manifest.files) {
    text += fmt::format("{}={},{}\r\n", file.path, file.origin == FileOrigin::replaced ? "replaced" : "created",
                        file.digest);
  }
  append_numbered(text, "[dirs]", manifest.dirs);
  append_numbered(text, "[content]", manifest.content);
  append_numbered(text, "[content-dirs]", manifest.content_dirs);
  return text;
}

std::expected<void, std::string> write_install_manifest(const InstallManifest& manifest,
                                                        const std::filesystem::path& root) {
  const std::filesystem::path path = manifest_path(root);
  const std::string text = manifest_text(manifest);
  const std::error_code error = platform::write_file_replacing(
      path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (error) return std::unexpected(describe_io_error("The install manifest could not be written to", path, error));
  return {};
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
  const auto refuse = [&] {
    return std::unexpected(fmt::format("{}: not a path inside the game folder, left alone", relative));
  };
  const bool rooted = relative.starts_with('\\') || relative.starts_with('/');
  const bool drive = relative.size() >= 2 && relative[1] == ':' &&
                     ((relative[0] >= 'A' && relative[0] <= 'Z') || (relative[0] >= 'a' && relative[0] <= 'z'));
  if (rooted || drive || path_from_utf8(relative).is_absolute()) return refuse();
  bool names_something = false;
  std::string_view rest = relative;
  while (true) {
    const std::size_t end = rest.find_first_of("\\/");
    const std::string_view part = rest.substr(0, end);
    if (is_parent_component(part)) return refuse();
    if (!part.empty() && part != ".") names_something = true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  // An empty entry or one of "." alone would name the game folder itself.
  if (!names_something) return refuse();
  return join_path(root, relative);
}

std::expected<std::string, std::error_code> file_sha256_hex(const std::filesystem::path& path) {
  const auto digest = sha256_file(path);
  if (!digest) return std::unexpected(digest.error());
  return digest_text(*digest);
}

}  // namespace bs
