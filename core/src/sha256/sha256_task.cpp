#include "sha256/sha256_task.h"

#include <system_error>

namespace bs {

Sha256Task::Sha256Task(std::span<const std::uint8_t> bytes) : bytes_(bytes) {
  if (bytes.size() < kThreadBytes) return;
  try {
    // sha256() throws nothing, so the thread cannot end by an exception.
    thread_ = std::thread([this] { digest_ = sha256(bytes_); });
  } catch (const std::system_error&) {
    // No thread: get() does the work.
  }
}

Sha256Task::~Sha256Task() {
  if (thread_.joinable()) thread_.join();
}

Sha256Digest Sha256Task::get() {
  if (thread_.joinable()) thread_.join();
  if (!digest_) digest_ = sha256(bytes_);
  return *digest_;
}

}  // namespace bs
