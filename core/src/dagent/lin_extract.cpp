#include "dagent/lin_extract.h"

#include <fmt/format.h>

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>

namespace bs {
namespace {

// How far before the name the "..\" of its path may start, and how far after the "..\" the
// size mark may lie.
constexpr std::size_t kPathSearch = 600;
constexpr std::size_t kMarkSearch = 1024;
constexpr std::size_t kChunkHead = 10;
constexpr std::uint8_t kFrame = 'X';

std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// The nearest start of "..\" whose three bytes lie inside [lo, end).
std::optional<std::size_t> last_path_start(std::span<const std::uint8_t> lin, std::size_t lo, std::size_t end) {
  if (end < lo + 3) return std::nullopt;
  for (std::size_t p = end - 3;; --p) {
    if (lin[p] == '.' && lin[p + 1] == '.' && lin[p + 2] == '\\') return p;
    if (p == lo) return std::nullopt;
  }
}

// The length N of the header whose path starts at p, when "X" N "X" stands right before it.
std::optional<std::uint32_t> header_length(std::span<const std::uint8_t> lin, std::size_t p) {
  if (p < 6 || lin[p - 6] != kFrame || lin[p - 1] != kFrame) return std::nullopt;
  return u32_at(lin, p - 5);
}

// The first "X" N "X" lying wholly inside [from, end).
std::optional<std::size_t> find_size_mark(std::span<const std::uint8_t> lin, std::size_t from, std::size_t end,
                                          std::uint32_t length) {
  const std::array<std::uint8_t, 6> mark = {kFrame,
                                            static_cast<std::uint8_t>(length),
                                            static_cast<std::uint8_t>(length >> 8),
                                            static_cast<std::uint8_t>(length >> 16),
                                            static_cast<std::uint8_t>(length >> 24),
                                            kFrame};
  const auto first = lin.begin() + static_cast<std::ptrdiff_t>(from);
  const auto last = lin.begin() + static_cast<std::ptrdiff_t>(end);
  const auto at = std::search(first, last, mark.begin(), mark.end());
  if (at == last) return std::nullopt;
  return static_cast<std::size_t>(at - lin.begin());
}

// Finds a name in a large .lin as fast as a plain scan of its bytes: sixteen start positions at
// a time are tested for the name's first and last byte with SSE2 (part of every x86-64
// processor), and only the positions where both match are compared whole.
class NameSearch {
 public:
  explicit NameSearch(std::string_view name)
      : name_(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()) {}

  // The first position at or after `from` where the name starts, or nothing.
  std::optional<std::size_t> find(std::span<const std::uint8_t> bytes, std::size_t from) const {
    const std::size_t m = name_.size();
    if (m == 0 || from > bytes.size() || bytes.size() - from < m) return std::nullopt;
    const std::uint8_t* data = bytes.data();
    const std::size_t last = bytes.size() - m;  // the last position the name can start at
    const __m128i first = _mm_set1_epi8(static_cast<char>(name_.front()));
    const __m128i final = _mm_set1_epi8(static_cast<char>(name_.back()));
    std::size_t pos = from;
    // Both loads of a block end at or before the last byte while pos + 15 <= last.
    for (; pos <= last && last - pos >= 15; pos += 16) {
      const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
      const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos + m - 1));
      auto hits = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(starts, first), _mm_cmpeq_epi8(ends, final))));
      while (hits != 0) {
        const std::size_t at = pos + static_cast<std::size_t>(std::countr_zero(hits));
        if (std::memcmp(data + at, name_.data(), m) == 0) return at;
        hits &= hits - 1;
      }
    }
    for (; pos <= last; ++pos) {
      if (data[pos] == name_.front() && std::memcmp(data + pos, name_.data(), m) == 0) return pos;
    }
    return std::nullopt;
  }

 private:
  std::span<const std::uint8_t> name_;
};

// Copies the chunks that follow the size mark into `file` until a head is cut off or does not
// hold a plain range inside the file. Data cut off by the end of the .lin delivers what is there.
void copy_chunks(std::span<const std::uint8_t> lin, std::size_t h, std::vector<std::uint8_t>& file) {
  const std::uint64_t size = lin.size();
  while (h <= size && size - h >= kChunkHead) {
    if (lin[h + 4] != kFrame || lin[h + 9] != kFrame) return;
    const std::uint32_t start = u32_at(lin, h);
    const std::uint32_t end = u32_at(lin, h + 5);
    if (start >= end || end > file.size()) return;
    const std::uint64_t data = h + kChunkHead;
    const std::uint64_t wanted = end - start;
    const std::uint64_t present = std::min<std::uint64_t>(wanted, size - data);
    std::memcpy(file.data() + start, lin.data() + data, static_cast<std::size_t>(present));
    if (wanted > size - data) return;
    h = static_cast<std::size_t>(data + wanted);
  }
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> find_in_lin(std::span<const std::uint8_t> lin,
                                                                  std::string_view name) {
  const NameSearch search(name);
  std::size_t s = 0;
  for (;;) {
    const auto found = search.find(lin, s);
    if (!found) return std::unexpected(fmt::format("{} is not in the .lin file", name));
    const std::size_t o = *found;
    // Only the "..\" nearest to the name counts; a name in a path list or a text has none with
    // an "X"-framed length in front of it.
    const auto p = last_path_start(lin, o > kPathSearch ? o - kPathSearch : 0, o);
    const auto length = p ? header_length(lin, *p) : std::nullopt;
    if (!length) {
      s = o + 1;
      continue;
    }
    const auto mark = find_size_mark(lin, *p, std::min(lin.size(), *p + kMarkSearch), *length);
    if (!mark) return std::unexpected(std::string("a file header without its size mark"));
    if (*length > lin.size()) {
      return std::unexpected(
          fmt::format("{}: its length {} is larger than the whole .lin file ({} bytes)", name, *length, lin.size()));
    }
    std::vector<std::uint8_t> file(*length, 0);
    copy_chunks(lin, *mark + kChunkHead, file);
    return file;
  }
}

}  // namespace bs
