/*
 * A queue under one mutex joins the caller to a single writing thread: write_at appends blocks,
 * run writes them from the front, and one condition variable signals both directions.
 */
#include "fileio/background_writer.h"

namespace bs {

BackgroundWriter::BackgroundWriter(OutputFile& out) : out_(out) {
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // No thread: write_at writes each block itself.
  }
}

BackgroundWriter::~BackgroundWriter() {
  if (!thread_.joinable()) return;
  {
    // Without the lock, the flag could change between run's check and its sleep, and the wake-up
    // would be lost.
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void BackgroundWriter::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (!thread_.joinable()) {
    if (error_) return;
    if (auto written = out_.write_at(offset, bytes); !written) error_ = written.error();
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    blocks_.push_back({offset, bytes});
  }
  changed_.notify_all();
}

std::expected<void, std::error_code> BackgroundWriter::wait(std::size_t pending) {
  std::unique_lock lock(mutex_);
  // An error must end the wait too, as blocks queued after a failure are never taken out.
  changed_.wait(lock, [&] { return error_.has_value() || blocks_.size() <= pending; });
  if (error_) return std::unexpected(*error_);
  return {};
}

void BackgroundWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !blocks_.empty(); });
    if (stopping_) return;
    // The block stays queued while it is written unlocked, so wait(0) cannot return early.
    const Block block = blocks_.front();
    lock.unlock();
    const auto written = out_.write_at(block.offset, block.bytes);
    lock.lock();
    if (!written) {
      error_ = written.error();
      blocks_.clear();
    } else {
      blocks_.pop_front();
    }
    changed_.notify_all();
    if (error_) return;
  }
}

}  // namespace bs
