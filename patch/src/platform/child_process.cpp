// The parts of ChildProcess that are the same on every system: a moved-from process no longer
// owns the program, and one that goes away ends its program. Starting and ending the program are
// each system's own.
#include "platform/platform.h"

namespace bs::platform {

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : handle_(other.handle_), running_(other.running_) {
  other.running_ = false;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    kill_and_wait();
    handle_ = other.handle_;
    running_ = other.running_;
    other.running_ = false;
  }
  return *this;
}

ChildProcess::~ChildProcess() { kill_and_wait(); }

}  // namespace bs::platform
