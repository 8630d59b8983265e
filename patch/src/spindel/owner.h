#pragma once
// Whose record an install manifest is, told by what moves only with the whole game. The game
// folder's identity: a game never moved, or moved within its volume. The game's own program and
// container, whose identities and last-write times the install recorded: a game moved within its
// volume keeps their identities, one moved to another drive (Explorer, robocopy, a store's "move
// install folder") keeps their times, and those of the spindle's files with them. A copy leaves
// the folder it came from standing with its install: whole or of the spindle alone, only the user
// can tell.
// The spindle's files alone prove nothing: players copy "the mod" (the tool folder and the DLLs)
// from one game into another with their times. Manifests of the previous version, which recorded
// the spindle's times but not the game's files, are told by the folder's path and identity;
// earlier ones, which recorded no times, by its identity or path.
//
// Also the one set of words for a backup that nothing proves to be this game's original: why, and
// the step for each of the two cases, so that whichever it is, the advice leads to the end.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "spindel/manifest.h"

namespace bs {

// How far apart two last-write times of one file may be and still count as the same: FAT and
// exFAT drives keep them to two seconds and ten milliseconds, so a game moved to one keeps them
// only that closely; two installs are never as close in time. Such drives keep local times, so
// after a daylight-saving change every time there stands whole hours off, all by the same shift.
inline constexpr std::int64_t kSameWriteTime = 2 * 10'000'000;

// This game's where the recorded folder identity is this folder's (never moved, or moved within
// its volume, whatever was written in it since), or its path where the system gives no identity.
// Not proven where the folder the manifest was written in still stands at its recorded path and
// identity with a manifest naming it: this folder is a copy, of the whole game or of the spindle
// alone, whatever the times say. Otherwise this game's where each of the game's own files the
// manifest recorded that stands here keeps its identity; where those that kept their recorded
// times keep them by one whole-hour shift (a game file written anew since proves nothing either
// way), and the spindle's files standing with the bytes the install wrote keep theirs by the same
// shift (moved to another drive, the first folder gone); and, as a removal cut short leaves it,
// where the recorded path is this folder's and every original the manifest replaced is back in its
// place. Otherwise nothing proves it: `other_game` where a spindle file stands with its bytes but
// another time, else `unproven`. A manifest without recorded times: this game's when its recorded
// folder identity or full path is this folder's, unproven when it recorded another, an earlier
// version's when it recorded none.
ManifestOwner manifest_owner(const std::filesystem::path& root, const InstallManifest& manifest);

// Records `root` as the game folder the manifest belongs to: its full path, its identity, the
// times and identities of the game's own program and container, and the last-write time of each
// listed spindle file that stands with its recorded bytes.
void stamp_manifest_owner(const std::filesystem::path& root, InstallManifest& manifest);

// Marks a manifest that a removal has told to be this game's as this game folder's for the rest
// of the removal: its full path and identity, the game's own files as they are now, and no times
// of the spindle's files, so that the runs that finish a removal cut short or stopped (by which
// the spindle's files may be gone) tell it by the game folder. Whether anything changed.
bool settle_owner(const std::filesystem::path& root, InstallManifest& manifest);

// What a manifest written again by a removal that stopped short (`rest`, with the entries left)
// keeps of the evidence of `manifest`, whose owner the removal told (`owner`): this game's is
// settled (`settle_owner`); any other keeps the times and game files it recorded, so that the next
// run tells the same.
void keep_owner_evidence(const std::filesystem::path& root, ManifestOwner owner, const InstallManifest& manifest,
                         InstallManifest& rest);

// Drops the recorded time of the file at `path` (see `same_entry`): the install does so before it
// writes the file anew, so that a run cut short never leaves a time the file no longer has.
void forget_written_time(InstallManifest& manifest, std::string_view path);

// Why the manifest does not prove a backup to be this game's original, as part of a sentence
// ("the install manifest was written in another game folder (…), and …"). For a manifest that is
// not this game's.
std::string not_proven_because(const std::filesystem::path& root, const InstallManifest& manifest,
                               ManifestOwner owner);

// The step for a backup that nothing proves to be this game's while the spindle's file stands
// in its place: the two cases with the step for each (`run_again` ends it: "run --uninstall
// again", "install again"). Copying the backup over the spindle's file takes it as this game's
// original; moving it out of the backup folder leaves the spindle's file for the removal to
// take out, and says that this game's own file, if it had one, was lost where the copied spindle
// overwrote it or its backup, and that the store's repair brings it back.
std::string unproven_backup_step(const std::filesystem::path& file, const std::filesystem::path& backup,
                                 std::string_view run_again);

// The note of a removal that took out the spindle's file of an entry (created, or one whose backup
// is gone) while the manifest is not this game's: whether the game had its own file there is not
// known, and the store's repair brings it back if it had.
std::string lost_with_copied_folder_note(const std::string& rel);

// The note of a removal that took out the spindle's file of an entry the install created: "{}
// removed", or where the manifest is not this game's `lost_with_copied_folder_note` (the copied
// spindle may have overwritten a file of this game's there).
std::string spindle_file_removed_note(const std::string& rel, ManifestOwner owner);

// What the views tell of a manifest that is not this game's (another game's, or nothing proves
// whose): why, and that --uninstall names the step; nothing for this game's or an earlier
// version's.
std::optional<std::string> foreign_manifest_note(const std::filesystem::path& root, const InstallManifest& manifest);

}  // namespace bs
