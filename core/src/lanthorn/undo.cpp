#include "lanthorn/undo.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <system_error>

#include "bausatz/container_rewrite.h"
#include "hudbackup/hud_backup.h"
#include "lanthorn/leftovers.h"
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

UndoFailure file_failure(UndoFailure::Action action, const fs::path& path, std::error_code error, std::string text,
                         bool changed = false) {
  UndoFailure failure(std::move(text));
  failure.kind = UndoFailure::Kind::file;
  failure.action = action;
  failure.file = path;
  failure.error = error;
  failure.changed = changed;
  return failure;
}

UndoFailure unusable(const fs::path& path, std::string text) {
  UndoFailure failure(std::move(text));
  failure.kind = UndoFailure::Kind::unusable;
  failure.file = path;
  return failure;
}

std::expected<Bytes, UndoFailure> read_whole(const fs::path& path, FileOps& files) {
  auto bytes = files.read_file(path);
  if (!bytes) {
    return std::unexpected(
        file_failure(UndoFailure::Action::read, path, bytes.error(), files.error_text(bytes.error())));
  }
  return std::move(*bytes);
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

std::expected<std::vector<PatchRecord>, UndoFailure> read_records(const BuildGame& game, FileOps& files) {
  std::vector<PatchRecord> records;
  for (const std::string_view name : kPatchRecords) {
    const fs::path path = game.system / name;
    if (!present(path)) continue;
    auto bytes = read_whole(path, files);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    records.push_back({name, path, std::move(*bytes)});
  }
  return records;
}

// A record's offset comes from a file anyone can edit: bytes that would reach past the
// container's end are refused before any record is written back, so a bad record never grows
// the container or leaves it half restored. For the installer (`named`) the failure names the
// record as a file that cannot be used, with the reason in words a user reads.
std::expected<void, UndoFailure> check_records_fit(const fs::path& container, const std::vector<PatchRecord>& records,
                                                   const FileOps& files, bool named = false) {
  std::optional<std::uint64_t> size;
  for (const PatchRecord& record : records) {
    if (!record.carries_bytes()) continue;
    if (!size) {
      std::error_code ec;
      size = fs::file_size(container, ec);
      if (ec) return std::unexpected(file_failure(UndoFailure::Action::read, container, ec, files.error_text(ec)));
    }
    const std::uint64_t length = record.payload().size();
    if (record.offset() > *size || length > *size - record.offset()) {
      if (named) {
        return std::unexpected(unusable(record.path, fmt::format("its {} bytes from offset {} reach past the end of "
                                                                 "System\\dynamic-pc.umd, which has {} bytes",
                                                                 length, record.offset(), *size)));
      }
      return std::unexpected(UndoFailure(fmt::format(
          "{}: {} Bytes ab Offset {} reichen ueber das Ende des Containers ({} B) -- nichts zurueckgeschrieben",
          record.name, length, record.offset(), *size)));
    }
  }
  return {};
}

// The patches the records lay over the container, in the order they are written back.
std::vector<ContainerPatch> record_patches(const std::vector<PatchRecord>& records) {
  std::vector<ContainerPatch> patches;
  for (const PatchRecord& record : records) {
    if (record.carries_bytes()) patches.push_back({record.offset(), record.payload()});
  }
  return patches;
}

bool has_hidden_entry(const UmdArchive& archive) {
  return std::any_of(archive.entries.begin(), archive.entries.end(),
                     [](const UmdEntry& e) { return e.raw_name.ends_with(kHiddenName); });
}

// The rename of the hidden entry, made in directory bytes the way rename_umd_entry_in_place makes
// it in the file: the first entry with that file name (ASCII case aside), its stored name found
// exactly once in the directory, the byte before its last dot changed. As in the undo, the
// directory is the one the patch records left, and nothing happens without a hidden entry.
std::expected<void, std::string> unhide_in_directory(std::span<std::uint8_t> directory) {
  const auto entries = decode_umd_directory(directory);
  if (!entries) return std::unexpected(display_archive_error(entries.error()));
  const auto ends_hidden = [](const UmdEntry& e) { return e.raw_name.ends_with(kHiddenName); };
  if (std::none_of(entries->begin(), entries->end(), ends_hidden)) return {};
  const auto file_part = [](std::string_view name) {
    const std::size_t slash = name.find_last_of("\\/");
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
  };
  const auto entry = std::find_if(entries->begin(), entries->end(),
                                  [&](const UmdEntry& e) { return iequals_ascii(file_part(e.name), kHiddenName); });
  if (entry == entries->end()) return std::unexpected(fmt::format("Kein Eintrag {}", kHiddenName));
  const auto* name = reinterpret_cast<const std::uint8_t*>(entry->raw_name.data());
  const auto found = find_all_pattern_offsets(directory, std::span(name, entry->raw_name.size()));
  const std::size_t dot = std::string_view(entry->raw_name).rfind('.');
  if (found.size() != 1 || dot == std::string_view::npos || dot == 0) {
    return std::unexpected(fmt::format("{} laesst sich nicht eindeutig umbenennen", entry->name));
  }
  directory[found.front() + dot - 1] = kUnhiddenLetter;
  return {};
}

// Whether the container is the expected one already: a size other than the known one is not;
// else its digest decides.
std::expected<bool, UndoFailure> is_expected_container(const fs::path& container, const ExpectedContainer& expected,
                                                       const FileOps& files) {
  if (expected.sha256.empty()) return false;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(container, ec);
  if (ec) return std::unexpected(file_failure(UndoFailure::Action::read, container, ec, files.error_text(ec)));
  if (expected.size && size != *expected.size) return false;
  const auto digest = sha256_file(container);
  if (!digest) {
    return std::unexpected(
        file_failure(UndoFailure::Action::read, container, digest.error(), files.error_text(digest.error())));
  }
  return iequals_ascii(digest_text(*digest), expected.sha256);
}

// Refuses changes that would not give the expected container: the rewrite with `replacements`
// (none: no rewrite), the records' bytes laid over it, the hidden entry renamed back. Nothing is
// written to work it out. `traces` names what took part.
std::expected<ContainerOutcome, UndoFailure> check_outcome(const fs::path& container,
                                                           std::span<const ContainerReplacement> replacements,
                                                           const std::vector<PatchRecord>& records, bool hidden,
                                                           std::vector<std::string> traces,
                                                           const ExpectedContainer& expected, const FileOps& files) {
  const std::vector<ContainerPatch> patches = record_patches(records);
  for (const PatchRecord& record : records) {
    if (record.carries_bytes()) traces.emplace_back(record.name);
  }
  const ContainerDirectoryEdit unhide = [](std::span<std::uint8_t> directory) {
    return unhide_in_directory(directory);
  };
  const auto outcome = container_outcome(container, replacements, patches, hidden ? unhide : ContainerDirectoryEdit{});
  // `why`, where given, says why the outcome could not even be worked out.
  const auto refuse = [&](std::string_view why) {
    std::vector<std::string_view> names(traces.begin(), traces.end());
    if (hidden) names.push_back(kHiddenName);
    UndoFailure failure(fmt::format("{}: der Container waere danach nicht das bekannte Original{} -- nichts "
                                    "zurueckgeschrieben",
                                    fmt::join(names, ", "), why.empty() ? std::string() : fmt::format(" ({})", why)));
    failure.kind = UndoFailure::Kind::not_original;
    failure.traces = std::move(traces);
    failure.hidden_entry = hidden;
    return std::unexpected(std::move(failure));
  };
  if (!outcome) {
    if (outcome.error().read_error) {
      return std::unexpected(file_failure(UndoFailure::Action::read, container, outcome.error().read_error,
                                          files.error_text(outcome.error().read_error)));
    }
    return refuse(outcome.error().text);
  }
  if (expected.sha256.empty() || (expected.size && outcome->size != *expected.size) ||
      !iequals_ascii(outcome->sha256, expected.sha256)) {
    return refuse({});
  }
  return *outcome;
}

// The container's SHA-256 (lower-case hex) as it is now.
std::expected<std::string, UndoFailure> container_digest(const fs::path& container, const FileOps& files) {
  const auto digest = sha256_file(container);
  if (!digest) {
    return std::unexpected(
        file_failure(UndoFailure::Action::read, container, digest.error(), files.error_text(digest.error())));
  }
  return digest_text(*digest);
}

// The backups found, read and checked, and what they put back.
struct Backups {
  std::vector<fs::path> found;  // every backup there is, deleted after the swap
  std::array<std::optional<Bytes>, kPackageBackups.size()> packages;
  std::array<std::vector<HudBackupEntry>, kPictureBackups.size()> pictures;

  // In the order the rewrite puts them back; they borrow the bytes above.
  std::vector<ContainerReplacement> replacements() const {
    std::vector<ContainerReplacement> list;
    for (std::size_t i = 0; i < packages.size(); ++i) {
      if (packages[i]) list.push_back({std::string(kPackageBackups[i].entry), *packages[i]});
    }
    for (const std::vector<HudBackupEntry>& set : pictures) {
      for (const HudBackupEntry& entry : set) list.push_back({entry.name, entry.data});
    }
    return list;
  }
  // The file names of the backups that put anything back.
  std::vector<std::string> taking_part(const BuildGame& game) const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < packages.size(); ++i) {
      if (packages[i]) names.push_back(path_to_utf8(kPackageBackups[i].path(game).filename()));
    }
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      if (!pictures[i].empty()) names.push_back(path_to_utf8(kPictureBackups[i].path(game).filename()));
    }
    return names;
  }
};

std::expected<Backups, UndoFailure> read_backups(const BuildGame& game, FileOps& files) {
  Backups backups;
  for (std::size_t i = 0; i < kPackageBackups.size(); ++i) {
    const fs::path path = kPackageBackups[i].path(game);
    if (!present(path)) continue;
    backups.found.push_back(path);
    auto bytes = read_whole(path, files);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    // Only a backup that parses as a package is put back; its content is not examined further.
    if (const auto parsed = parse_package(*bytes); !parsed) {
      return std::unexpected(
          unusable(path, std::string(kPackageBackups[i].unusable) + debug_package_error(parsed.error())));
    }
    backups.packages[i] = std::move(*bytes);
  }
  for (std::size_t i = 0; i < kPictureBackups.size(); ++i) {
    const fs::path path = kPictureBackups[i].path(game);
    if (!present(path)) continue;  // a missing file holds no entries
    backups.found.push_back(path);
    auto bytes = read_whole(path, files);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    auto entries = read_hud_backup(*bytes);
    if (!entries) return std::unexpected(unusable(path, std::move(entries.error())));
    backups.pictures[i] = std::move(*entries);
  }
  return backups;
}

UndoFailure rewrite_failure(const ContainerRewriteFailure& failure, const fs::path& container) {
  using Stage = ContainerRewriteFailure::Stage;
  switch (failure.stage) {
    case Stage::write:
      if (failure.error) {
        return file_failure(UndoFailure::Action::write, rewritten_container_path(container), failure.error,
                            failure.text);
      }
      break;
    case Stage::swap:
      return file_failure(UndoFailure::Action::replace, container, failure.error, failure.text);
    case Stage::verify: {
      UndoFailure unchecked(failure.text);
      unchecked.kind = UndoFailure::Kind::unchecked;
      unchecked.file = rewritten_container_path(container);
      return unchecked;
    }
    case Stage::changed:
    case Stage::changed_after_swap: {
      UndoFailure changed(failure.text);
      changed.kind = UndoFailure::Kind::changed_meanwhile;
      changed.file = container;
      changed.changed = failure.stage == Stage::changed_after_swap;
      return changed;
    }
    case Stage::plan:
      break;
  }
  return UndoFailure(failure.text);
}

// Puts the backups' entries back with one verified rewrite and deletes the backups after the
// swap; with `expected`, only when the whole undo gives it.
std::expected<UndoReport, UndoFailure> rebuild(const BuildGame& game, const ExpectedContainer* expected,
                                               FileOps& files, const UmdOutputOpeners& output) {
  auto backups = read_backups(game, files);
  if (!backups) return std::unexpected(std::move(backups.error()));
  const std::vector<ContainerReplacement> replacements = backups->replacements();
  // Nothing to put back: the container stays, and so do backups that hold no entry.
  if (replacements.empty()) return UndoReport{};

  // Against the expected container the rewrite swaps in only the file worked out here, over
  // the container as it was here.
  std::optional<RewriteProof> proof;
  if (expected) {
    auto before = container_digest(game.container, files);
    if (!before) return std::unexpected(std::move(before.error()));
    auto records = read_records(game, files);
    if (!records) return std::unexpected(std::move(records.error()));
    const auto archive = read_umd_directory(game.container);
    if (!archive) return std::unexpected(unusable(game.container, display_archive_error(archive.error())));
    auto gives = check_outcome(game.container, replacements, *records, has_hidden_entry(*archive),
                               backups->taking_part(game), *expected, files);
    if (!gives) return std::unexpected(std::move(gives.error()));
    proof = RewriteProof{std::move(*before), std::move(gives->rewritten_sha256)};
  }

  UndoReport report;
  for (std::size_t i = 0; i < backups->pictures.size(); ++i) {
    if (!backups->pictures[i].empty()) {
      report.push_back(fmt::format(fmt::runtime(kPictureBackups[i].restored), backups->pictures[i].size()));
    }
  }
  if (auto rewritten =
          rewrite_container(game.container, replacements, report, files, output, proof ? &*proof : nullptr);
      !rewritten) {
    return std::unexpected(rewrite_failure(rewritten.error(), game.container));
  }
  // Only after the swap: an undo that stopped earlier finds every backup again.
  for (const fs::path& path : backups->found) (void)files.remove_file(path);
  report.emplace_back("Container ist wieder im Auslieferungszustand.");
  return report;
}

// Refuses records (and the rename of the hidden entry) that would not give back the expected
// container.
std::expected<void, UndoFailure> check_records_give_original(const BuildGame& game,
                                                             const std::vector<PatchRecord>& records,
                                                             const ExpectedContainer& expected, FileOps& files) {
  const bool carrying =
      std::any_of(records.begin(), records.end(), [](const PatchRecord& r) { return r.carries_bytes(); });
  const auto archive = read_umd_directory(game.container);
  if (!archive) {
    // Without records to write there is nothing here to refuse; the rename's own read fails.
    if (!carrying) return {};
    return std::unexpected(unusable(game.container, display_archive_error(archive.error())));
  }
  const bool hidden = has_hidden_entry(*archive);
  if (!carrying && !hidden) return {};
  if (auto gives = check_outcome(game.container, {}, records, hidden, {}, expected, files); !gives) {
    return std::unexpected(std::move(gives.error()));
  }
  return {};
}

std::expected<void, UndoFailure> unhide(const BuildGame& game, UndoReport& report, FileOps& files,
                                        const ExpectedContainer* expected) {
  auto records = read_records(game, files);
  if (!records) return std::unexpected(std::move(records.error()));
  // A record past the end is refused for what it is; against the expected container the records
  // must then give the original.
  if (auto fits = check_records_fit(game.container, *records, files, expected != nullptr); !fits) return fits;
  if (expected) {
    if (auto gives = check_records_give_original(game, *records, *expected, files); !gives) return gives;
  }
  bool changed = false;
  for (const PatchRecord& record : *records) {
    if (record.carries_bytes()) {
      if (const std::error_code error = files.write_at(game.container, record.offset(), record.payload())) {
        return std::unexpected(
            file_failure(UndoFailure::Action::write, game.container, error, files.error_text(error), changed));
      }
      changed = true;
      report.push_back(fmt::format("{}: {} Bytes im Container zurueckgeschrieben", record.name, record.payload().size()));
    }
    (void)files.remove_file(record.path);
  }

  const auto archive = read_umd_directory(game.container);
  if (!archive) {
    UndoFailure failure = unusable(game.container, display_archive_error(archive.error()));
    failure.changed = changed;
    return std::unexpected(std::move(failure));
  }
  if (!has_hidden_entry(*archive)) return {};
  std::error_code write_error;
  const auto write = [&files, &write_error](const fs::path& path, std::uint64_t offset,
                                            std::span<const std::uint8_t> bytes) {
    write_error = files.write_at(path, offset, bytes);
    return write_error;
  };
  if (auto renamed = rename_umd_entry_in_place(game.container, kHiddenName, kUnhiddenLetter, write); !renamed) {
    const std::string text = display_archive_error(renamed.error());
    if (write_error) {
      return std::unexpected(file_failure(UndoFailure::Action::write, game.container, write_error, text, changed));
    }
    UndoFailure failure(text);
    failure.changed = changed;
    return std::unexpected(std::move(failure));
  }
  report.emplace_back("Ausgeblendeter Containereintrag wieder eingeblendet");
  return {};
}

std::expected<UndoReport, UndoFailure> fast_path(const BuildGame& game, FileOps& files,
                                                 const ExpectedContainer* expected) {
  UndoReport report;
  if (auto done = unhide(game, report, files, expected); !done) return std::unexpected(std::move(done.error()));
  report.emplace_back("Waffen sind wieder normal gross.");
  return report;
}

// The loose file's path as the manifest writes it: relative to the game folder, backslashes.
std::string game_relative(const BuildGame& game, const fs::path& path) {
  std::string relative = path_to_utf8(path.lexically_relative(game.root));
  for (char& c : relative) {
    if (c == '/') c = '\\';
  }
  return relative;
}

// Whether the spindle's install lists the loose file with the digest it has now, read through
// `files` like every file the undo acts on.
bool installed_by_spindle(const BuildGame& game, std::span<const InstalledFileDigest> installed, FileOps& files) {
  const std::string relative = game_relative(game, game.ingredients_obj);
  for (const InstalledFileDigest& file : installed) {
    std::string listed = file.path;
    for (char& c : listed) {
      if (c == '/') c = '\\';
    }
    if (!iequals_ascii(listed, relative)) continue;
    const auto bytes = files.read_file(game.ingredients_obj);
    if (bytes && iequals_ascii(sha256_hex(*bytes), file.sha256)) return true;
  }
  return false;
}

// Data\StaticMeshes goes when it is empty (a failure is of no matter).
void remove_static_meshes_if_empty(const BuildGame& game, FileOps& files) {
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(game.static_meshes, ec)) && fs::is_empty(game.static_meshes, ec) && !ec) {
    (void)files.remove_empty_folder(game.static_meshes);
  }
}

std::expected<UndoReport, UndoFailure> delivery_state(const BuildGame& game,
                                                      std::span<const InstalledFileDigest> installed,
                                                      FileOps& files, const ExpectedContainer* expected) {
  UndoReport report;
  if (auto done = unhide(game, report, files, expected); !done) return std::unexpected(std::move(done.error()));
  bool changed = !report.empty();

  const fs::path& loose = game.ingredients_obj;
  fs::path earlier = loose;
  earlier += ".vorher";
  const fs::path marker = marker_path(game);
  // The loose file is the older tool's only while its marker, which names the loose file, lies in
  // System. Without it the loose file may be the earlier file put back by an undo before, or the
  // user's own beside a .vorher file: deleting it could lose the game's own file, so it stays
  // (`loose_file_trace`, the rule the leftover list tells by too). A file at the marker's place
  // with other text is somebody else's, no trace, and stays.
  const bool marker_ours = present(marker) && !has_foreign_marker(game, files);
  const bool traced = loose_file_trace(game.static_meshes, marker_ours) == LooseFileTrace::marked;
  bool keep = false;
  if (present(loose)) {
    if (installed_by_spindle(game, installed, files)) {
      keep = true;
      report.push_back(fmt::format("Behalten: {} (von Brisca Spindle installiert)", path_to_utf8(loose)));
    } else if (!traced) {
      keep = true;  // not known to be the older tool's: it stays, and a .vorher beside it too
    } else {
      if (const std::error_code error = files.remove_file(loose)) {
        return std::unexpected(file_failure(UndoFailure::Action::remove, loose, error,
                                            fmt::format("Loeschen: {}", files.error_text(error)), changed));
      }
      changed = true;
      report.push_back(fmt::format("Geloescht: {}", path_to_utf8(loose)));
    }
  }
  // Every state between these steps is one that the next run finds and finishes: until the
  // marker goes it is listed, and after it the earlier file waits alone, which is listed too
  // (`list_container_leftovers`). The folder the older tool's file leaves empty goes while the
  // marker still tells of it. The marker goes before the earlier file comes back, so that the
  // earlier file never stands beside a marker that would make a later run take it for the older
  // tool's.
  remove_static_meshes_if_empty(game, files);
  if (marker_ours && !files.remove_file(marker)) changed = true;
  if (present(earlier)) {
    if (keep || (marker_ours && present(marker))) {
      report.push_back(fmt::format("Nicht zurueckbenannt: {}", path_to_utf8(earlier)));
    } else {
      if (const std::error_code error = files.rename_file(earlier, loose)) {
        return std::unexpected(file_failure(UndoFailure::Action::rename, earlier, error,
                                            fmt::format("Wiederherstellen: {}", files.error_text(error)), changed));
      }
      report.emplace_back("Vorherige Datei wiederhergestellt");
    }
  }
  report.emplace_back("Das Spiel ist wieder im Auslieferungszustand.");
  return report;
}

template <typename T>
std::expected<T, std::string> as_text(std::expected<T, UndoFailure> result) {
  if (!result) return std::unexpected(std::move(result.error().text));
  return std::move(*result);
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
  return as_text(rebuild(game, nullptr, files, output));
}

std::expected<UndoReport, UndoFailure> undo_container_rebuild_checked(const BuildGame& game,
                                                                      const ExpectedContainer& expected,
                                                                      FileOps& files,
                                                                      const UmdOutputOpeners& output) {
  std::vector<fs::path> traces;
  for (const PackageBackup& backup : kPackageBackups) traces.push_back(backup.path(game));
  for (const PictureBackup& backup : kPictureBackups) traces.push_back(backup.path(game));
  for (const std::string_view name : kPatchRecords) traces.push_back(game.system / name);
  std::erase_if(traces, [](const fs::path& path) { return !present(path); });
  if (traces.empty()) return UndoReport{};

  auto original = is_expected_container(game.container, expected, files);
  if (!original) return std::unexpected(std::move(original.error()));
  if (*original) {
    // Nothing to put back, and whatever the backups and records hold could only change the
    // original: they go unused. A failed deletion leaves the file listed as a leftover.
    std::vector<std::string> names;
    for (const fs::path& path : traces) {
      (void)files.remove_file(path);
      names.push_back(path_to_utf8(path.filename()));
    }
    return UndoReport{fmt::format("Container ist schon das Original, ungenutzt geloescht: {}", fmt::join(names, ", "))};
  }
  return rebuild(game, &expected, files, output);
}

std::expected<bool, UndoFailure> undo_gives_expected_container(const BuildGame& game,
                                                               const ExpectedContainer& expected, FileOps& files) {
  // Asked in the order the steps ask it. The first step's first question: a container that is the
  // expected one already stays so, and the backups and records go unused.
  auto original = is_expected_container(game.container, expected, files);
  if (!original) return std::unexpected(std::move(original.error()));
  if (*original) return true;
  auto backups = read_backups(game, files);
  if (!backups) return std::unexpected(std::move(backups.error()));
  auto records = read_records(game, files);
  if (!records) return std::unexpected(std::move(records.error()));
  const std::vector<ContainerReplacement> replacements = backups->replacements();
  if (!replacements.empty()) {
    // The rewrite proves the whole undo, records and hidden entry included, before it writes.
    const auto archive = read_umd_directory(game.container);
    if (!archive) return std::unexpected(unusable(game.container, display_archive_error(archive.error())));
    auto gives = check_outcome(game.container, replacements, *records, has_hidden_entry(*archive),
                               backups->taking_part(game), expected, files);
    if (!gives) return std::unexpected(std::move(gives.error()));
    return true;
  }
  // Without entries to put back the second step checks the records and the hidden entry itself.
  if (auto fits = check_records_fit(game.container, *records, files, true); !fits) {
    return std::unexpected(std::move(fits.error()));
  }
  const auto archive = read_umd_directory(game.container);
  if (!archive) return std::unexpected(unusable(game.container, display_archive_error(archive.error())));
  const bool carrying =
      std::any_of(records->begin(), records->end(), [](const PatchRecord& r) { return r.carries_bytes(); });
  const bool hidden = has_hidden_entry(*archive);
  // Nothing would change the container's bytes, and they are not the expected ones.
  if (!carrying && !hidden) return false;
  if (auto gives = check_outcome(game.container, {}, *records, hidden, {}, expected, files); !gives) {
    return std::unexpected(std::move(gives.error()));
  }
  return true;
}

std::expected<void, std::string> unhide_container_entry(const BuildGame& game, UndoReport& report, FileOps& files,
                                                        const ExpectedContainer* expected) {
  if (auto done = unhide(game, report, files, expected); !done) return std::unexpected(std::move(done.error().text));
  return {};
}

std::expected<UndoReport, std::string> undo_fast_path_patch(const BuildGame& game, FileOps& files,
                                                            const ExpectedContainer* expected) {
  return as_text(fast_path(game, files, expected));
}

std::expected<UndoReport, UndoFailure> undo_fast_path_patch_checked(const BuildGame& game,
                                                                    const ExpectedContainer& expected,
                                                                    FileOps& files) {
  return fast_path(game, files, &expected);
}

std::expected<UndoReport, std::string> restore_delivery_state(const BuildGame& game,
                                                              std::span<const InstalledFileDigest> installed,
                                                              FileOps& files, const ExpectedContainer* expected) {
  return as_text(delivery_state(game, installed, files, expected));
}

std::expected<UndoReport, UndoFailure> restore_delivery_state_checked(const BuildGame& game,
                                                                      std::span<const InstalledFileDigest> installed,
                                                                      const ExpectedContainer& expected,
                                                                      FileOps& files) {
  return delivery_state(game, installed, files, &expected);
}

namespace {

// Paths compared as Windows names them: either separator, ASCII letter case aside.
bool same_windows_path(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const bool separators = (a[i] == '\\' || a[i] == '/') && (b[i] == '\\' || b[i] == '/');
    if (!separators && !iequals_ascii(a.substr(i, 1), b.substr(i, 1))) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> torvel_marker_target(std::string_view text) {
  const auto number = [](std::string_view digits) {
    return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;  // every line ends in LF
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  if (lines.size() != 5) return std::nullopt;
  const auto after = [&](std::size_t line, std::string_view prefix) -> std::optional<std::string_view> {
    if (!lines[line].starts_with(prefix)) return std::nullopt;
    return lines[line].substr(prefix.size());
  };
  const auto target = after(1, "Ziel: ");
  const auto sides = after(2, "Seiten: ");
  const auto bracket = after(3, "Visier: ");
  const auto source = after(4, "Quelle: ");
  if (lines[0] != "SCCT Torvel" || !target || !sides || !number(*sides) || !bracket || !number(*bracket) || !source ||
      source->empty()) {
    return std::nullopt;
  }
  return std::string(*target);
}

bool is_torvel_marker(std::string_view text, const BuildGame& game) {
  const auto target = torvel_marker_target(text);
  return target && same_windows_path(*target, path_to_utf8(game.ingredients_obj));
}

bool names_loose_file_of_a_game(std::string_view target) {
  constexpr std::string_view kTail = "\\Data\\StaticMeshes\\Ingredients_Obj.usx";
  return target.size() > kTail.size() && same_windows_path(target.substr(target.size() - kTail.size()), kTail);
}

bool has_foreign_marker(const BuildGame& game, FileOps& files) {
  const fs::path marker = marker_path(game);
  if (!present(marker)) return false;
  const auto bytes = files.read_file(marker);
  if (!bytes) return true;  // what cannot be read cannot be told to be the older tool's
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  // A marker that names the loose file of a game somewhere else is the older tool's all the same
  // when the game was moved or copied since, or is reached through a link now: the caller says so.
  const auto target = torvel_marker_target(text);
  return !is_torvel_marker(text, game) && !(target && names_loose_file_of_a_game(*target));
}

}  // namespace bs
