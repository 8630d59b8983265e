#include "sha256/sha256_task.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace bs {
namespace {

// Bytes that differ from block to block, so that a digest over a shifted or cut buffer differs.
std::vector<std::uint8_t> counting_bytes(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + i / 4096 + seed);
  return bytes;
}

// Below the thread size the caller digests, from it on a thread does; both give the digest of
// exactly the bytes handed over, also for several tasks at once fetched in another order.
TEST(Sha256Task, GivesTheDigestOfTheBytesOnAndOffItsThread) {
  const std::vector<std::uint8_t> million_a(1'000'000, 'a');
  Sha256Task known(million_a);
  EXPECT_EQ(digest_text(known.get()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");

  const std::size_t sizes[] = {0, 63, Sha256Task::kThreadBytes - 1, Sha256Task::kThreadBytes,
                               3 * Sha256Task::kThreadBytes + 17};
  std::vector<std::vector<std::uint8_t>> buffers;
  for (std::size_t size : sizes) buffers.push_back(counting_bytes(size, static_cast<std::uint8_t>(buffers.size())));
  std::vector<std::unique_ptr<Sha256Task>> tasks;
  for (const auto& buffer : buffers) tasks.push_back(std::make_unique<Sha256Task>(buffer));
  for (std::size_t i = buffers.size(); i-- > 0;) {
    SCOPED_TRACE(buffers[i].size());
    EXPECT_EQ(tasks[i]->get(), sha256(buffers[i]));
  }
}

// A task given up without asking for its digest waits for its thread before the bytes go.
TEST(Sha256Task, ATaskDroppedUnaskedWaitsForItsThread) {
  for (int round = 0; round < 4; ++round) {
    auto bytes = std::make_unique<std::vector<std::uint8_t>>(counting_bytes(2 * Sha256Task::kThreadBytes, 1));
    { Sha256Task task(*bytes); }
    bytes.reset();
  }
}

}  // namespace
}  // namespace bs
