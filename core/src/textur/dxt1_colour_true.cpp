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

// The block's colour line: through the mean along the principal axis, found by power iteration
// from (0.577, 0.577, 0.577), at most six steps. The sums over the texels are free in their
// order: four running sums (lane l takes texels l, l + 4, l + 8, l + 12 in turn) joined
// pairwise. The steps are taken one call at a time, so that the caller can take them for
// several blocks in turn: each step waits on the one before (a square root and divisions), and
// the steps of other blocks fill that time.
class ColourLine {
 public:
  explicit ColourLine(const BlockTexels& texels) {
    Vec3 sum;
    for (const auto& t : texels) {
      sum.x += static_cast<float>(t[0]);
      sum.y += static_cast<float>(t[1]);
      sum.z += static_cast<float>(t[2]);
    }
    mean_ = {sum.x * 0.0625f, sum.y * 0.0625f, sum.z * 0.0625f};
    for (std::size_t q = 0; q < 4; ++q)
      for (std::size_t l = 0; l < 4; ++l) {
        const auto& t = texels[q * 4 + l];
        dx_[q][l] = t[0] - mean_.x;
        dy_[q][l] = t[1] - mean_.y;
        dz_[q][l] = t[2] - mean_.z;
      }
  }

  // One step of the iteration; false, leaving the axis as it is, once the colours have no
  // spread along it (the iteration stops there).
  bool step() {
    Float4 wx{}, wy{}, wz{};
    for (std::size_t q = 0; q < 4; ++q) {
      const Float4 p = project(q);
      wx += p * dx_[q];
      wy += p * dy_[q];
      wz += p * dz_[q];
    }
    const auto join = [](const Float4& part) { return (part[0] + part[1]) + (part[2] + part[3]); };
    const Vec3 w{join(wx), join(wy), join(wz)};
    const float length = std::sqrt(dot(w, w));
    if (length < 0.0001f) return false;
    v_ = {w.x / length, w.y / length, w.z / length};
    return true;
  }

  // The two ends of the line: the offsets from the mean projected on the axis, least and most.
  std::array<Vec3, 2> ends() const {
    Float4 low = project(0), high = low;
    for (std::size_t q = 1; q < 4; ++q) {
      const Float4 p = project(q);
      low = p < low ? p : low;
      high = p > high ? p : high;
    }
    const float t_min = std::min(std::min(low[0], low[1]), std::min(low[2], low[3]));
    const float t_max = std::max(std::max(high[0], high[1]), std::max(high[2], high[3]));
    const auto at = [&](float t) {
      return Vec3{std::clamp(mean_.x + v_.x * t, 0.0f, 255.0f), std::clamp(mean_.y + v_.y * t, 0.0f, 255.0f),
                  std::clamp(mean_.z + v_.z * t, 0.0f, 255.0f)};
    };
    return {at(t_min), at(t_max)};
  }

  static constexpr int kSteps = 6;

 private:
  Float4 project(std::size_t q) const { return dx_[q] * v_.x + dy_[q] * v_.y + dz_[q] * v_.z; }

  Vec3 mean_;
  std::array<Float4, 4> dx_, dy_, dz_;
  Vec3 v_{0.577f, 0.577f, 0.577f};
};

using Block = std::array<std::uint8_t, 8>;

// The pair search and the index choice: both plain, or both for AVX2 where the processor has it.
struct BlockSearch {
  Dxt1Pair (*choose_pair)(const BlockTexels&, const Dxt1CandidateList&, const Dxt1CandidateList&, bool);
  std::uint32_t (*indices)(const BlockTexels&, const DxtPalette&, bool);
};

BlockSearch block_search() {
  if (dxt1_pair_search_has_avx2()) return {choose_dxt1_pair_avx2, dxt1_indices_avx2};
  return {choose_dxt1_pair, dxt1_indices};
}

Block compress_block(const BlockTexels& texels, const std::array<Vec3, 2>& ends, bool keep_hue,
                     const BlockSearch& search) {
  const Dxt1CandidateList low = dxt1_candidates_around(ends[0].x, ends[0].y, ends[0].z),
                          high = dxt1_candidates_around(ends[1].x, ends[1].y, ends[1].z);
  const Dxt1Pair pair = search.choose_pair(texels, low, high, keep_hue);
  const Dxt1Candidate* chosen_a = &low.items[pair.low];
  const Dxt1Candidate* chosen_b = &high.items[pair.high];

  const std::uint16_t c0 = std::max(chosen_a->word, chosen_b->word);
  const std::uint16_t c1 = std::min(chosen_a->word, chosen_b->word);
  const std::uint32_t indices =
      c0 != c1 ? search.indices(texels, four_colour_palette(expand_565(c0), expand_565(c1)), keep_hue) : 0;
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
        search_(block_search()) {}

  std::uint32_t block_rows() const { return bh_; }

  // Compresses rows until none is left. A one-colour block depends only on its colour (and on
  // keep_hue, fixed for the call), so each thread keeps the ones it has made.
  void run() {
    UniformBlocks uniform_blocks;
    for (std::uint32_t by = next_row_.fetch_add(1); by < bh_; by = next_row_.fetch_add(1))
      for (std::uint32_t bx = 0; bx < bw_; bx += kBatch) compress_batch(bx, by, std::min(kBatch, bw_ - bx), uniform_blocks);
  }

 private:
  using UniformBlocks = std::unordered_map<std::uint32_t, Block>;
  static constexpr std::uint32_t kBatch = 8;

  // Blocks bx to bx + count − 1 of row by: the colour lines of all of them first, step by step
  // in turn, then their pair searches.
  void compress_batch(std::uint32_t bx, std::uint32_t by, std::uint32_t count, UniformBlocks& uniform_blocks) {
    std::array<BlockTexels, kBatch> texels;
    std::array<std::optional<std::uint32_t>, kBatch> colours;
    std::array<std::optional<ColourLine>, kBatch> lines;
    for (std::uint32_t n = 0; n < count; ++n) {
      texels[n] = gather_block(image_, bx + n, by);
      colours[n] = uniform_colour(texels[n]);
      if (colours[n]) {
        if (const auto cached = uniform_blocks.find(*colours[n]); cached != uniform_blocks.end()) {
          put(bx + n, by, cached->second);
          continue;
        }
      }
      lines[n].emplace(texels[n]);
    }
    std::array<bool, kBatch> stepping;
    for (std::uint32_t n = 0; n < count; ++n) stepping[n] = lines[n].has_value();
    for (int step = 0; step < ColourLine::kSteps; ++step)
      for (std::uint32_t n = 0; n < count; ++n)
        if (stepping[n]) stepping[n] = lines[n]->step();
    for (std::uint32_t n = 0; n < count; ++n) {
      if (!lines[n]) continue;
      const Block block = compress_block(texels[n], lines[n]->ends(), keep_hue_, search_);
      if (colours[n]) uniform_blocks.emplace(*colours[n], block);
      put(bx + n, by, block);
    }
  }

  void put(std::uint32_t bx, std::uint32_t by, const Block& block) {
    std::copy(block.begin(), block.end(), out_ + (std::size_t{by} * bw_ + bx) * 8);
  }

  const RgbaImage& image_;
  const bool keep_hue_;
  std::uint8_t* const out_;
  const std::uint32_t bw_, bh_;
  const BlockSearch search_;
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
