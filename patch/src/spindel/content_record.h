#pragma once
// Which files in the content folder are the tool's: only those a record of the tool's names with
// their bytes. The manifest records the SHA-256 of every content file a build puts in place, and
// writes that record before the first file is moved there, so a build cut short leaves its files
// provable too. A file whose path the record names with other bytes is the tool's file changed
// since the build, the user's now; one no record names (a package of the user's at an entry's
// path, a layout of the user's, content of an install whose manifest was lost) is nobody's proven:
// a build proves it the tool's where it writes the same bytes at that path (the build is
// deterministic), and until then it is kept, named, and never overwritten.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fileio/file_look.h"
#include "spindel/manifest.h"

namespace bs {

// What a record says of a file in the content folder.
enum class ContentVerdict : std::uint8_t {
  tools,       // its bytes are ones recorded for its path (or an earlier version's manifest lists it)
  changed,     // a digest is recorded for its path, and its bytes are not those (or cannot be read)
  unrecorded,  // no record names its path: nothing says who wrote it
};

class ContentRecord {
 public:
  // No manifest: nothing is proven the tool's.
  ContentRecord() = default;
  explicit ContentRecord(const InstallManifest& manifest);
  explicit ContentRecord(const InstallManifest* manifest);

  // What the record says of the file at `path`, the place of the content entry `entry` (manifest
  // form): the tool's where its bytes are ones recorded for that path, or, where no digest is
  // recorded for it, a manifest of an earlier version lists it (those recorded none, and what
  // they list they wrote). A file is read only where a digest is recorded for its path, at most
  // once for one record while its size and last-write time stay, and not at all while they are
  // those recorded with a digest of its path.
  ContentVerdict judge(std::string_view entry, const std::filesystem::path& path) const;
  bool proves(std::string_view entry, const std::filesystem::path& path) const {
    return judge(entry, path) == ContentVerdict::tools;
  }

  // The same for bytes already read, given by their digest.
  ContentVerdict judge_digest(std::string_view entry, std::string_view digest) const;

  // Whether a digest is recorded for the path, so that only matching bytes prove it.
  bool recorded(std::string_view entry) const;

  // The digest of the file's bytes as this record takes it (see `judge`); nothing where it
  // cannot be read.
  std::optional<std::string> digest_of(std::string_view entry, const std::filesystem::path& path) const;

  // How many files this record has read for their digests.
  std::size_t files_read() const { return files_read_; }

 private:
  struct Read {
    std::optional<FileStamp> stamp;
    std::optional<std::string> digest;
  };

  std::unordered_set<std::string> listed_;    // `entry_key` of every `content` entry
  std::unordered_set<std::string> recorded_;  // `entry_key` of every path with a digest
  std::unordered_set<std::string> digests_;   // `entry_key`, "=", digest
  // `entry_key` of a path: the stamps recorded with its digests.
  std::unordered_map<std::string, std::vector<std::pair<FileStamp, std::string>>> stamps_;
  // The files read so far, by their full path as text, with the stamp they had then. A record
  // lives for one run of the program, on one thread.
  mutable std::unordered_map<std::string, Read> read_;
  mutable std::size_t files_read_ = 0;
};

// The digests recorded for the entries of `kept` only (by `entry_key`), in their order.
std::vector<ContentDigest> digests_of(const std::vector<ContentDigest>& digests, const std::vector<std::string>& kept);

// The files of `users` (paths below the game folder) that stand where a build of the entries `entries` (container entry
// names, "\" or "/") would write, compared as Windows compares names; paths below the game folder.
std::vector<std::string> users_files_in_the_way(const std::filesystem::path& root, const std::vector<std::string>& users,
                                                std::span<const std::string_view> entries);

// The refusal of an install whose content would be built where a file of the tool's that the user
// changed since the build stands: nothing was changed; the files are named with the step.
std::string users_content_refusal(const std::vector<std::string>& in_the_way);

// The digest and stamp of a content file as a record keeps it: what a build or a removal writes
// into the manifest for the file at `path`, the place of `entry`. Nothing where it cannot be read.
std::optional<ContentDigest> content_digest_of(std::string_view entry, const std::filesystem::path& path);

}  // namespace bs
