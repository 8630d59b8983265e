#include "spindel/owner.h"

#include <fmt/format.h>

#include <algorithm>

#include "fileio/checked_entry.h"
#include "game/folder_match.h"
#include "game/game_folder.h"
#include "platform/platform.h"
#include "spindel/game_paths.h"
#include "text/utf8.h"

namespace bs {

namespace {

// The game's own files that every game folder has, whose times and identities the install records.
constexpr std::string_view kGameOwnFiles[] = {"System\\splintercell3.exe", "System\\dynamic-pc.umd"};

constexpr std::int64_t kHour = std::int64_t{3600} * 10'000'000;
// Time zones lie at most 26 hours apart.
constexpr std::int64_t kLargestShift = 26;

// The whole number of hours (0 included) by which a file's time `now` stands from the `recorded`
// one, within `kSameWriteTime`; nothing where it stands otherwise.
std::optional<std::int64_t> whole_hour_shift(std::int64_t recorded, std::int64_t now) {
  // Both at or after 1601 (a time edited by hand may be anything), so that no sum overflows.
  if (recorded < 0 || now < 0) return std::nullopt;
  const std::int64_t apart = now - recorded;
  if (apart > (kLargestShift + 1) * kHour || apart < -(kLargestShift + 1) * kHour) return std::nullopt;
  const std::int64_t hours = (apart + (apart < 0 ? -kHour / 2 : kHour / 2)) / kHour;
  const std::int64_t off = apart - hours * kHour;
  if (hours > kLargestShift || hours < -kLargestShift || off > kSameWriteTime || off < -kSameWriteTime) {
    return std::nullopt;
  }
  return hours;
}

// What a listed spindle file says: nothing where it is gone or not the bytes the install wrote;
// otherwise that it stands with them, and by how many whole hours its time stands from the
// recorded one (nothing where by anything else: written again, or copied without its time).
struct SpindleWitness {
  bool stands = false;
  std::optional<std::int64_t> shift;
};

SpindleWitness spindle_witness(const std::filesystem::path& root, const InstallManifest& manifest,
                               const WrittenTime& written) {
  const ManifestFile* entry = find_file_entry(manifest, written.path);
  if (entry == nullptr || entry->digest.empty()) return {};
  const auto file = manifest_entry_path(root, entry->path);
  if (!file || check_no_link_below(root, *file)) return {};
  const auto time = checked::last_write_time(*file);
  if (!time) return {};
  const auto digest = file_sha256_hex(*file);
  if (!digest || *digest != entry->digest) return {};
  return {true, whole_hour_shift(written.time, *time)};
}

std::string full_path_text(const std::filesystem::path& root) {
  return path_to_utf8(platform::full_path(root).value_or(root));
}

RecordedFolder recorded_folder(const InstallManifest& manifest) { return {manifest.game, manifest.game_id}; }

// How the game's own files the manifest recorded stand here: whether each one that stands keeps
// its identity, and the one whole-hour shift by which those that kept their recorded time keep it
// (nothing where they keep it by different shifts, or none keeps it). A file written anew since
// (an update, a no-CD or widescreen fix, the store's verify) has a time of its own and proves
// nothing either way. Nothing of either where none of them stands.
struct GameFilesHere {
  bool identities = false;
  std::optional<std::int64_t> shift;
};

GameFilesHere game_files_here(const std::filesystem::path& root, const InstallManifest& manifest) {
  bool any = false;
  bool identities = true;
  bool shifts_agree = true;
  std::optional<std::int64_t> shift;
  for (const std::string_view rel : kGameOwnFiles) {
    const auto mark =
        std::ranges::find_if(manifest.game_files, [&](const GameFileMark& m) { return same_entry(m.path, rel); });
    if (mark == manifest.game_files.end()) continue;
    const auto file = manifest_entry_path(root, rel);
    if (!file || check_no_link_below(root, *file)) continue;
    const auto time = checked::last_write_time(*file);
    if (!time) continue;
    any = true;
    identities = identities && !mark->identity.empty() && checked::file_identity(*file) == mark->identity;
    const auto by = whole_hour_shift(mark->time, *time);
    if (!by) continue;
    if (shift && *shift != *by) shifts_agree = false;
    shift = by;
  }
  if (!any) return {};
  return {identities, shifts_agree ? shift : std::nullopt};
}

// Whether the game folder the manifest was written in still stands at its recorded path, by its
// recorded identity: then this folder is not it but a copy, of the whole game or of the spindle
// alone. A move leaves nothing there. What it holds now proves nothing: a removal from it takes its
// manifest, and the spindle copied from it stays a copy. Without a recorded identity nothing tells
// that folder from this one reached by another path.
bool recorded_folder_stands(const std::filesystem::path& root, const InstallManifest& manifest) {
  return recorded_folder_stands_apart(root, recorded_folder(manifest));
}

// Whether the game stands as a removal leaves it: every replaced file's place holds the original
// whose digest the manifest recorded, and there is one at least (a removal cut short after it took
// the spindle's files out). A manifest that replaced nothing tells nothing so.
bool originals_back(const std::filesystem::path& root, const InstallManifest& manifest) {
  bool any = false;
  for (const ManifestFile& entry : manifest.files) {
    if (entry.origin != FileOrigin::replaced) continue;
    any = true;
    const std::string* original = original_digest(manifest, entry.path);
    const auto file = manifest_entry_path(root, entry.path);
    if (original == nullptr || !file || check_no_link_below(root, *file)) return false;
    const auto digest = file_sha256_hex(*file);
    if (!digest || *digest != *original) return false;
  }
  return any;
}

// Whether the spindle's files moved along with the game's own, whose times stand `shift` hours
// off: each listed one that stands with the bytes the install wrote keeps its time by the same
// shift, and one at least does (or, where a removal cut short took them out, every original is
// back). A tool folder copied alone brings none of them; a copy that keeps no times gives them
// times of their own.
bool spindle_moved_along(const std::filesystem::path& root, const InstallManifest& manifest, std::int64_t shift) {
  bool any = false;
  for (const WrittenTime& written : manifest.written) {
    const SpindleWitness witness = spindle_witness(root, manifest, written);
    if (!witness.stands) continue;
    if (witness.shift != shift) return false;
    any = true;
  }
  return any || originals_back(root, manifest);
}

// Whether a listed spindle file stands with the bytes the install wrote but not its time.
bool spindle_written_again(const std::filesystem::path& root, const InstallManifest& manifest) {
  return std::ranges::any_of(manifest.written, [&](const WrittenTime& written) {
    const SpindleWitness witness = spindle_witness(root, manifest, written);
    return witness.stands && witness.shift != 0;
  });
}

void stamp_game_files(const std::filesystem::path& root, InstallManifest& manifest) {
  manifest.game_files.clear();
  for (const std::string_view rel : kGameOwnFiles) {
    const auto file = manifest_entry_path(root, rel);
    if (!file || check_no_link_below(root, *file)) continue;
    const auto time = checked::last_write_time(*file);
    if (!time) continue;
    manifest.game_files.push_back({std::string(rel), *time, checked::file_identity(*file).value_or("")});
  }
}


// Whether a listed spindle file stands with the bytes the install wrote and its recorded time (by
// a whole-hour shift at most): copied or moved with its time.
bool spindle_kept_times(const std::filesystem::path& root, const InstallManifest& manifest) {
  return std::ranges::any_of(manifest.written, [&](const WrittenTime& written) {
    const SpindleWitness witness = spindle_witness(root, manifest, written);
    return witness.stands && witness.shift.has_value();
  });
}

// What the game's own files and the spindle's files that the manifest recorded say here, as part
// of the sentence of `not_proven_because`: only what is so of each.
std::string game_files_words(const std::filesystem::path& root, const InstallManifest& manifest) {
  constexpr std::string_view kOwn = "this game's own files (System\\splintercell3.exe, System\\dynamic-pc.umd)";
  const GameFilesHere game = game_files_here(root, manifest);
  if (game.shift) {
    return fmt::format(", and {} kept their times, but the spindle's files do not stand here as they stood there",
                       kOwn);
  }
  if (spindle_kept_times(root, manifest)) {
    // The store's repair or an update wrote the game's files anew: only the spindle's kept their
    // times, and those go along with a tool folder copied alone too.
    return fmt::format(", and {} do not stand here as they stood there (written anew since, as an update or the "
                       "store's repair writes them); the spindle's files kept their times, but they go along with the "
                       "spindle copied alone too",
                       kOwn);
  }
  return fmt::format(", and neither {} nor the spindle's files stand here as they stood there", kOwn);
}

}  // namespace

ManifestOwner manifest_owner(const std::filesystem::path& root, const InstallManifest& manifest) {
  const RecordedPlace place = recorded_place(root, recorded_folder(manifest));
  if (manifest.written.empty() && manifest.game_files.empty()) {
    if (manifest.game.empty() && manifest.game_id.empty()) return ManifestOwner::earlier_version;
    return place.path || place.identity ? ManifestOwner::this_game : ManifestOwner::unproven;
  }
  // The folder itself: never moved, or renamed or moved within its volume, whatever became of the
  // files in it since. The path alone proves nothing: another copy of the game can stand at the
  // path of the one the manifest was written in.
  if (place.identity || (place.path && place.no_identity)) return ManifestOwner::this_game;
  const auto not_proven = [&] {
    return spindle_written_again(root, manifest) ? ManifestOwner::other_game : ManifestOwner::unproven;
  };
  // The folder it was written in still stands with its install: whatever the times say, this is a
  // copy of it, and only the user knows whether of the whole game or of the spindle alone.
  if (recorded_folder_stands(root, manifest)) return not_proven();
  if (!manifest.game_files.empty()) {
    const GameFilesHere game = game_files_here(root, manifest);
    if (game.identities) return ManifestOwner::this_game;
    if (game.shift && spindle_moved_along(root, manifest, *game.shift)) return ManifestOwner::this_game;
  }
  if (place.path && originals_back(root, manifest)) return ManifestOwner::this_game;
  return not_proven();
}

void stamp_manifest_owner(const std::filesystem::path& root, InstallManifest& manifest) {
  manifest.game = full_path_text(root);
  manifest.game_id = checked::folder_identity(root).value_or("");
  stamp_game_files(root, manifest);
  manifest.written.clear();
  for (const ManifestFile& entry : manifest.files) {
    if (entry.digest.empty() || damaged_file_entry(manifest, entry)) continue;
    const auto file = manifest_entry_path(root, entry.path);
    if (!file || check_no_link_below(root, *file)) continue;
    const auto time = checked::last_write_time(*file);
    if (!time) continue;
    const auto digest = file_sha256_hex(*file);
    if (digest && *digest == entry.digest) manifest.written.push_back({entry.path, *time});
  }
}

bool settle_owner(const std::filesystem::path& root, InstallManifest& manifest) {
  InstallManifest settled = manifest;
  settled.game = full_path_text(root);
  settled.game_id = checked::folder_identity(root).value_or("");
  stamp_game_files(root, settled);
  settled.written.clear();
  if (settled == manifest) return false;
  manifest = std::move(settled);
  return true;
}

void keep_owner_evidence(const std::filesystem::path& root, ManifestOwner owner, const InstallManifest& manifest,
                         InstallManifest& rest) {
  if (owner == ManifestOwner::this_game) {
    (void)settle_owner(root, rest);
  } else {
    rest.written = manifest.written;
    rest.game_files = manifest.game_files;
  }
}

void forget_written_time(InstallManifest& manifest, std::string_view path) {
  std::erase_if(manifest.written, [&](const WrittenTime& w) { return same_entry(w.path, path); });
}

std::string not_proven_because(const std::filesystem::path& root, const InstallManifest& manifest,
                               ManifestOwner owner) {
  if (owner != ManifestOwner::other_game && owner != ManifestOwner::unproven) {
    return "the install manifest does not say which game folder it was written in (an earlier version wrote it)";
  }
  if (recorded_folder_stands(root, manifest)) {
    // The spindle may have been removed from there since: the folder standing is what tells.
    const bool installed_there = platform::is_file(manifest_path(path_from_utf8(manifest.game)));
    return fmt::format(
        "the install manifest was written in another game folder ({}), which still stands there{}: this game folder "
        "is a copy of it, of the whole game or of the spindle alone, and a game copied whole from there cannot be "
        "told from the spindle copied alone",
        manifest.game, installed_there ? " with the spindle installed" : "");
  }
  const std::string where =
      recorded_place(root, recorded_folder(manifest)).path
          ? std::string("the install manifest was written in a game folder at this path, but not in this one (another "
                        "copy of the game may stand at its path now)")
          : fmt::format("the install manifest was written in another game folder ({})",
                        manifest.game.empty() ? std::string("not this one") : manifest.game);
  std::string what = !manifest.game_files.empty() ? game_files_words(root, manifest)
                     : !manifest.written.empty()
                         ? ", and it records nothing that only a whole game takes along (an earlier version of this "
                           "tool wrote it, and the spindle's files go with a copied tool folder too)"
                         : ", and it records nothing more";
  if (owner == ManifestOwner::other_game && !spindle_kept_times(root, manifest)) {
    what += " (the spindle's files here have the bytes that install wrote, but other times)";
  }
  return where + what + ": a game moved or copied whole from there cannot be told from the spindle copied alone";
}

std::string unproven_backup_step(const std::filesystem::path& file, const std::filesystem::path& backup,
                                 std::string_view run_again) {
  return fmt::format(
      "If this game folder was moved or copied whole from the one the manifest was written in, {1} is this game's "
      "original: copy it over {0} yourself. If only the spindle was copied into this game (its tool folder, with or "
      "without its DLLs), {1} is the other game's file: move it out of {2} (keep it if that game needs it); the "
      "spindle's file is then taken out, and if this game had a {3} of its own, the copy overwrote it or its backup: "
      "{4} brings it back once the spindle is removed. Then {5}.",
      path_to_utf8(file), path_to_utf8(backup), path_to_utf8(backup.parent_path()), path_to_utf8(file.filename()),
      store_repair_words(), run_again);
}

std::string lost_with_copied_folder_note(const std::string& rel) {
  return fmt::format(
      "{} removed; the install manifest is not this game's, so whether the game had a file of its own there is not "
      "known: if it had, the copied spindle overwrote it or its backup, and {} brings it back",
      rel, store_repair_words());
}

std::string spindle_file_removed_note(const std::string& rel, ManifestOwner owner) {
  if (owner == ManifestOwner::other_game || owner == ManifestOwner::unproven) return lost_with_copied_folder_note(rel);
  return fmt::format("{} removed", rel);
}

std::optional<std::string> foreign_manifest_note(const std::filesystem::path& root, const InstallManifest& manifest) {
  const ManifestOwner owner = manifest_owner(root, manifest);
  if (owner != ManifestOwner::other_game && owner != ManifestOwner::unproven) return std::nullopt;
  return fmt::format(
      "{} is not proven to be this game's record: {}. So the backups in {} are not proven to be this game's "
      "originals; --uninstall removes the spindle's own files here and names the step for the rest.",
      path_to_utf8(manifest_path(root)), not_proven_because(root, manifest, owner),
      path_to_utf8(backup_folder(root)));
}

}  // namespace bs
