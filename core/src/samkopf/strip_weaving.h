#pragma once
// Weaving the triangles of one render section into one 16-bit triangle strip behind the strips of
// the sections before it. A greedy builder: the strip grows triangle by triangle across shared
// edges, spends two extra indices on a turn when a look-ahead says it pays, and when it cannot go
// on restarts from the best of a few seed triangles, joined by two degenerate triangles. The
// result depends only on the triangles, their order and the two tuning values.
//
// Strip rule: relative to the section's first index, triangle k is (s[k], s[k+1], s[k+2]) for
// even k and (s[k+1], s[k], s[k+2]) for odd k; a triangle with two equal indices draws nothing.
//
// Developer variables, read at every call through `env`: WEBESAAT (seed triangles tried per
// start, 128), WEBETIEFE (look-ahead depth of a step, 24), WEBEPROBE (a statistics line for a
// section of more than 1000 triangles, through `diagnostics`).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "bausatz/env_lookup.h"

namespace bs {

using StripTriangle = std::array<std::uint16_t, 3>;

// All that choosing the next triangle reads of a strip: its last three indices (the last one at
// the end) and its length since the section's first index. Trials run on a tail, never on a copy
// of the strip.
struct StripTail {
  std::array<std::uint16_t, 3> last{};
  std::uint64_t length = 0;

  static StripTail of(std::span<const std::uint16_t> strip, std::size_t base);
  void push(std::uint16_t index);
};

// Appends triangle (a, b, c): its three corners on a strip empty since `base`, else the last
// index, a, a (two degenerate triangles) and then b, c or c, b so that the triangle is drawn a, b, c.
void strip_index_step(std::vector<std::uint16_t>& strip, std::size_t base, const StripTriangle& triangle);
// The same on a tail; returns the number of indices appended (3 or 5).
std::uint32_t strip_index_step(StripTail& tail, const StripTriangle& triangle);

// The next triangle of a strip: one index for a plain step, three for a turn, and the triangle taken.
struct StripExtension {
  std::array<std::uint16_t, 3> indices{};
  std::uint32_t count = 0;
  std::uint32_t triangle = 0;
};

struct WeaveStats {
  std::uint64_t starts = 0;
  std::uint64_t turns = 0;
  std::array<std::uint64_t, 3> rotations{};  // which corner rotation of a seed won
};

// The weaving state of one section: edge map, neighbours, degrees and used flags.
class StripWeaver {
 public:
  explicit StripWeaver(std::span<const StripTriangle> triangles);

  // The choice of the next triangle after `tail`: a plain step across the last edge or a turn
  // across the edge of the last triangle that skips its last corner, among triangles that are
  // unused and not in `excluded`, the lowest degree first. With `depth` above 0 and both
  // possible, the turn wins only when its cost over a look-ahead of `depth` steps is strictly
  // lower. `excluded` is used as scratch and comes back as it was given.
  std::optional<StripExtension> extend_strip(const StripTail& tail, std::uint64_t depth,
                                             std::vector<std::uint32_t>& excluded) const;

  // Weaves every triangle onto `strip` (the section starting at `base`).
  void weave(std::vector<std::uint16_t>& strip, std::size_t base, std::uint64_t seed_count, std::uint64_t depth);

  const WeaveStats& stats() const { return stats_; }

 private:
  struct Lookahead {
    std::uint64_t triangles = 0;
    std::uint64_t indices = 0;
  };

  std::span<const std::uint32_t> with_edge(std::uint16_t from, std::uint16_t to) const;
  std::optional<std::uint32_t> lowest_degree(std::span<const std::uint32_t> list,
                                             const std::vector<std::uint32_t>& excluded) const;
  Lookahead look_ahead(StripTail tail, std::uint64_t steps, std::vector<std::uint32_t>& excluded) const;
  void take(std::uint32_t triangle);
  std::uint32_t choose_seed(const StripTail& tail, std::uint64_t seed_count, StripTriangle& rotated, std::uint32_t& rotation);

  std::span<const StripTriangle> triangles_;
  // Directed edges sorted by first corner, second corner, triangle: per edge its second corner
  // and triangle, and per first corner where its edges begin (65,537 offsets).
  std::vector<std::uint16_t> edge_to_;
  std::vector<std::uint32_t> edge_triangles_;
  std::vector<std::uint32_t> from_begin_;
  std::vector<std::uint32_t> neighbour_begin_;  // T + 1 offsets into neighbours_
  std::vector<std::uint32_t> neighbours_;
  std::vector<std::uint16_t> degree_;
  std::array<std::vector<std::uint32_t>, 4> buckets_;
  std::vector<std::uint8_t> used_;
  std::uint64_t remaining_ = 0;
  std::uint32_t scan_ = 0;
  WeaveStats stats_;
};

// The developer variables as one call reads them: WEBESAAT and WEBETIEFE as decimal digits with
// an optional "+" within 64 bits (anything else, such as a lone sign or a minus, gives the
// default; "0" is a value), WEBEPROBE set to any valid text (also empty).
struct WeaveSettings {
  std::uint64_t seeds = 128;
  std::uint64_t depth = 24;
  bool probe = false;

  friend bool operator==(const WeaveSettings&, const WeaveSettings&) = default;
};
WeaveSettings read_weave_settings(const EnvLookup& env);

// Appends the section's strip to `strip`; `base` is the strip's length at the call.
void weave_triangle_strips(std::span<const StripTriangle> triangles, std::vector<std::uint16_t>& strip,
                           std::size_t base, const EnvLookup& env,
                           const std::function<void(std::string_view)>& diagnostics);

}  // namespace bs
