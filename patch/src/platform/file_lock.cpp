// The parts of FileLock that are the same on every system: a moved-from lock no longer holds
// anything, and a lock that goes away is released. Taking and releasing are each system's own.
#include "platform/platform.h"

namespace bs::platform {

FileLock::FileLock(FileLock&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)), made_(other.made_), held_(other.held_) {
  other.held_ = false;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    made_ = other.made_;
    held_ = other.held_;
    other.held_ = false;
  }
  return *this;
}

FileLock::~FileLock() { release(); }

}  // namespace bs::platform
