#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <limits>

#include "fileio/crt_descriptor.h"
#include "fileio/errno_error.h"
#include "fileio/write_at.h"

namespace bs {

std::error_code write_bytes_at_offset(const std::filesystem::path& path, std::uint64_t offset,
                                      std::span<const std::uint8_t> bytes) {
  constexpr auto kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<__int64>::max());
  if (offset > kMaxOffset - bytes.size()) return std::make_error_code(std::errc::value_too_large);
  // Without _O_CREAT the file must exist (OPEN_EXISTING); without _O_TRUNC it keeps its length.
  const int fd = ::_wopen(path.c_str(), _O_RDWR | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) return errno_error();
  std::error_code ec;
  if (::_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0) ec = errno_error();
  return crt::write_commit_close(fd, bytes, ec);
}

}  // namespace bs
