/*
 * Feeds hand-built and kit-written deltas to apply_prebuilt_delta and compares the bytes or the
 * exact message. One table covers the header, each operation and the final length, and two further
 * tests cover a delta that asks for far too much output and a delta cut at every possible place.
 * Since the messages are compared as text, the order of the checks is tested along with them.
 */
#include "stages/prebuilt_delta.h"

#include <gtest/gtest.h>

#include "testkit/prebuilt_writer.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::bytes_of;
using testkit::copy_op;
using testkit::DeltaOp;
using testkit::insert_op;
using testkit::write_delta;

// Lowest byte first, as the delta stores its numbers; needed for headers too short or too odd for
// write_delta to produce.
Bytes u32_le(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value >> 16),
          static_cast<std::uint8_t>(value >> 24)};
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST(ApplyPrebuiltDelta, CopiesAndInsertsInOrder) {
  const Bytes original = bytes_of("0123456789");
  // The first two arguments are the stored lengths of original and result: 3 + 2 + 4 = 9. The
  // second copy reads from before the first, so positions in the original needn't ascend.
  const Bytes delta = write_delta(10, 9, {copy_op(7, 3), insert_op(bytes_of("ab")), copy_op(0, 4)});
  const auto result = apply_prebuilt_delta(original, delta);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(*result, bytes_of("789ab0123"));
}

// One row of the table; expected_result is looked at only when no error is expected.
struct DeltaCase {
  const char* label;
  Bytes original;
  Bytes delta;
  const char* expected_error;  // nullptr: succeeds
  Bytes expected_result = {};
};

TEST(ApplyPrebuiltDelta, EdgeCasesAndMessages) {
  const Bytes ten = bytes_of("0123456789");
  // Rows with several things wrong fix which message wins: 8 bytes naming an original of 9 report
  // the wrong original although the header is incomplete. The copy of 0 bytes from position 11
  // fails because the position itself is tested, even though nothing would be read. Cut operations
  // are raw bytes behind a valid header: 8 of the 9 bytes of a copy, 4 of the 5 that start an
  // insert, and an insert that claims 3 bytes but carries 2.
  const DeltaCase cases[] = {
      {"empty", ten, {}, "the prebuilt data is not a delta"},
      {"wrong magic", ten, bytes_of("BSD2xxxxxxxxxxxx"), "the prebuilt data is not a delta"},
      {"magic only", ten, bytes_of("BSD1"), "the prebuilt data ends too early"},
      {"seven bytes", ten, concat({bytes_of("BSD1"), Bytes{10, 0, 0}}), "the prebuilt data ends too early"},
      {"8 bytes, wrong original", ten, concat({bytes_of("BSD1"), u32_le(9)}),
       "the prebuilt data was made for other original bytes"},
      {"11 bytes, wrong original", ten, concat({bytes_of("BSD1"), u32_le(11), bytes_of("xyz")}),
       "the prebuilt data was made for other original bytes"},
      {"11 bytes, right original", ten, concat({bytes_of("BSD1"), u32_le(10), bytes_of("xyz")}),
       "the prebuilt data ends too early"},
      {"no operations, empty result", ten, write_delta(10, 0, {}), nullptr, {}},
      {"no operations, result of one", ten, write_delta(10, 1, {}), "the prebuilt data gives the wrong length"},
      {"copy up to the end", ten, write_delta(10, 4, {copy_op(6, 4)}), nullptr, bytes_of("6789")},
      {"copy one past the end", ten, write_delta(10, 5, {copy_op(6, 5)}),
       "the prebuilt data points outside the original"},
      {"copy position past the end", ten, write_delta(10, 0, {copy_op(11, 0)}),
       "the prebuilt data points outside the original"},
      {"copy sum overflows", ten, write_delta(10, 1, {copy_op(0xFFFFFFFF, 2)}),
       "the prebuilt data points outside the original"},
      {"copy cut short", ten, concat({write_delta(10, 1, {}), Bytes{0x00, 1, 0, 0, 0, 1, 0, 0}}),
       "the prebuilt data ends too early"},
      {"insert cut short", ten, concat({write_delta(10, 1, {}), Bytes{0x01, 1, 0, 0}}),
       "the prebuilt data ends too early"},
      {"insert longer than the rest", ten, concat({write_delta(10, 3, {}), Bytes{0x01, 3, 0, 0, 0, 'a', 'b'}}),
       "the prebuilt data ends too early"},
      {"insert of nothing", ten, write_delta(10, 0, {insert_op({})}), nullptr, {}},
      {"unknown operation", ten, write_delta(10, 0, {DeltaOp{0x02, 0, 0, {}}}), "the prebuilt data is damaged"},
      {"result too short", ten, write_delta(10, 5, {copy_op(0, 4)}), "the prebuilt data gives the wrong length"},
      {"result too long", ten, write_delta(10, 3, {copy_op(0, 4)}), "the prebuilt data gives the wrong length"},
      {"empty original", {}, write_delta(0, 2, {insert_op(bytes_of("hi"))}), nullptr, bytes_of("hi")},
  };
  for (const DeltaCase& c : cases) {
    // Adds the row's label to any failure inside the loop, since the messages alone repeat between
    // rows.
    SCOPED_TRACE(c.label);
    const auto result = apply_prebuilt_delta(c.original, c.delta);
    if (c.expected_error == nullptr) {
      ASSERT_TRUE(result.has_value()) << result.error();
      EXPECT_EQ(*result, c.expected_result);
    } else {
      // Has to stop the test here, because error() may not be called on a result that holds a
      // value.
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), c.expected_error);
    }
  }
}

TEST(ApplyPrebuiltDelta, ManyCopiesCannotGrowPastTheStoredLength) {
  // A thousand copies of a 64 KiB original would ask for 64 MiB; the stored length says 16.
  const Bytes original(65536, 0x5A);
  std::vector<DeltaOp> ops(1000, copy_op(0, 65536));
  // The very first copy is refused, since 65536 is more than the 16 bytes still allowed, so
  // nothing is appended at all.
  const auto result = apply_prebuilt_delta(original, write_delta(65536, 16, ops));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "the prebuilt data gives the wrong length");
}

TEST(ApplyPrebuiltDelta, EveryCutOfAValidDeltaFailsCleanly) {
  const Bytes original = bytes_of("the quick brown fox jumps over the lazy dog");
  // The pieces are "quick ", "red ", "fox" and "!!", 6 + 4 + 3 + 2 = 15 bytes.
  const Bytes delta = write_delta(static_cast<std::uint32_t>(original.size()), 15,
                                  {copy_op(4, 6), insert_op(bytes_of("red ")), copy_op(16, 3), insert_op(bytes_of("!!"))});
  // The complete delta must work first; otherwise the failures below would prove nothing about the
  // cuts.
  ASSERT_EQ(apply_prebuilt_delta(original, delta).value(), bytes_of("quick red fox!!"));
  // Cuts fall inside the header, inside operations and between them. Between two operations each
  // remaining one is whole, and only the final length gives the cut away: without the last insert
  // the result has 13 bytes instead of 15.
  for (std::size_t size = 0; size < delta.size(); ++size) {
    // A fresh copy of each prefix, so that a read past its end is caught by the sanitizer.
    const Bytes cut(delta.begin(), delta.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_FALSE(apply_prebuilt_delta(original, cut).has_value()) << size;
  }
}

}  // namespace
}  // namespace bs
