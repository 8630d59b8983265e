#include "fileio/background_writer.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace bs {
namespace {

// Notes every write; the write numbered `fail_at` (from 0) fails.
class RecordingOutput final : public OutputFile {
 public:
  explicit RecordingOutput(std::optional<std::size_t> fail_at = std::nullopt) : fail_at_(fail_at) {}

  std::expected<void, std::error_code> write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    if (fail_at_ && writes.size() == *fail_at_) return std::unexpected(std::make_error_code(std::errc::no_space_on_device));
    writes.push_back({offset, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
    return {};
  }
  std::expected<void, std::error_code> close() override { return {}; }

  struct Write {
    std::uint64_t offset;
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const Write&, const Write&) = default;
  };
  std::vector<Write> writes;

 private:
  std::optional<std::size_t> fail_at_;
};

TEST(BackgroundWriter, WritesEveryBlockInTheOrderHandedOver) {
  RecordingOutput out;
  std::vector<std::vector<std::uint8_t>> blocks;
  for (std::uint8_t k = 0; k < 50; ++k) blocks.emplace_back(1 + k, k);
  {
    BackgroundWriter writer(out);
    std::uint64_t at = 0;
    for (const auto& block : blocks) {
      writer.write_at(at, block);
      at += block.size();
      ASSERT_TRUE(writer.wait(3));  // at most three blocks still on their way
    }
    ASSERT_TRUE(writer.wait(0));
  }
  ASSERT_EQ(out.writes.size(), blocks.size());
  std::uint64_t at = 0;
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    EXPECT_EQ(out.writes[k], (RecordingOutput::Write{at, blocks[k]}));
    at += blocks[k].size();
  }
}

// The first failed write is reported by every later wait, and nothing is written after it.
TEST(BackgroundWriter, StopsAtTheFirstFailedWrite) {
  RecordingOutput out(2);
  const std::vector<std::uint8_t> block(10, 0xAB);
  BackgroundWriter writer(out);
  for (std::uint64_t k = 0; k < 6; ++k) writer.write_at(10 * k, block);
  const auto waited = writer.wait(0);
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error(), std::make_error_code(std::errc::no_space_on_device));
  writer.write_at(60, block);
  EXPECT_FALSE(writer.wait(0));
  EXPECT_EQ(out.writes.size(), 2u);
}

// Going away with blocks still on their way ends the thread every time, after a prefix of the
// blocks in order; a hundred rounds give the thread's wake-up and the destructor many chances
// to cross.
TEST(BackgroundWriter, EndsWithBlocksStillOnTheirWay) {
  const std::vector<std::uint8_t> block(4, 0x5A);
  for (int round = 0; round < 100; ++round) {
    RecordingOutput out;
    {
      BackgroundWriter writer(out);
      for (std::uint64_t k = 0; k < 3; ++k) writer.write_at(4 * k, block);
      if (round % 2 == 1) {
        ASSERT_TRUE(writer.wait(0));
      }
    }
    ASSERT_LE(out.writes.size(), 3u);
    if (round % 2 == 1) {
      ASSERT_EQ(out.writes.size(), 3u);
    }
    for (std::size_t k = 0; k < out.writes.size(); ++k) ASSERT_EQ(out.writes[k].offset, 4 * k);
  }
}

}  // namespace
}  // namespace bs
