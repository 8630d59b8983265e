/*
 * Opens a path and judges it by the open descriptor, so the type check and the reading concern the
 * same entry. Errors after the open are kept in a variable until the one close at the end, since
 * closing may change errno.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_prefix.h"

namespace bs::platform {
namespace {

// A code of 0 would count as success and slip past the `if (failure)` test, so EIO stands in for
// an unset errno.
std::error_code errno_code() { return {errno != 0 ? errno : EIO, std::generic_category()}; }

}  // namespace

std::expected<FilePrefix, std::error_code> read_file_prefix(const std::filesystem::path& path, std::size_t limit) {
  FilePrefix prefix;
  // Without waiting: a pipe would otherwise hold the open until somebody writes to it.
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // ENOTDIR means that a level on the way is no folder, as in "a.txt/b" where "a.txt" is a file.
    if (errno == ENOENT || errno == ENOTDIR) return prefix;
    return std::unexpected(errno_code());
  }
  std::error_code failure;
  struct stat info{};
  if (::fstat(fd, &info) != 0) {
    failure = errno_code();
  } else if (!S_ISREG(info.st_mode)) {
    prefix.kind = FilePrefix::Kind::not_a_file;
  } else {
    failure = read_prefix_bytes(prefix, limit, [fd](std::uint8_t* into, std::size_t size)
                                                   -> std::expected<std::size_t, std::error_code> {
      for (;;) {
        const ssize_t got = ::read(fd, into, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return std::unexpected(errno_code());
      }
    });
  }
  ::close(fd);
  if (failure) return std::unexpected(failure);
  return prefix;
}

}  // namespace bs::platform
