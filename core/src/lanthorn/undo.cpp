#include "lanthorn/undo.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>

#include "bausatz/container_rewrite.h"
#include "hudbackup/hud_backup.h"
#include "sha256/sha256.h"
#include "text/utf8.h"
#include "umd/umd_archive.h"
#include "upkg/package.h"

namespace bs {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The form of the hidden entry: one letter of "Ingredients_Obj.usx" changed in the directory.
constexpr std::string_view kHiddenName = "Ingredients_Obz.usx";
constexpr std::uint8_t kUnhiddenLetter = 'j';

struct PackageBackup {
  fs::path (*path)(const BuildGame&);
  std::string_view entry;
  std::string_view unusable;  // the message before the package error's debug form
};

constexpr std::array<PackageBackup, 4> kPackageBackups = {{
    {obj_backup_path, "Ingredients_Obj.usx", "Sicherung unbrauchbar: "},
    {tex_backup_path, "Ingredients_Tex.utx", "Textursicherung unbrauchbar: "},
    {sam_backup_path, "ESam.ukx", "Sam-Sicherung unbrauchbar: "},
    {sam_tex_backup_path, "ESam_TEX.utx", "Sam-Textursicherung unbrauchbar: "},
}};

struct PictureBackup {
  fs::path (*path)(const BuildGame&);
  std::string_view restored;  // the report line's template
};

constexpr std::array<PictureBackup, 3> kPictureBackups = {{
    {hud_backup_path, "{} HUD-Blaetter zurueckgenommen"},
    {maps_backup_path, "{} Missionsbilder zurueckgenommen"},
    {loadings_backup_path, "{} Ladebilder zurueckgenommen"},
}};

constexpr std::array<std::string_view, 2> kPatchRecords = {"paket.bak", "silencer.bak"};

fs::path marker_path(const BuildGame& game) { return game.system / "scct-torvel.txt"; }

// Whether anything stands at the path; a link counts itself, whatever it leads to. A path whose
// state cannot be read counts as absent.
bool present(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec)) && !ec;
}

std::expected<Bytes, std::string> read_whole(const fs::path& path, FileOps& files) {
  auto bytes = files.read_file(path);
  if (!bytes) return std::unexpected(files.error_text(bytes.error()));
  return std::move(*bytes);
}

// The bytes of the backup at `path`, or nothing when there is none; one that is there is noted
// in `found`.
std::expected<std::optional<Bytes>, std::string> read_backup(const fs::path& path, std::vector<fs::path>& found,
                                                             FileOps& files) {
  if (!present(path)) return std::nullopt;
  found.push_back(path);
  return read_whole(path, files);
}

std::uint64_t u64_at(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) value |= std::uint64_t{bytes[i]} << (8 * i);
  return value;
}

struct PatchRecord {
  std::string_view name;
  fs::path path;
  Bytes bytes;  // the whole record: offset, then the bytes to write back

  bool carries_bytes() const { return bytes.size() > 8; }
  std::uint64_t offset() const { return u64_at(bytes); }
  std::span<const std::uint8_t> payload() const { return std::span(bytes).subspan(8); }
};

// A record's offset comes from a file anyone can edit: bytes that would reach past the
// container's end are refused before any record is written back, so a bad record never grows
// the container or leaves it half restored.
std::expected<void, std::string> check_records_fit(const fs::path& container, const std::vector<PatchRecord>& records,
                                                   const FileOps& files) {
  std::optional<std::uint64_t> size;
  for (const PatchRecord& record : records) {
    if (!record.carries_bytes()) continue;
    if (!size) {
      std::error_code ec;
      size = fs::file_size(container, ec);
      if (ec) return std::unexpected(files.error_text(ec));
    }
    const std::uint64_t length = record.payload().size();
    if (record.offset() > *size || length > *size - record.offset()) {
      return std::unexpected(fmt::format(
          "{}: {} Bytes ab Offset {} reichen ueber das Ende des Containers ({} B) -- nichts zurueckgeschrieben",
          record.name, length, record.offset(), *size));
    }
  }
  return {};
}

// One piece of bytes to put at an absolute position of the container.
struct BytePatch {
  std::uint64_t offset = 0;
  std::span<const std::uint8_t> bytes;
};

// The SHA-256 of the container as it would be with the patches applied, read in pieces; nothing
// is written. The error is the system's text of a failed read.
std::expected<std::string, std::string> digest_with_patches(const fs::path& container,
                                                           std::span<const BytePatch> patches, const FileOps& files) {
  std::ifstream in(container, std::ios::binary);
  if (!in) return std::unexpected(files.error_text(std::make_error_code(std::errc::no_such_file_or_directory)));
  Sha256Stream stream;
  std::vector<std::uint8_t> chunk(std::size_t{4} << 20);
  std::uint64_t at = 0;
  for (;;) {
    in.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    // Each patch's part that falls into this chunk, in the order the patches are written.
    for (const BytePatch& patch : patches) {
      const std::uint64_t end = patch.offset + patch.bytes.size();
      if (end <= at || patch.offset >= at + got) continue;
      const std::uint64_t from = std::max(patch.offset, at);
      const std::uint64_t to = std::min<std::uint64_t>(end, at + got);
      std::copy_n(patch.bytes.begin() + static_cast<std::ptrdiff_t>(from - patch.offset), to - from,
                  chunk.begin() + static_cast<std::ptrdiff_t>(from - at));
    }
    stream.update(std::span(chunk).first(got));
    at += got;
    if (!in) break;
  }
  if (in.bad()) return std::unexpected(files.error_text(std::make_error_code(std::errc::io_error)));
  return digest_text(stream.finish());
}

// The loose file's path as the manifest writes it: relative to the game folder, backslashes.
std::string game_relative(const BuildGame& game, const fs::path& path) {
  std::string relative = path_to_utf8(path.lexically_relative(game.root));
  for (char& c : relative) {
    if (c == '/') c = '\\';
  }
  return relative;
}

// Whether the spindle's install lists the loose file with the digest it has now.
bool installed_by_spindle(const BuildGame& game, std::span<const InstalledFileDigest> installed) {
  const std::string relative = game_relative(game, game.ingredients_obj);
  for (const InstalledFileDigest& file : installed) {
    std::string listed = file.path;
    for (char& c : listed) {
      if (c == '/') c = '\\';
    }
    if (!iequals_ascii(listed, relative)) continue;
    const auto digest = sha256_file(game.ingredients_obj);
    if (digest && iequals_ascii(digest_text(*digest), file.sha256)) return true;
  }
  return false;
}

}  // namespace

fs::path obj_backup_path(const BuildGame& game) { return game.system / "Ingredients_Obj.usx.original"; }
fs::path tex_backup_path(const BuildGame& game) { return game.system / "Ingredients_Tex.utx.original"; }
fs::path sam_backup_path(const BuildGame& game) { return game.system / "ESam.ukx.original"; }
fs::path sam_tex_backup_path(const BuildGame& game) { return game.system / "ESam_TEX.utx.original"; }
fs::path hud_backup_path(const BuildGame& game) { return game.system / "HUD.original"; }
fs::path maps_backup_path(const BuildGame& game) { return game.system / "Maps.original"; }
fs::path loadings_backup_path(const BuildGame& game) { return game.system / "GenLoadings.original"; }

std::expected<UndoReport, std::string> undo_container_rebuild(const BuildGame& game, FileOps& files,
                                                              const UmdOutputOpeners& output) {
  std::vector<fs::path> found;  // the backups there are, deleted after the swap
  std::array<std::optional<Bytes>, kPackageBackups.size()> packages;
  for (std::size_t i = 0; i < kPackageBackups.size(); ++i) {
    auto bytes = read_backup(kPackageBackups[i].path(game), found, files);
    if (!bytes) return std::unexpected(bytes.error());
    // Only a backup that parses as a package is put back; its content is not examined further.
    if (*bytes) {
      if (const auto parsed = parse_package(**bytes); !parsed) {
        return std::unexpected(std::string(kPackageBackups[i].unusable) + debug_package_error(parsed.error()));
      }
    }
    packages[i] = std::move(*bytes);
  }
  std::array<std::vector<HudBackupEntry>, kPictureBackups.size()> pictures;
  for (std::size_t i = 0; i < kPictureBackups.size(); ++i) {
    auto bytes = read_backup(kPictureBackups[i].path(game), found, files);
    if (!bytes) return std::unexpected(bytes.error());
    if (!*bytes) continue;  // a missing file holds no entries
    auto entries = read_hud_backup(**bytes);
    if (!entries) return std::unexpected(entries.error());
    pictures[i] = std::move(*entries);
  }

  std::vector<ContainerReplacement> replacements;
  for (std::size_t i = 0; i < packages.size(); ++i) {
    if (packages[i]) replacements.push_back({std::string(kPackageBackups[i].entry), *packages[i]});
  }
  for (const std::vector<HudBackupEntry>& set : pictures) {
    for (const HudBackupEntry& entry : set) replacements.push_back({entry.name, entry.data});
  }
  // Nothing to put back: the container stays, and so do backups that hold no entry.
  if (replacements.empty()) return UndoReport{};

  UndoReport report;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    if (!pictures[i].empty()) report.push_back(fmt::format(fmt::runtime(kPictureBackups[i].restored), pictures[i].size()));
  }
  if (auto rewritten = rewrite_container_verified(game.container, replacements, report, files, output); !rewritten) {
    return std::unexpected(rewritten.error());
  }
  // Only after the swap: an undo that stopped earlier finds every backup again.
  for (const fs::path& path : found) (void)files.remove_file(path);
  report.emplace_back("Container ist wieder im Auslieferungszustand.");
  return report;
}

// Refuses records that would not give back the expected container. The would-be container is
// the present one with the records' bytes and the unhidden name's byte in place.
std::expected<void, std::string> check_records_give_original(const BuildGame& game,
                                                             const std::vector<PatchRecord>& records,
                                                             const ExpectedContainer& expected, FileOps& files) {
  std::vector<BytePatch> patches;
  std::vector<std::string_view> names;
  for (const PatchRecord& record : records) {
    if (!record.carries_bytes()) continue;
    patches.push_back({record.offset(), record.payload()});
    names.push_back(record.name);
  }
  if (patches.empty()) return {};
  const auto archive = read_umd_directory(game.container);
  if (!archive) return std::unexpected(display_archive_error(archive.error()));
  std::uint8_t unhidden = kUnhiddenLetter;
  if (std::any_of(archive->entries.begin(), archive->entries.end(),
                  [](const UmdEntry& e) { return e.raw_name.ends_with(kHiddenName); })) {
    // The rename is worked out as it would be done, its one byte kept instead of written.
    const auto keep = [&](const fs::path&, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
      if (bytes.size() == 1) patches.push_back({offset, std::span(&unhidden, 1)});
      return std::error_code();
    };
    if (auto renamed = rename_umd_entry_in_place(game.container, kHiddenName, kUnhiddenLetter, keep); !renamed) {
      return std::unexpected(display_archive_error(renamed.error()));
    }
  }
  const auto digest = digest_with_patches(game.container, patches, files);
  if (!digest) return std::unexpected(digest.error());
  if (expected.sha256.empty() || !iequals_ascii(*digest, expected.sha256)) {
    return std::unexpected(fmt::format(
        "{}: der Container waere danach nicht das bekannte Original -- nichts zurueckgeschrieben", fmt::join(names, ", ")));
  }
  return {};
}

std::expected<void, std::string> unhide_container_entry(const BuildGame& game, UndoReport& report, FileOps& files,
                                                        const ExpectedContainer* expected) {
  std::vector<PatchRecord> records;
  for (const std::string_view name : kPatchRecords) {
    const fs::path path = game.system / name;
    if (!present(path)) continue;
    auto bytes = read_whole(path, files);
    if (!bytes) return std::unexpected(bytes.error());
    records.push_back({name, path, std::move(*bytes)});
  }
  if (auto fits = check_records_fit(game.container, records, files); !fits) return fits;
  if (expected) {
    if (auto gives = check_records_give_original(game, records, *expected, files); !gives) return gives;
  }
  for (const PatchRecord& record : records) {
    if (record.carries_bytes()) {
      if (const std::error_code error = files.write_at(game.container, record.offset(), record.payload())) {
        return std::unexpected(files.error_text(error));
      }
      report.push_back(fmt::format("{}: {} Bytes im Container zurueckgeschrieben", record.name, record.payload().size()));
    }
    (void)files.remove_file(record.path);
  }

  const auto archive = read_umd_directory(game.container);
  if (!archive) return std::unexpected(display_archive_error(archive.error()));
  const bool hidden = std::any_of(archive->entries.begin(), archive->entries.end(),
                                  [](const UmdEntry& e) { return e.raw_name.ends_with(kHiddenName); });
  if (!hidden) return {};
  const auto write = [&files](const fs::path& path, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    return files.write_at(path, offset, bytes);
  };
  if (auto renamed = rename_umd_entry_in_place(game.container, kHiddenName, kUnhiddenLetter, write); !renamed) {
    return std::unexpected(display_archive_error(renamed.error()));
  }
  report.emplace_back("Ausgeblendeter Containereintrag wieder eingeblendet");
  return {};
}

std::expected<UndoReport, std::string> undo_fast_path_patch(const BuildGame& game, FileOps& files,
                                                            const ExpectedContainer* expected) {
  UndoReport report;
  if (auto done = unhide_container_entry(game, report, files, expected); !done) return std::unexpected(done.error());
  report.emplace_back("Waffen sind wieder normal gross.");
  return report;
}

std::expected<UndoReport, std::string> restore_delivery_state(const BuildGame& game,
                                                              std::span<const InstalledFileDigest> installed,
                                                              FileOps& files, const ExpectedContainer* expected) {
  UndoReport report;
  if (auto done = unhide_container_entry(game, report, files, expected); !done) return std::unexpected(done.error());

  const fs::path& loose = game.ingredients_obj;
  fs::path earlier = loose;
  earlier += ".vorher";
  const fs::path marker = marker_path(game);
  // The loose file is the older tool's only while a trace of it lies beside it: the earlier file
  // it moved aside, or its marker, which names the loose file. Without either it may be the
  // earlier file, put back by an undo before, and deleting it would lose it. A file at the
  // marker's place with other text is somebody else's, no trace, and stays.
  const bool marker_ours = present(marker) && !has_foreign_marker(game, files);
  const bool traced = present(earlier) || marker_ours;
  bool keep = false;
  if (present(loose)) {
    if (installed_by_spindle(game, installed)) {
      keep = true;
      report.push_back(fmt::format("Behalten: {} (von Brisca Spindle installiert)", path_to_utf8(loose)));
    } else if (!traced) {
      keep = true;  // nothing of the older tool's here: nothing to report either
    } else {
      if (const std::error_code error = files.remove_file(loose)) {
        return std::unexpected(fmt::format("Loeschen: {}", files.error_text(error)));
      }
      report.push_back(fmt::format("Geloescht: {}", path_to_utf8(loose)));
    }
  }
  // The marker goes before the earlier file comes back, so that the earlier file never stands
  // beside a marker that would make a later run take it for the older tool's.
  if (marker_ours) (void)files.remove_file(marker);
  if (present(earlier)) {
    if (keep || (marker_ours && present(marker))) {
      report.push_back(fmt::format("Nicht zurueckbenannt: {}", path_to_utf8(earlier)));
    } else {
      if (const std::error_code error = files.rename_file(earlier, loose)) {
        return std::unexpected(fmt::format("Wiederherstellen: {}", files.error_text(error)));
      }
      report.emplace_back("Vorherige Datei wiederhergestellt");
    }
  }
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(game.static_meshes, ec)) && fs::is_empty(game.static_meshes, ec) && !ec) {
    (void)files.remove_empty_folder(game.static_meshes);
  }
  report.emplace_back("Das Spiel ist wieder im Auslieferungszustand.");
  return report;
}

bool is_torvel_marker(std::string_view text, const BuildGame& game) {
  // Paths compared as Windows names them: either separator, ASCII letter case aside.
  const auto same_path = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const bool separators = (a[i] == '\\' || a[i] == '/') && (b[i] == '\\' || b[i] == '/');
      if (!separators && !iequals_ascii(a.substr(i, 1), b.substr(i, 1))) return false;
    }
    return true;
  };
  const auto number = [](std::string_view digits) {
    return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;  // every line ends in LF
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  if (lines.size() != 5) return false;
  const auto after = [&](std::size_t line, std::string_view prefix) -> std::optional<std::string_view> {
    if (!lines[line].starts_with(prefix)) return std::nullopt;
    return lines[line].substr(prefix.size());
  };
  const auto target = after(1, "Ziel: ");
  const auto sides = after(2, "Seiten: ");
  const auto bracket = after(3, "Visier: ");
  const auto source = after(4, "Quelle: ");
  return lines[0] == "SCCT Torvel" && target && same_path(*target, path_to_utf8(game.ingredients_obj)) && sides &&
         number(*sides) && bracket && number(*bracket) && source && !source->empty();
}

bool has_foreign_marker(const BuildGame& game, FileOps& files) {
  const fs::path marker = marker_path(game);
  if (!present(marker)) return false;
  const auto bytes = files.read_file(marker);
  if (!bytes) return true;  // what cannot be read cannot be told to be the older tool's
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  return !is_torvel_marker(text, game);
}

}  // namespace bs
