#pragma once
// File operations that work on the real file system until a chosen call, which fails the way a
// full disk or a locked file would. A failing write leaves half of its bytes in the file, as a
// disk that fills up part-way does; a failing positioned write, removal or rename changes nothing.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "loose/file_ops.h"

namespace bs::testkit {

class FailingFileOps final : public FileOps {
 public:
  // 1-based number of the call of each kind that fails; 0 never fails.
  std::size_t fail_write = 0;
  std::size_t fail_rename = 0;
  std::size_t fail_create_folders = 0;

  enum class Op { read, write, write_at, rename, remove, remove_folder };
  // The `nth` call (1 = the first) of `op` on a path with the file name `name` fails with
  // "permission denied"; for a rename the target's name counts.
  void fail_named(Op op, std::string name, std::size_t nth = 1);

  // Every path written, in call order (including the failed one).
  std::vector<std::filesystem::path> written;

  std::error_code create_folders(const std::filesystem::path& folder) override;
  std::error_code write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) override;
  std::error_code remove_file(const std::filesystem::path& path) override;
  std::error_code remove_empty_folder(const std::filesystem::path& path) override;
  std::error_code rename_file(const std::filesystem::path& from, const std::filesystem::path& to) override;
  std::error_code write_at(const std::filesystem::path& path, std::uint64_t offset,
                           std::span<const std::uint8_t> bytes) override;
  std::expected<std::vector<std::uint8_t>, std::error_code> read_file(const std::filesystem::path& path) override;
  std::error_code create_directory(const std::filesystem::path& path) override;
  std::error_code copy_file(const std::filesystem::path& from, const std::filesystem::path& to) override;
  std::optional<std::uint64_t> free_space(const std::filesystem::path& folder) override;

 private:
  struct NamedFault {
    Op op;
    std::string name;
    std::size_t countdown;
  };
  // Whether this call is the one a named fault picked.
  bool picked(Op op, const std::filesystem::path& path);

  std::size_t writes_ = 0;
  std::size_t renames_ = 0;
  std::size_t folder_calls_ = 0;
  std::vector<NamedFault> named_;
};

}  // namespace bs::testkit
