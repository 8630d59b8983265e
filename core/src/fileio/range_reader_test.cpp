/*
 * Runs the same checks on both range readers, the platform's and the stream one, so that neither
 * can drift from the other. Each test that reads writes a patterned 5000-byte file, opens it
 * through each opener in kinds() and compares the pieces with the bytes known to be in the file.
 * Together they cover scattered runs, runs past the end, very many pieces and a missing file.
 */
#include "fileio/range_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "testkit/files.h"
#include "testkit/temp_dir.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::TempDir;
using Opener = std::function<std::expected<std::unique_ptr<RangeReader>, std::error_code>(const std::filesystem::path&)>;

struct Kind {
  const char* name;
  Opener open;
};

// The platform's reader and the portable one must behave alike.
const std::vector<Kind>& kinds() {
  static const std::vector<Kind> all = {{"platform", open_range_reader}, {"stream", open_stream_range_reader}};
  return all;
}

// 13 is odd, so the values repeat only after 256 bytes (1, 14, 27, ...): a read from a slightly
// wrong offset shows up as wrong bytes.
Bytes numbered(std::size_t size) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 13 + 1);
  return b;
}

// The members are initialised in order: the path needs the folder, and the constructor body writes
// the file once both path and contents exist.
struct Fixture {
  TempDir dir{"range-reader"};
  std::filesystem::path path = dir.path() / "data.bin";
  Bytes file = numbered(5000);
  Fixture() { testkit::write_file(path, file); }
};

// One reader serves all the runs, so the position it keeps from one run is put to the test by the
// next.
TEST(RangeReader, ScattersRunsInAnyOrderAndLeavesTheGapsAlone) {
  Fixture f;
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    auto reader = kind.open(f.path);
    ASSERT_TRUE(reader.has_value()) << reader.error().message();
    struct Run {
      std::uint64_t offset;
      std::vector<std::size_t> sizes;  // pieces, each followed by a gap of 3 bytes in memory
    };
    // Backwards, forwards, straight after the last run, and one ending at the file's last byte.
    const std::vector<Run> runs = {{4000, {10, 0, 25, 1}}, {7, {3}}, {10, {100, 200}}, {4990, {4, 6}}, {0, {}}};
    for (const Run& run : runs) {
      SCOPED_TRACE(run.offset);
      Bytes memory(1000, 0xEE);
      std::vector<std::span<std::uint8_t>> pieces;
      std::size_t at = 0, total = 0;
      for (const std::size_t size : run.sizes) {
        // For sizes 10, 0, 25, 1 the pieces start at 0, 13, 16 and 44 in memory, while the file
        // bytes stay consecutive: 36 from offset 4000.
        pieces.push_back({memory.data() + at, size});
        at += size + 3;
        total += size;
      }
      auto got = (*reader)->read_run(run.offset, pieces);
      ASSERT_TRUE(got.has_value()) << got.error().message();
      EXPECT_EQ(*got, total);
      Bytes expected(1000, 0xEE);
      std::uint64_t from = run.offset;
      at = 0;
      for (const std::size_t size : run.sizes) {
        std::copy_n(f.file.begin() + static_cast<std::ptrdiff_t>(from), size, expected.begin() + static_cast<std::ptrdiff_t>(at));
        from += size;
        at += size + 3;
      }
      // Comparing the whole block also proves that the 0xEE filler in the gaps and after the last
      // piece is untouched.
      EXPECT_EQ(memory, expected);
    }
  }
}

TEST(RangeReader, EndOfFileGivesAShortCount) {
  Fixture f;
  struct Case {
    const char* what;
    std::uint64_t offset;
    std::vector<std::size_t> sizes;
    std::uint64_t delivered;
  };
  // In the first case 20 bytes remain from 4980: they fill the piece of 10 and a third of the
  // piece of 30, and the last piece gets none.
  const std::vector<Case> cases = {
      {"ends inside the second piece", 4980, {10, 30, 5}, 20},
      {"ends between pieces", 4990, {10, 1}, 10},
      {"starts at the end", 5000, {4}, 0},
      {"starts beyond the end", 9000, {4, 4}, 0},
  };
  for (const Kind& kind : kinds()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + ": " + c.what);
      auto reader = kind.open(f.path);
      ASSERT_TRUE(reader.has_value());
      Bytes memory(100, 0);
      std::vector<std::span<std::uint8_t>> pieces;
      std::size_t at = 0;
      for (const std::size_t size : c.sizes) {
        pieces.push_back({memory.data() + at, size});
        at += size;
      }
      auto got = (*reader)->read_run(c.offset, pieces);
      ASSERT_TRUE(got.has_value()) << got.error().message();
      EXPECT_EQ(*got, c.delivered);
      // A later run still reads after a short one.
      auto again = (*reader)->read_run(0, std::vector<std::span<std::uint8_t>>{{memory.data(), 8}});
      ASSERT_TRUE(again.has_value());
      EXPECT_EQ(*again, 8u);
      EXPECT_TRUE(std::equal(memory.begin(), memory.begin() + 8, f.file.begin()));
    }
  }
}

// More pieces than one scatter call takes, one byte each.
TEST(RangeReader, ManySmallPieces) {
  Fixture f;
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    auto reader = kind.open(f.path);
    ASSERT_TRUE(reader.has_value());
    Bytes memory(2 * 3000, 0);
    std::vector<std::span<std::uint8_t>> pieces;
    // The pieces take the even places, so each odd byte is a gap that must stay zero. At a limit
    // of 1024 pieces a call, 3000 need three calls.
    for (std::size_t k = 0; k < 3000; ++k) pieces.push_back({memory.data() + 2 * k, 1});
    auto got = (*reader)->read_run(1000, pieces);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, 3000u);
    for (std::size_t k = 0; k < 3000; ++k) {
      ASSERT_EQ(memory[2 * k], f.file[1000 + k]) << k;
      ASSERT_EQ(memory[2 * k + 1], 0) << k;
    }
  }
}

TEST(RangeReader, MissingFileIsAnError) {
  TempDir dir("range-reader");
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    auto reader = kind.open(dir.path() / "missing.bin");
    ASSERT_FALSE(reader.has_value());
    // Comparing with a std::errc condition lets each system's own error code match.
    EXPECT_EQ(reader.error(), std::errc::no_such_file_or_directory);
  }
}

}  // namespace
}  // namespace bs
