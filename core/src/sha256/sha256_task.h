#pragma once
// The digest of a buffer worked out on a thread of its own while the caller goes on with other
// work (applying a delta, digesting a second buffer), so that two large digests, or a digest and
// a copy, take the time of the longer one instead of both together.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <thread>

#include "sha256/sha256.h"

namespace bs {

class Sha256Task {
 public:
  static constexpr std::size_t kThreadBytes = std::size_t{1} << 20;

  // Starts digesting `bytes`, which must stay alive and unchanged until get() returns or the task
  // is destroyed. Buffers below `kThreadBytes`, and any where no thread can be started, are
  // digested by get() itself: for them a thread costs more than it saves.
  explicit Sha256Task(std::span<const std::uint8_t> bytes);
  // Waits for the thread; the digest is dropped.
  ~Sha256Task();
  Sha256Task(const Sha256Task&) = delete;
  Sha256Task& operator=(const Sha256Task&) = delete;

  // The digest of the bytes given; waits for the thread. Call it once.
  Sha256Digest get();

 private:
  std::span<const std::uint8_t> bytes_;
  std::optional<Sha256Digest> digest_;  // written by the thread, read after it has been joined
  std::thread thread_;                  // last: started after the members it uses
};

}  // namespace bs
