#pragma once
// Writing blocks of bytes into an output file on a thread of its own, in the order they are
// handed over, while the caller prepares the next blocks. A copy through a buffer then reads the
// source (in the caller's thread) and writes the output (here) at the same time, as the system's
// own copy does, instead of one after the other.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>
#include <thread>

#include "fileio/output_file.h"

namespace bs {

class BackgroundWriter {
 public:
  // Where no thread can be started, every block is written at once in write_at.
  explicit BackgroundWriter(OutputFile& out);
  // Stops after the write in progress; blocks not yet written are dropped.
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Hands `bytes` over to be written at `offset`. They must stay as they are until wait() has
  // seen this block written.
  void write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes);

  // Waits until at most `pending` of the blocks handed over are still to be written (0: all are
  // written); gives the error of the first write that failed, after which nothing more is written.
  std::expected<void, std::error_code> wait(std::size_t pending);

 private:
  struct Block {
    std::uint64_t offset;
    std::span<const std::uint8_t> bytes;
  };

  void run();

  // A plain flag and condition variable, not a stop token's wait: ending that wait can leave the
  // thread waiting on a semaphore, whose wake-up the C++ library of the Windows build now and
  // then misses, and the destructor would then wait for the thread for ever.
  OutputFile& out_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Block> blocks_;  // handed over and not yet written; the first may be in writing
  std::optional<std::error_code> error_;
  bool stopping_ = false;  // guarded by `mutex_`
  std::thread thread_;  // last: started after the members it uses
};

}  // namespace bs
