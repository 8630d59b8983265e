#pragma once
// The file operations by which the program changes a game folder (loose files, the spindle's
// install and removal), behind one interface so that a test can let any of them fail (a disk
// that fills up half way through a write, a rename that is refused, little free space) and see
// what the caller leaves behind.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "fileio/file_look.h"

namespace bs {

class FileOps {
 public:
  virtual ~FileOps() = default;

  // Creates the folder and every missing folder above it.
  virtual std::error_code create_folders(const std::filesystem::path& folder) = 0;
  // Creates one folder; fails when anything exists at the path.
  virtual std::error_code create_directory(const std::filesystem::path& path) = 0;
  // Creates a new file with all the bytes, flushed to the disk. Fails when anything stands at the
  // path (a leftover file, a folder, a link, which is never followed), so a temporary file is
  // never written through something planted in its place; callers remove a leftover first.
  virtual std::error_code write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) = 0;
  virtual std::error_code remove_file(const std::filesystem::path& path) = 0;
  // Removes a folder only when it is empty (not a file, never through a link).
  virtual std::error_code remove_empty_folder(const std::filesystem::path& path) = 0;
  // Renames `from` to `to`, replacing a file that is there.
  virtual std::error_code rename_file(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Writes the bytes into an existing file at `offset` from its start; the file is neither
  // created nor truncated, and its other bytes stay as they are.
  virtual std::error_code write_at(const std::filesystem::path& path, std::uint64_t offset,
                                   std::span<const std::uint8_t> bytes) = 0;
  virtual std::expected<std::vector<std::uint8_t>, std::error_code> read_file(const std::filesystem::path& path) = 0;
  // Copies a file to a path where nothing exists yet (fails when something does).
  virtual std::error_code copy_file(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // The bytes available to the caller on the volume of the folder, or nothing when unknown.
  virtual std::optional<std::uint64_t> free_space(const std::filesystem::path& folder) = 0;
  // A file's look (its kept attributes and last-write time, fileio/file_look.h), and giving a file
  // a look; never through a link. Through the checked operations unless a test stands in.
  virtual std::expected<FileLook, std::error_code> file_look(const std::filesystem::path& path);
  virtual std::error_code set_file_look(const std::filesystem::path& path, const FileLook& look);

  // The error's text for messages: the system's message followed by " (os error N)" for an
  // operating-system error, so that the window can cut that part off.
  virtual std::string error_text(std::error_code error) const;
};

// The file system itself (std::filesystem and file streams, wide paths on Windows).
FileOps& real_file_ops();

// An error's text for messages: for an operating-system error the system's message followed by
// " (os error N)", else the error's own message. FileOps::error_text gives this unless a test
// stands in for it.
std::string os_error_text(std::error_code error);

// The reason of a failed file operation in the game folder, in the words of the one table of
// reasons (`io_reason_text_with_advice` in fileio/io_reason.h); any error that it has no words for
// gives `ops.error_text`.
std::string file_error_reason(const FileOps& ops, std::error_code error);

}  // namespace bs
