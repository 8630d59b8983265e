#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>

#include "fileio/errno_error.h"
#include "fileio/new_file.h"

namespace bs {

std::error_code write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  // _O_EXCL with _O_CREAT opens with CREATE_NEW: nothing that already stands at the path is
  // ever opened, so nothing is written through it.
  const int fd = ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  if (fd < 0) return errno_error();
  std::error_code ec;
  while (!ec && !bytes.empty()) {
    const unsigned chunk = bytes.size() > INT_MAX ? INT_MAX : static_cast<unsigned>(bytes.size());
    const int put = ::_write(fd, bytes.data(), chunk);
    if (put <= 0) {
      ec = errno_error();
    } else {
      bytes = bytes.subspan(static_cast<std::size_t>(put));
    }
  }
  if (!ec && ::_commit(fd) != 0) ec = errno_error();
  if (::_close(fd) != 0 && !ec) ec = errno_error();
  if (ec) ::_wunlink(path.c_str());
  return ec;
}

}  // namespace bs
