#include "bild/png.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "testkit/png_writer.h"

namespace bs {
namespace {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
std::optional<long> status_kib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  return std::nullopt;
}

// Sets the peak of resident memory (VmHWM) back to what is resident now.
bool reset_peak_memory() {
  std::ofstream clear("/proc/self/clear_refs");
  return static_cast<bool>(clear << "5" << std::flush);
}

TEST(DecodePng, AShortFileWithAHugeHeaderFailsBeforeFillingThePicture) {
  const std::vector<std::uint8_t> png = testkit::short_png_with_huge_header();
  if (!reset_peak_memory()) GTEST_SKIP() << "the peak of resident memory cannot be reset here";
  const std::optional<long> before = status_kib("VmRSS");
  EXPECT_EQ(decode_png(png).error(), "PNG: unbekannter Zeilenfilter 9 in Zeile 0");
  const std::optional<long> peak = status_kib("VmHWM");
  ASSERT_TRUE(before && peak);
  // The picture would take 320 MB; the rows read before the failure take a few KB.
  EXPECT_LT(*peak - *before, 64 * 1024) << "KiB";
}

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
