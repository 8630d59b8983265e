#pragma once
// Which files in the content folder are the tool's: only those a record of the tool's names with
// their bytes. The manifest records the SHA-256 of every content file a build puts in place, and
// writes that record before the first file is moved there, so a build cut short leaves its files
// provable too. Anything else in the content folder, at any path and in any letter case (a
// package of the user's at an entry's path, a layout of the user's, a file changed since the
// build put it there), is the user's: kept, named, and never overwritten.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "spindel/manifest.h"

namespace bs {

class ContentRecord {
 public:
  // No manifest: nothing is proven the tool's.
  ContentRecord() = default;
  explicit ContentRecord(const InstallManifest& manifest);
  explicit ContentRecord(const InstallManifest* manifest);

  // Whether the file at `path`, the place of the content entry `entry` (manifest form), is the
  // tool's: its bytes are ones recorded for that path; or, where no digest is recorded for it, a
  // manifest of an earlier version lists it (those recorded none, and what they list they wrote).
  // Reads the file only where a digest is recorded.
  bool proves(std::string_view entry, const std::filesystem::path& path) const;

  // Whether a digest is recorded for the path, so that only matching bytes prove it.
  bool recorded(std::string_view entry) const;

 private:
  std::unordered_set<std::string> listed_;    // `entry_key` of every `content` entry
  std::unordered_set<std::string> recorded_;  // `entry_key` of every path with a digest
  std::unordered_set<std::string> digests_;   // `entry_key`, "=", digest
};

// The digests recorded for the entries of `kept` only (by `entry_key`), in their order.
std::vector<ContentDigest> digests_of(const std::vector<ContentDigest>& digests, const std::vector<std::string>& kept);

// The files of `users` (paths below the game folder) that stand where a build of the entries `entries` (container entry
// names, "\" or "/") would write, compared as Windows compares names; paths below the game folder.
std::vector<std::string> users_files_in_the_way(const std::filesystem::path& root, const std::vector<std::string>& users,
                                                std::span<const std::string_view> entries);

// The refusal of an install whose content would be built where a file of the user's stands:
// nothing was changed; the files are named with the step.
std::string users_content_refusal(const std::vector<std::string>& in_the_way);

}  // namespace bs
