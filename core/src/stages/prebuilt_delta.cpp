/*
 * Rebuilds a result by running a delta's operations in sequence over the original bytes. The
 * header is checked first, then each operation is checked in full before it appends anything, and
 * the final length is compared with the stored one. Any failure returns a message and discards
 * what was built so far.
 */
#include "stages/prebuilt_delta.h"

#include <algorithm>
#include <cstring>

namespace bs {
namespace {

// The caller must have made sure that four bytes lie at pos. Each byte is widened before its
// shift, so a high top byte doesn't end up in the sign bit of an int.
std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t pos) {
  return static_cast<std::uint32_t>(bytes[pos]) | static_cast<std::uint32_t>(bytes[pos + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[pos + 2]) << 16 | static_cast<std::uint32_t>(bytes[pos + 3]) << 24;
}

std::unexpected<std::string> fail(const char* message) { return std::unexpected(std::string(message)); }

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> apply_prebuilt_delta(std::span<const std::uint8_t> original,
                                                                           std::span<const std::uint8_t> delta) {
  // The size test comes first so that memcmp never reads past a shorter delta.
  if (delta.size() < 4 || std::memcmp(delta.data(), "BSD1", 4) != 0) return fail("the prebuilt data is not a delta");
  if (delta.size() < 8) return fail("the prebuilt data ends too early");
  // Tested before the header is known to be complete, so a delta of 8 to 11 bytes for another
  // original reports the mismatch, not the early end.
  if (u32_at(delta, 4) != original.size()) return fail("the prebuilt data was made for other original bytes");
  if (delta.size() < kDeltaHeaderSize) return fail("the prebuilt data ends too early");
  const std::size_t result_size = u32_at(delta, 8);

  // The stored length is only a claim: reserve no more than the original and the delta's own
  // bytes could plausibly give, and never let the result grow past the stored length, so that a
  // few copy operations of a large original cannot ask for more memory than the result may have.
  std::vector<std::uint8_t> result;
  result.reserve(std::min(result_size, original.size() + delta.size()));
  std::size_t pos = kDeltaHeaderSize;
  while (pos < delta.size()) {
    const std::size_t left = delta.size() - pos;
    const std::uint8_t op = delta[pos];
    if (op == kDeltaCopy) {
      // One operation byte and two u32 values make 9.
      if (left < 9) return fail("the prebuilt data ends too early");
      const std::size_t from = u32_at(delta, pos + 1);
      const std::size_t length = u32_at(delta, pos + 5);
      // Comparing with the remainder avoids from + length, which could wrap where size_t has 32
      // bits: 0xFFFFFFFF + 2 would become 1. The first test keeps the subtraction from wrapping.
      if (from > original.size() || length > original.size() - from) {
        return fail("the prebuilt data points outside the original");
      }
      // The result never exceeds result_size, because both operations make this test before
      // appending; the difference therefore can't wrap.
      if (length > result_size - result.size()) return fail("the prebuilt data gives the wrong length");
      result.insert(result.end(), original.begin() + static_cast<std::ptrdiff_t>(from),
                    original.begin() + static_cast<std::ptrdiff_t>(from + length));
      pos += 9;
    } else if (op == kDeltaInsert) {
      if (left < 5) return fail("the prebuilt data ends too early");
      const std::size_t length = u32_at(delta, pos + 1);
      // left - 5 is what follows the operation byte and the length; the test above guarantees that
      // it isn't negative.
      if (length > left - 5) return fail("the prebuilt data ends too early");
      if (length > result_size - result.size()) return fail("the prebuilt data gives the wrong length");
      const auto start = delta.begin() + static_cast<std::ptrdiff_t>(pos + 5);
      result.insert(result.end(), start, start + static_cast<std::ptrdiff_t>(length));
      pos += 5 + length;
    } else {
      return fail("the prebuilt data is damaged");
    }
  }
  // Too much output has been refused in the loop, so only a result that is too short arrives here.
  if (result.size() != result_size) return fail("the prebuilt data gives the wrong length");
  return result;
}

}  // namespace bs
