#pragma once
// Small helpers shared by the Windows file writers over C runtime descriptors (_wopen). Included
// by the *_win32.cpp files only.

#include <io.h>

#include <climits>
#include <cstdint>
#include <span>
#include <system_error>

#include "fileio/errno_error.h"

namespace bs::crt {

// Unless `ec` already holds an error, writes all of `bytes` at the descriptor's position and
// commits them to the disk; closes the descriptor in any case. The first error.
inline std::error_code write_commit_close(int fd, std::span<const std::uint8_t> bytes, std::error_code ec = {}) {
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
  return ec;
}

}  // namespace bs::crt
