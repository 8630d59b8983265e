#include "loose/file_ops.h"

#include <cerrno>
#include <fstream>

#include "fileio/new_file.h"
#include "fileio/write_at.h"
#include "text/utf8.h"

namespace bs {
namespace {

class RealFileOps final : public FileOps {
 public:
  std::error_code create_folders(const std::filesystem::path& folder) override {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return error;
  }

  std::error_code create_directory(const std::filesystem::path& path) override {
    std::error_code error;
    if (!std::filesystem::create_directory(path, error) && !error) error = std::make_error_code(std::errc::file_exists);
    return error;
  }

  std::error_code write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) override {
    return bs::write_new_file(path, bytes);
  }

  std::error_code remove_file(const std::filesystem::path& path) override {
    std::error_code error;
    if (!std::filesystem::remove(path, error) && !error) error = std::make_error_code(std::errc::no_such_file_or_directory);
    return error;
  }

  std::error_code remove_empty_folder(const std::filesystem::path& path) override {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    if (error) return error;
    if (!std::filesystem::is_directory(status)) return std::make_error_code(std::errc::not_a_directory);
    // remove() refuses a folder with something in it.
    std::filesystem::remove(path, error);
    return error;
  }

  std::error_code rename_file(const std::filesystem::path& from, const std::filesystem::path& to) override {
    std::error_code error;
    std::filesystem::rename(from, to, error);
    return error;
  }

  std::error_code write_at(const std::filesystem::path& path, std::uint64_t offset,
                           std::span<const std::uint8_t> bytes) override {
    return write_bytes_at_offset(path, offset, bytes);
  }

  std::expected<std::vector<std::uint8_t>, std::error_code> read_file(const std::filesystem::path& path) override {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
    errno = 0;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::unexpected(last_error_or(std::errc::no_such_file_or_directory));
    const std::streamoff size = in.tellg();
    if (size < 0) return std::unexpected(last_error_or(std::errc::io_error));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), size);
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

std::string os_error_text(std::error_code error) {
  if (error.category() == std::system_category() || error.category() == std::generic_category()) {
    return utf8_lossy(error.message()) + " (os error " + std::to_string(error.value()) + ")";
  }
  return error.message();
}

namespace {

enum class Reason { other, disk_full, in_use, access_denied };

Reason errno_reason(int code) {
  switch (code) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return Reason::disk_full;
    case EBUSY:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
      return Reason::in_use;
    case EACCES:
    case EPERM:
      return Reason::access_denied;
    default:
      return Reason::other;
  }
}

Reason reason_of(std::error_code error) {
  if (error.category() == std::generic_category()) return errno_reason(error.value());
  if (error.category() != std::system_category()) return Reason::other;
#ifdef _WIN32
  switch (error.value()) {
    case 112:  // ERROR_DISK_FULL
    case 39:   // ERROR_HANDLE_DISK_FULL
    case 28:   // ENOSPC of the C library, handed on as a system error
      return Reason::disk_full;
    case 32:  // ERROR_SHARING_VIOLATION
    case 33:  // ERROR_LOCK_VIOLATION
      return Reason::in_use;
    case 5:  // ERROR_ACCESS_DENIED
      return Reason::access_denied;
    default:
      return Reason::other;
  }
#else
  // The system's codes are errno values here.
  return errno_reason(error.value());
#endif
}

}  // namespace

std::string file_error_reason(const FileOps& ops, std::error_code error) {
  switch (reason_of(error)) {
    case Reason::disk_full:
      return "the disk is full";
    case Reason::in_use:
      return "the file is in use by another program";
    case Reason::access_denied:
      return "access denied. Close programs that use the game folder and check its permissions";
    case Reason::other:
      break;
  }
  return ops.error_text(error);
}

FileOps& real_file_ops() {
  static RealFileOps ops;
  return ops;
}

}  // namespace bs
