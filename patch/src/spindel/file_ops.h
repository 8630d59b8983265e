#pragma once
// The file operations by which the installer changes a game folder. They pass through this
// interface so that tests can make a chosen one fail (a full disk, a failed rename, a backup
// that reads back different, little free space) and check that the roll-back holds; the
// program uses `real_file_ops()`. Questions about metadata go to the file system directly.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

namespace bs {

class FileOps {
 public:
  virtual ~FileOps() = default;

  virtual std::expected<std::vector<std::uint8_t>, std::error_code> read_file(const std::filesystem::path& path) = 0;
  // Creates or replaces the file with the bytes.
  virtual std::error_code write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) = 0;
  // Copies a file to a path where nothing exists yet.
  virtual std::error_code copy_file(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Renames over an existing target in one step.
  virtual std::error_code rename_replace(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  virtual std::error_code remove_file(const std::filesystem::path& path) = 0;
  virtual std::error_code create_directory(const std::filesystem::path& path) = 0;
  // The bytes available to the caller on the volume of the folder, or nothing when unknown.
  virtual std::optional<std::uint64_t> free_space(const std::filesystem::path& folder) = 0;
};

FileOps& real_file_ops();

}  // namespace bs
