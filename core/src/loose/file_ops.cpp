/*
 * Implements the file operations of `FileOps` on the real disk and turns their error codes into
 * readable text. The operations report failure through `std::error_code` instead of file system
 * exceptions, and cases the standard library passes over quietly, such as removing a missing file,
 * become errors too. Callers reach the one shared, stateless instance through `real_file_ops`, and
 * `file_error_reason` words a failure with the text of the `FileOps` it came from.
 */
#include "loose/file_ops.h"

#include <cerrno>
#include <fstream>

#include "fileio/checked_entry.h"
#include "fileio/io_reason.h"
#include "fileio/new_file.h"
#include "fileio/write_at.h"
#include "text/utf8.h"

namespace bs {
namespace {

class RealFileOps final : public FileOps {
 public:
  std::error_code create_folders(const std::filesystem::path& folder) override {
    std::error_code error;
    // A folder that already exists is no error here, unlike in `create_directory` below.
    std::filesystem::create_directories(folder, error);
    return error;
  }

  std::error_code create_directory(const std::filesystem::path& path) override {
    std::error_code error;
    // The library returns false without an error when the folder is already there; the caller must
    // learn that it did not create it.
    if (!std::filesystem::create_directory(path, error) && !error) error = std::make_error_code(std::errc::file_exists);
    return error;
  }

  std::error_code write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) override {
    // The `bs::` is needed: the bare name would find this member and call it again without end.
    return bs::write_new_file(path, bytes);
  }

  std::error_code remove_file(const std::filesystem::path& path) override {
    std::error_code error;
    if (!std::filesystem::remove(path, error) && !error) error = std::make_error_code(std::errc::no_such_file_or_directory);
    return error;
  }

  std::error_code remove_empty_folder(const std::filesystem::path& path) override {
    std::error_code error;
    // The status is that of the path itself, so a link to a folder counts as a link and is refused
    // instead of removed.
    const auto status = std::filesystem::symlink_status(path, error);
    if (error) return error;
    if (!std::filesystem::is_directory(status)) return std::make_error_code(std::errc::not_a_directory);
    // remove() refuses a folder with something in it.
    std::filesystem::remove(path, error);
    return error;
  }

  std::error_code rename_file(const std::filesystem::path& from, const std::filesystem::path& to) override {
    std::error_code error;
    // An existing file at `to` is replaced, whereas `copy_file` fails on one.
    std::filesystem::rename(from, to, error);
    return error;
  }

  std::error_code write_at(const std::filesystem::path& path, std::uint64_t offset,
                           std::span<const std::uint8_t> bytes) override {
    return write_bytes_at_offset(path, offset, bytes);
  }

  std::expected<std::vector<std::uint8_t>, std::error_code> read_file(const std::filesystem::path& path) override {
    std::error_code error;
    // On POSIX systems a folder can be opened for reading, so the stream alone would not reliably
    // refuse it. An error of this query is dropped, as the open below then reports its own.
    if (std::filesystem::is_directory(path, error)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
    // Clears what an earlier call left behind, which `last_error_or` would otherwise report as the
    // reason.
    errno = 0;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::unexpected(last_error_or(std::errc::no_such_file_or_directory));
    // The stream was opened at its end, so the position is the file size; an empty file gives 0
    // and an empty vector.
    const std::streamoff size = in.tellg();
    if (size < 0) return std::unexpected(last_error_or(std::errc::io_error));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    // A file that shrank after it was measured ends the read early and fails here, so no partial
    // content is returned.
    if (!in) return std::unexpected(last_error_or(std::errc::io_error));
    return bytes;
  }

  std::error_code copy_file(const std::filesystem::path& from, const std::filesystem::path& to) override {
    std::error_code error;
    // Without options the copy fails when anything exists at `to`.
    std::filesystem::copy_file(from, to, error);
    return error;
  }

  std::optional<std::uint64_t> free_space(const std::filesystem::path& folder) override {
    std::error_code error;
    const auto info = std::filesystem::space(folder, error);
    // The library marks an unknown amount with the largest value, which would otherwise pass for
    // huge free space.
    if (error || info.available == static_cast<std::uintmax_t>(-1)) return std::nullopt;
    return info.available;
  }

 private:
  // File streams report no error code of their own; errno holds the C library's reason.
  static std::error_code last_error_or(std::errc fallback) {
    const int code = errno;
    if (code != 0) return std::error_code(code, std::generic_category());
    return std::make_error_code(fallback);
  }
};

}  // namespace

std::string FileOps::error_text(std::error_code error) const { return os_error_text(error); }

std::expected<FileLook, std::error_code> FileOps::file_look(const std::filesystem::path& path) {
  return checked::look_of({}, path);
}

std::error_code FileOps::set_file_look(const std::filesystem::path& path, const FileLook& look) {
  return checked::set_look({}, path, look);
}

std::string os_error_text(std::error_code error) {
  // Only these two categories carry system error numbers; a code of value 2 ends in "(os error
  // 2)", while other categories give their message alone.
  if (error.category() == std::system_category() || error.category() == std::generic_category()) {
    return utf8_lossy(error.message()) + " (os error " + std::to_string(error.value()) + ")";
  }
  return error.message();
}

std::string file_error_reason(const FileOps& ops, std::error_code error) {
  return io_reason_text_with_advice(error, ops.error_text(error));
}

FileOps& real_file_ops() {
  // Built on the first call and kept until the program ends, so the reference may be held.
  static RealFileOps ops;
  return ops;
}

}  // namespace bs
