/*
 * Overwrites a byte range of an existing file with positioned writes, repeated until the span is
 * used up, then syncs and closes, returning the first error met.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "fileio/errno_error.h"
#include "fileio/posix_descriptor.h"
#include "fileio/write_at.h"

namespace bs {

std::error_code write_bytes_at_offset(const std::filesystem::path& path, std::uint64_t offset,
                                      std::span<const std::uint8_t> bytes) {
  constexpr auto kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  // Compared by subtraction because offset + size could wrap around in 64 bits.
  if (offset > kMaxOffset - bytes.size()) return std::make_error_code(std::errc::value_too_large);
  // No O_CREAT and no O_TRUNC: only an existing file is opened, and it keeps its length.
  const int fd = posix::open_retrying(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return errno_error();
  std::error_code ec;
  while (!ec && !bytes.empty()) {
    const ssize_t put = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (put < 0) {
      // EINTR leaves ec clear, so the loop tries the same range again.
      if (errno != EINTR) ec = errno_error();
    } else if (put == 0) {
      // Without an error here, a write that makes no progress would repeat forever.
      ec = std::make_error_code(std::errc::io_error);
    } else {
      bytes = bytes.subspan(static_cast<std::size_t>(put));
      offset += static_cast<std::uint64_t>(put);
    }
  }
  if (!ec && ::fsync(fd) != 0) ec = errno_error();
  // The descriptor is closed on every path from here, but a close error never replaces an earlier
  // one.
  if (::close(fd) != 0 && !ec && errno != EINTR) ec = errno_error();
  return ec;
}

}  // namespace bs
