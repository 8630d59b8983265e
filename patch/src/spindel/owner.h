#pragma once
// Whose record an install manifest is, told by what moves with a game and never with a tool
// folder copied out of it: the spindle's files in System, which the install wrote and whose
// last-write times it recorded. A game moved or copied whole (Explorer, robocopy, a store's "move
// install folder") keeps those times; a tool folder copied into another game finds there no
// spindle file or ones of another install, with times of their own; a game put at the path of
// another with that one's tool folder has the path (and on POSIX maybe the identity) but not its
// files. Manifests that recorded no times (earlier versions, an install cut short before it
// recorded them) are told by the game folder's identity and path, as before.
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
// only that closely; two installs are never as close in time.
inline constexpr std::int64_t kSameWriteTime = 2 * 10'000'000;

// This game's when a spindle file the manifest lists stands with its recorded bytes and its
// recorded last-write time; another game's when such files stand with their bytes but none with
// its time (written by another install); unproven when none of them stands with its bytes, unless
// the recorded folder is this one and every original the manifest replaced is back in its place
// (a removal cut short after it took the spindle's files out), which is this game's. A
// manifest without recorded times: this game's when its recorded folder identity or full path is
// this folder's, unproven when it recorded another, an earlier version's when it recorded none.
ManifestOwner manifest_owner(const std::filesystem::path& root, const InstallManifest& manifest);

// Records `root` as the game folder the manifest belongs to: its full path, its identity, and the
// last-write time of each listed spindle file that stands with its recorded bytes.
void stamp_manifest_owner(const std::filesystem::path& root, InstallManifest& manifest);

// Marks a manifest that a removal has told to be this game's as this game folder's for the rest
// of the removal: its full path and identity, and no times, so that the runs that finish a removal
// cut short or stopped (by which the spindle's files that told it may be gone) tell it by the
// path and identity as for a manifest without times. Whether anything changed.
bool settle_owner(const std::filesystem::path& root, InstallManifest& manifest);

// What a manifest written again by a removal that stopped short (`rest`, with the entries left)
// keeps of the evidence of `manifest`, whose owner the removal told (`owner`): this game's is
// settled (`settle_owner`); any other keeps the times it recorded, so that the next run tells the
// same.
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
// take out, and says that this game's own file, if it had one, was lost with the backup the
// copied folder overwrote, and that the store's repair brings it back.
std::string unproven_backup_step(const std::filesystem::path& file, const std::filesystem::path& backup,
                                 std::string_view run_again);

// The note of a removal that took out the spindle's file of an entry whose backup is gone while
// the manifest is not this game's: whether the game had its own file there is not known, and the
// store's repair brings it back if it had.
std::string lost_with_copied_folder_note(const std::string& rel);

// What the views tell of a manifest that is not this game's (another game's, or nothing proves
// whose): why, and that --uninstall names the step; nothing for this game's or an earlier
// version's.
std::optional<std::string> foreign_manifest_note(const std::filesystem::path& root, const InstallManifest& manifest);

}  // namespace bs
