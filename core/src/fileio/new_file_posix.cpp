#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "fileio/errno_error.h"
#include "fileio/new_file.h"
#include "fileio/posix_descriptor.h"

namespace bs {

std::error_code write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  // O_EXCL fails on anything at the path, a link included, even one that leads nowhere.
  const int fd = posix::open_retrying(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return errno_error();
  std::error_code ec;
  while (!ec && !bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno != EINTR) ec = errno_error();
    } else {
      bytes = bytes.subspan(static_cast<std::size_t>(put));
    }
  }
  if (!ec && ::fsync(fd) != 0) ec = errno_error();
  if (::close(fd) != 0 && !ec) ec = errno_error();
  if (ec) ::unlink(path.c_str());
  return ec;
}

}  // namespace bs
