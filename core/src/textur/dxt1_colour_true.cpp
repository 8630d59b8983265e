#include "textur/dxt1_colour_true.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "textur/dxt1_pair_search.h"

namespace bs {
namespace {

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Four floats handled lane by lane (SSE on every x86-64 processor); each lane does exactly what
// plain float code would, so the results do not depend on the processor.
using Float4 = float __attribute__((vector_size(16)));

// The two ends of the block's colour line: the offsets from the mean projected on the
// principal axis (power iteration from (0.577, 0.577, 0.577), at most six steps). The sums over
// the texels are free in their order: four running sums (lane l takes texels l, l + 4, l + 8,
// l + 12 in turn) joined pairwise.
std::array<Vec3, 2> line_ends(const BlockTexels& texels) {
  Vec3 sum;
  for (const auto& t : texels) {
    sum.x += static_cast<float>(t[0]);
    sum.y += static_cast<float>(t[1]);
    sum.z += static_cast<float>(t[2]);
  }
  const Vec3 mean{sum.x * 0.0625f, sum.y * 0.0625f, sum.z * 0.0625f};
  std::array<Float4, 4> dx, dy, dz;
  for (std::size_t q = 0; q < 4; ++q)
    for (std::size_t l = 0; l < 4; ++l) {
      const auto& t = texels[q * 4 + l];
      dx[q][l] = t[0] - mean.x;
      dy[q][l] = t[1] - mean.y;
      dz[q][l] = t[2] - mean.z;
    }
  const auto project = [&](std::size_t q, const Vec3& v) { return dx[q] * v.x + dy[q] * v.y + dz[q] * v.z; };
  const auto join = [](const Float4& part) { return (part[0] + part[1]) + (part[2] + part[3]); };

  Vec3 v{0.577f, 0.577f, 0.577f};
  for (int step = 0; step < 6; ++step) {
    Float4 wx{}, wy{}, wz{};
    for (std::size_t q = 0; q < 4; ++q) {
      const Float4 p = project(q, v);
      wx += p * dx[q];
      wy += p * dy[q];
      wz += p * dz[q];
    }
    const Vec3 w{join(wx), join(wy), join(wz)};
    const float length = std::sqrt(dot(w, w));
    if (length < 0.0001f) break;
    v = {w.x / length, w.y / length, w.z / length};
  }
  Float4 low = project(0, v), high = low;
  for (std::size_t q = 1; q < 4; ++q) {
    const Float4 p = project(q, v);
    low = p < low ? p : low;
    high = p > high ? p : high;
  }
  const float t_min = std::min(std::min(low[0], low[1]), std::min(low[2], low[3]));
  const float t_max = std::max(std::max(high[0], high[1]), std::max(high[2], high[3]));
  const auto at = [&](float t) {
    return Vec3{std::clamp(mean.x + v.x * t, 0.0f, 255.0f), std::clamp(mean.y + v.y * t, 0.0f, 255.0f),
                std::clamp(mean.z + v.z * t, 0.0f, 255.0f)};
  };
  return {at(t_min), at(t_max)};
}

using Block = std::array<std::uint8_t, 8>;

using PairSearch = Dxt1Pair (*)(const BlockTexels&, const Dxt1CandidateList&, const Dxt1CandidateList&, bool);

Block compress_block(const BlockTexels& texels, bool keep_hue, PairSearch search) {
  const std::array<Vec3, 2> ends = line_ends(texels);
  const Dxt1CandidateList low = dxt1_candidates_around(ends[0].x, ends[0].y, ends[0].z),
                          high = dxt1_candidates_around(ends[1].x, ends[1].y, ends[1].z);
  const Dxt1Pair pair = search(texels, low, high, keep_hue);
  const Dxt1Candidate* chosen_a = &low.items[pair.low];
  const Dxt1Candidate* chosen_b = &high.items[pair.high];

  const std::uint16_t c0 = std::max(chosen_a->word, chosen_b->word);
  const std::uint16_t c1 = std::min(chosen_a->word, chosen_b->word);
  std::uint32_t indices = 0;
  if (c0 != c1) {
    const DxtPalette palette = four_colour_palette(expand_565(c0), expand_565(c1));
    for (std::uint32_t t = 0; t < 16; ++t) {
      std::uint32_t index = 0;
      int least = dxt1_colour_error(texels[t], palette[0], keep_hue);
      for (std::uint32_t k = 1; k < 4; ++k) {
        const int error = dxt1_colour_error(texels[t], palette[k], keep_hue);
        if (error < least) least = error, index = k;
      }
      indices |= index << (2 * t);
    }
  }
  return {static_cast<std::uint8_t>(c0),      static_cast<std::uint8_t>(c0 >> 8),
          static_cast<std::uint8_t>(c1),      static_cast<std::uint8_t>(c1 >> 8),
          static_cast<std::uint8_t>(indices), static_cast<std::uint8_t>(indices >> 8),
          static_cast<std::uint8_t>(indices >> 16), static_cast<std::uint8_t>(indices >> 24)};
}

// The colour of a block whose 16 texels share R, G and B (alpha is not compared), as 0xRRGGBB.
std::optional<std::uint32_t> uniform_colour(const BlockTexels& texels) {
  for (const auto& t : texels)
    if (t[0] != texels[0][0] || t[1] != texels[0][1] || t[2] != texels[0][2]) return std::nullopt;
  return std::uint32_t{texels[0][0]} << 16 | std::uint32_t{texels[0][1]} << 8 | texels[0][2];
}

// The blocks of one call's threads: each takes the next block row from `next_row` until none is
// left and writes its blocks straight into their place in `out`, so the threads share no data but
// the counter and the bytes do not depend on which thread compressed a row.
class RowCompressor {
 public:
  RowCompressor(const RgbaImage& image, bool keep_hue, std::uint8_t* out)
      : image_(image), keep_hue_(keep_hue), out_(out), bw_((image.width + 3) / 4), bh_((image.height + 3) / 4),
        search_(dxt1_pair_search_has_avx2() ? choose_dxt1_pair_avx2 : choose_dxt1_pair) {}

  std::uint32_t block_rows() const { return bh_; }

  // Compresses rows until none is left. A one-colour block depends only on its colour (and on
  // keep_hue, fixed for the call), so each thread keeps the ones it has made.
  void run() {
    std::unordered_map<std::uint32_t, Block> uniform_blocks;
    for (std::uint32_t by = next_row_.fetch_add(1); by < bh_; by = next_row_.fetch_add(1))
      for (std::uint32_t bx = 0; bx < bw_; ++bx) {
        const BlockTexels texels = gather_block(image_, bx, by);
        const std::optional<std::uint32_t> colour = uniform_colour(texels);
        Block block;
        if (!colour) {
          block = compress_block(texels, keep_hue_, search_);
        } else if (const auto cached = uniform_blocks.find(*colour); cached != uniform_blocks.end()) {
          block = cached->second;
        } else {
          block = compress_block(texels, keep_hue_, search_);
          uniform_blocks.emplace(*colour, block);
        }
        std::copy(block.begin(), block.end(), out_ + (std::size_t{by} * bw_ + bx) * 8);
      }
  }

 private:
  const RgbaImage& image_;
  const bool keep_hue_;
  std::uint8_t* const out_;
  const std::uint32_t bw_, bh_;
  const PairSearch search_;
  std::atomic<std::uint32_t> next_row_{0};
};

unsigned thread_count(unsigned asked, std::uint32_t block_rows) {
  const unsigned wanted = asked != 0 ? asked : std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min<std::uint64_t>(wanted, block_rows));
}

}  // namespace

std::vector<std::uint8_t> compress_dxt1(const RgbaImage& image, bool keep_hue, unsigned threads) {
  std::vector<std::uint8_t> out;
  if (image.width == 0 || image.height == 0) return out;
  out.resize(std::size_t{(image.width + 3) / 4} * ((image.height + 3) / 4) * 8);
  RowCompressor rows(image, keep_hue, out.data());
  const unsigned count = thread_count(threads, rows.block_rows());
  // The calling thread is one of the workers. A helper that cannot be started leaves its rows
  // to the threads that run; an exception inside a helper is passed on once all have ended.
  std::vector<std::exception_ptr> failures(count);
  {
    std::vector<std::jthread> helpers;
    helpers.reserve(count);
    for (unsigned t = 1; t < count; ++t) {
      try {
        helpers.emplace_back([&rows, &failure = failures[t]] {
          try {
            rows.run();
          } catch (...) {
            failure = std::current_exception();
          }
        });
      } catch (const std::system_error&) {
        break;
      }
    }
    try {
      rows.run();
    } catch (...) {
      failures[0] = std::current_exception();
    }
  }  // every helper is joined here
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
  return out;
}

}  // namespace bs
