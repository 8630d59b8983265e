#pragma once
// The rules that keep the spindle's earlier content while new content takes its place: the swap
// records every change in the install manifest before it makes it, sets the earlier files aside
// in the staging folder instead of deleting them, and puts them back when anything fails; a run
// cut short is put right by the next build (`put_back_held_content`). The staging folder goes
// only through the one tree remover, which never enters a link.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "loose/file_ops.h"
#include "spindel/manifest.h"

namespace bs {

// One file of the earlier content, and one new loose file with its places.
struct OldFile {
  std::string entry;  // as the manifest lists it
  std::filesystem::path path;
};
struct NewFile {
  std::string entry;              // in manifest form
  std::filesystem::path source;   // in the staging folder
  std::filesystem::path target;   // in the content folder
  std::string digest{};           // SHA-256 of its bytes, recorded before it is put in place
  std::optional<FileStamp> stamp{};  // its size and time, which the move into place keeps
};

// What a swap of the content does, worked out before anything changes.
struct SwapPlan {
  std::vector<OldFile> old;                   // the earlier content files that are there
  std::vector<NewFile> fresh;                 // the new loose files, in build order
  std::vector<std::filesystem::path> levels;  // the folders they need, outermost first
};

// A container entry name joined onto a folder; a name that is not a plain relative path fails.
using JoinEntryPath =
    std::function<std::expected<std::filesystem::path, std::string>(const std::filesystem::path& base,
                                                                    std::string_view name)>;

// Works out the swap of the manifest's content for the loose files the build wrote into the
// staging folder. Entries of the manifest that cannot be acted on (outside the content folder,
// behind a link, a folder) are left alone with a note in `notes`, and so is a listed file whose
// bytes are not the ones recorded (the user's now, no longer listed); a new file that cannot be
// put in place (behind a link, a path too long, something of the user's there) fails the plan.
// Why the earlier content cannot be set aside on a game moved to a longer path since the install:
// an entry of it no longer fits below the game folder, yet its file is still there, so it stays
// listed and the build stops (before it builds anything) until the game is where it fits again.
std::optional<std::string> earlier_content_out_of_reach(const std::filesystem::path& root,
                                                        const InstallManifest& manifest);

// The files at the places of the new loose files (`loose`, built into the staging folder) that no
// record of `manifest` proves the tool's, but whose bytes are those the build wrote for that place:
// the build is deterministic, so these are the tool's (an earlier build's whose record was lost
// with its manifest). They are taken into `manifest` as earlier content, with their digests, so the
// swap sets them aside and puts the new files in their places like any other; how many. A file of
// other bytes stays the user's.
std::size_t take_in_rebuilt_content(const std::filesystem::path& root, InstallManifest& manifest,
                                    const std::vector<std::string>& loose, const JoinEntryPath& join_entry_path);

std::expected<SwapPlan, std::string> plan_swap(const std::filesystem::path& root, const InstallManifest& manifest,
                                               const std::vector<std::string>& loose,
                                               const JoinEntryPath& join_entry_path, std::vector<std::string>& notes);

// Puts the new loose files in place of the earlier content. The manifest first lists everything
// the swap may leave in the content folder and which earlier files it sets aside; then the
// earlier files move into the holding folder, the new ones into the content folder, and one
// write of the manifest makes the new content the installed one. Any failure before that write
// puts the earlier content back and lists it as before. The new manifest, or the failure's
// message.
std::expected<InstallManifest, std::string> swap_content(const std::filesystem::path& root,
                                                         const InstallManifest& before, const SwapPlan& plan,
                                                         FileOps& ops);

// A build cut short while it swapped the content leaves the earlier files listed as held. They
// go back to their places, and the files of that build, which the manifest lists too with their
// digests, go where their bytes prove them the build's (a file of other bytes is the user's and
// stays): the game has the content it had before that build, listed as it is (and `manifest`
// says so).
std::expected<void, std::string> put_back_held_content(const std::filesystem::path& root, InstallManifest& manifest,
                                                       FileOps& ops);

// Removes the staging folder with everything in it; the message names what stayed and why (a
// link there that the system cannot remove without reaching through it stays).
std::expected<void, std::string> clear_staging(const std::filesystem::path& root, FileOps& ops);

}  // namespace bs
