#pragma once
// Small helpers shared by the POSIX file readers and writers.

#include <fcntl.h>
#include <sys/types.h>

#include <cerrno>
#include <filesystem>

namespace bs::posix {

// open(2), tried again when a signal interrupts it; -1 on failure with errno set.
inline int open_retrying(const std::filesystem::path& path, int flags, mode_t mode = 0) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace bs::posix
