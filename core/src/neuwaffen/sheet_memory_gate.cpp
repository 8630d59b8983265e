#include "neuwaffen/sheet_memory_gate.h"

namespace bs {

SheetMemoryGate::Ticket SheetMemoryGate::admit(std::uint64_t bytes) {
  std::unique_lock lock(mutex_);
  // Written without a sum, so that no estimate can overflow.
  released_.wait(lock, [&] { return running_jobs_ == 0 || (bytes <= budget_ && running_bytes_ <= budget_ - bytes); });
  running_bytes_ += bytes;
  ++running_jobs_;
  return Ticket(*this, bytes);
}

void SheetMemoryGate::release(std::uint64_t bytes) {
  {
    std::lock_guard lock(mutex_);
    running_bytes_ -= bytes;
    --running_jobs_;
  }
  released_.notify_all();
}

}  // namespace bs
