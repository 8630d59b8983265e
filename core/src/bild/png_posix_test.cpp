#include "bild/png.h"

#include <gtest/gtest.h>

namespace bs {
namespace {

// A full disk shows only when the last buffered bytes are flushed: /dev/full accepts the open
// and fails every write with "No space left on device".
TEST(SavePng, FailureOfTheLastWriteAndFlushIsReported) {
  RgbaImage small{std::vector<std::uint8_t>(4 * 4 * 4, 9), 4, 4};
  auto saved = save_png("/dev/full", small);
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("/dev/full: ")) << saved.error();
}

}  // namespace
}  // namespace bs
