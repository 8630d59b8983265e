#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>

#include "fileio/crt_descriptor.h"
#include "fileio/errno_error.h"
#include "fileio/new_file.h"

namespace bs {

std::error_code write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  // _O_EXCL with _O_CREAT opens with CREATE_NEW: nothing that already stands at the path is
  // ever opened, so nothing is written through it.
  const int fd = ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  if (fd < 0) return errno_error();
  const std::error_code ec = crt::write_commit_close(fd, bytes);
  if (ec) ::_wunlink(path.c_str());
  return ec;
}

}  // namespace bs
