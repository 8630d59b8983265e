/*
 * Builds one strip greedily. weave() lengthens the strip through extend_strip until neither a
 * plain step nor a turn is possible, then lets choose_seed pick a restart and joins it on. Each
 * triangle put on the strip goes through take(), which marks it used and lowers its neighbours'
 * degrees, so later choices favour triangles that are about to become isolated. Look-ahead runs
 * the same step logic on a StripTail and a list of excluded triangles, leaving the real strip
 * untouched. The edge map, neighbours and starting degrees are fixed up in the constructor, and
 * all of this has to exist before the first lookup.
 */
#include "samkopf/strip_weaving.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "text/decimal.h"
#include "text/utf8.h"

namespace bs {

namespace {

constexpr std::uint64_t kDefaultSeeds = 128;
constexpr std::uint64_t kDefaultDepth = 24;
constexpr std::uint64_t kSeedLookahead = 40;  // steps tried behind every seed rotation, whatever WEBETIEFE says
constexpr std::size_t kProbeAbove = 1000;     // WEBEPROBE reports only sections larger than this

// Keeps the direction of the edge: 1 to 2 gives 0x00010002 and 2 to 1 gives 0x00020001. With the
// first corner in the high half, sorting groups edges by the vertex they leave.
std::uint32_t edge_key(std::uint16_t from, std::uint16_t to) { return (std::uint32_t{from} << 16) | to; }

// The triangle's first corner that is neither p nor q, or its corner 0 when there is none.
std::uint16_t third_corner(const StripTriangle& triangle, std::uint16_t p, std::uint16_t q) {
  for (const std::uint16_t corner : triangle) {
    if (corner != p && corner != q) return corner;
  }
  // Reached only when the triangle repeats a corner: (5, 7, 5) against edge 5-7 gives 5, so the
  // strip window stays degenerate.
  return triangle[0];
}

bool contains(const std::vector<std::uint32_t>& list, std::uint32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

std::uint64_t env_count(const EnvLookup& env, std::string_view name, std::uint64_t fallback) {
  if (!env) return fallback;
  const std::optional<std::string> value = env(name);
  if (!value || !is_valid_utf8(*value)) return fallback;
  return parse_decimal_u64(*value).value_or(fallback);
}

// Only presence counts, so "0" and an empty text switch the flag on too, while a value that is not
// valid UTF-8 leaves it off.
bool env_flag(const EnvLookup& env, std::string_view name) {
  if (!env) return false;
  const std::optional<std::string> value = env(name);
  return value && is_valid_utf8(*value);
}

// The strip vector seen through the tail's two operations, so that one start routine serves both.
struct StripOnVector {
  std::vector<std::uint16_t>& strip;
  // Length is counted from here, which makes the parity in append_start relative to the section
  // and not to the whole vector.
  std::size_t base;

  std::uint64_t length() const { return strip.size() - base; }
  std::uint16_t last() const { return strip.back(); }
  void push(std::uint16_t index) { strip.push_back(index); }
};

// Holds a reference, so append_start may take its Strip by value and still change the caller's
// tail.
struct StripOnTail {
  StripTail& tail;

  std::uint64_t length() const { return tail.length; }
  std::uint16_t last() const { return tail.last[2]; }
  void push(std::uint16_t index) { tail.push(index); }
};

template <typename Strip>
std::uint32_t append_start(Strip strip, const StripTriangle& triangle) {
  const auto [a, b, c] = triangle;
  const std::uint64_t length = strip.length();
  if (length == 0) {
    strip.push(a);
    strip.push(b);
    strip.push(c);
    return 3;
  }
  // Repeating the old last index and the new first one makes every window across the join
  // degenerate. Behind 0 1 2, starting (5, 6, 7) gives the windows (1, 2, 2), (2, 2, 5), (2, 5, 5)
  // and (5, 5, 7), none of which draws.
  strip.push(strip.last());
  strip.push(a);
  strip.push(a);
  // The new triangle starts at relative position length + 2; an even start draws it as stored.
  if ((length + 3) % 2 == 1) {
    strip.push(b);
    strip.push(c);
  } else {
    // An odd start is drawn with its first two indices swapped, so b and c trade places to keep
    // the winding: 0 1 2 and then (5, 6, 7) becomes 0 1 2 2 5 5 7 6, whose last window (5, 7, 6)
    // is drawn as (7, 5, 6).
    strip.push(c);
    strip.push(b);
  }
  return 5;
}

// A cyclic shift keeps the winding and changes only which edge comes last, and with it where the
// strip can go next.
StripTriangle rotated(const StripTriangle& triangle, std::uint32_t r) {
  return {triangle[r % 3], triangle[(r + 1) % 3], triangle[(r + 2) % 3]};
}

}  // namespace

StripTail StripTail::of(std::span<const std::uint16_t> strip, std::size_t base) {
  StripTail tail;
  tail.length = strip.size() - base;
  const std::size_t n = strip.size();
  // Filled from the end, so a section with fewer than three indices leaves the front slots 0 and
  // indices before base are not read.
  for (std::size_t k = 0; k < 3 && k < tail.length; ++k) tail.last[2 - k] = strip[n - 1 - k];
  return tail;
}

void StripTail::push(std::uint16_t index) {
  last[0] = last[1];
  last[1] = last[2];
  last[2] = index;
  ++length;
}

void strip_index_step(std::vector<std::uint16_t>& strip, std::size_t base, const StripTriangle& triangle) {
  append_start(StripOnVector{strip, base}, triangle);
}

std::uint32_t strip_index_step(StripTail& tail, const StripTriangle& triangle) {
  return append_start(StripOnTail{tail}, triangle);
}

// Keeps only a view of the triangles, so the caller's array must outlive the weaver and stay
// unchanged.
StripWeaver::StripWeaver(std::span<const StripTriangle> triangles) : triangles_(triangles) {
  const auto count = static_cast<std::uint32_t>(triangles.size());

  // The edge map: every directed edge with its triangles in ascending order, grouped by the
  // edge's first corner so that a lookup scans the few edges leaving one vertex.
  std::vector<std::uint64_t> entries;
  entries.reserve(std::size_t{count} * 3);
  for (std::uint32_t t = 0; t < count; ++t) {
    const StripTriangle& c = triangles[t];
    // Packs first corner, second corner and triangle number into bits 48-63, 32-47 and 0-31, so
    // one plain sort yields all three orderings at once. Edge 2 to 1 of triangle 7 is
    // 0x0002000100000007.
    for (std::size_t k = 0; k < 3; ++k) entries.push_back(std::uint64_t{edge_key(c[k], c[(k + 1) % 3])} << 32 | t);
  }
  std::sort(entries.begin(), entries.end());
  edge_to_.reserve(entries.size());
  edge_triangles_.reserve(entries.size());
  from_begin_.assign(std::size_t{1} << 16 | 1, 0);
  for (const std::uint64_t entry : entries) {
    // Counts one slot further on, so that the running sum below turns the counts into start
    // offsets: edges leaving v lie in [from_begin_[v], from_begin_[v + 1]), also for v = 65535.
    ++from_begin_[(entry >> 48) + 1];
    edge_to_.push_back(static_cast<std::uint16_t>(entry >> 32));
    edge_triangles_.push_back(static_cast<std::uint32_t>(entry));
  }
  for (std::size_t v = 1; v < from_begin_.size(); ++v) from_begin_[v] += from_begin_[v - 1];

  // Neighbours across each edge against its reverse, each once, and the degrees and buckets.
  std::vector<std::uint32_t> seen(count, std::numeric_limits<std::uint32_t>::max());
  neighbour_begin_.reserve(std::size_t{count} + 1);
  degree_.resize(count);
  for (std::uint32_t t = 0; t < count; ++t) {
    neighbour_begin_.push_back(static_cast<std::uint32_t>(neighbours_.size()));
    const StripTriangle& c = triangles[t];
    for (std::size_t k = 0; k < 3; ++k) {
      // Neighbours wound alike run their shared edge in opposite directions. (0, 1, 2) and (2, 1,
      // 3) are therefore neighbours, while (0, 1, 2) and (0, 1, 3) are not.
      for (const std::uint32_t other : with_edge(c[(k + 1) % 3], c[k])) {
        if (other == t || seen[other] == t) continue;
        // Stamping with t means the array needs no clearing between triangles; the initial maximum
        // matches no triangle number.
        seen[other] = t;
        neighbours_.push_back(other);
      }
    }
    // Capped at 3 because there are four buckets. An edge shared by many triangles can give more
    // neighbours than that.
    degree_[t] = static_cast<std::uint16_t>(std::min<std::size_t>(neighbours_.size() - neighbour_begin_[t], 3));
    buckets_[degree_[t]].push_back(t);
  }
  neighbour_begin_.push_back(static_cast<std::uint32_t>(neighbours_.size()));
  used_.assign(count, 0);
  remaining_ = count;
}

// Returns used triangles as well, in ascending number; callers filter them. The span is empty when
// no triangle has the edge.
std::span<const std::uint32_t> StripWeaver::with_edge(std::uint16_t from, std::uint16_t to) const {
  std::uint32_t at = from_begin_[from];
  const std::uint32_t end = from_begin_[std::size_t{from} + 1];
  while (at < end && edge_to_[at] != to) ++at;
  std::uint32_t last = at;
  while (last < end && edge_to_[last] == to) ++last;
  return std::span(edge_triangles_).subspan(at, last - at);
}

std::optional<std::uint32_t> StripWeaver::lowest_degree(std::span<const std::uint32_t> list,
                                                        const std::vector<std::uint32_t>& excluded) const {
  std::optional<std::uint32_t> best;
  for (const std::uint32_t t : list) {
    if (used_[t] || contains(excluded, t)) continue;
    // The strict comparison keeps the first of equal degrees, which is the lowest triangle number
    // in a with_edge list.
    if (!best || degree_[t] < degree_[*best]) best = t;
  }
  return best;
}

std::optional<StripExtension> StripWeaver::extend_strip(const StripTail& tail, std::uint64_t depth,
                                                        std::vector<std::uint32_t>& excluded) const {
  if (tail.length < 3) return std::nullopt;
  // The next window starts at length - 2, so its parity is that of the length. After 0 1 2 the
  // length is 3 and the next triangle is drawn (2, 1, x), hence the lookup of edge 2 to 1.
  const bool even = tail.length % 2 == 0;
  const std::uint16_t s0 = tail.last[0];
  const std::uint16_t s1 = tail.last[1];
  const std::uint16_t s2 = tail.last[2];

  std::optional<StripExtension> plain;
  if (const auto t = lowest_degree(even ? with_edge(s1, s2) : with_edge(s2, s1), excluded)) {
    plain = StripExtension{{third_corner(triangles_[*t], s1, s2), 0, 0}, 1, *t};
  }
  // Without look-ahead a plain step always wins, so the turn is not even looked up.
  if (depth == 0 && plain) return plain;
  std::optional<StripExtension> turn;
  if (s0 != s2) {
    if (const auto t = lowest_degree(even ? with_edge(s2, s0) : with_edge(s0, s2), excluded)) {
      // Pushing s2, s0, x makes two degenerate windows and then (s2, s0, x), which starts at
      // position length. That is why the turn's edge lookup uses the same parity test as the plain
      // step.
      turn = StripExtension{{s2, s0, third_corner(triangles_[*t], s0, s2)}, 3, *t};
    }
  }
  if (depth == 0 || !plain || !turn) return plain ? plain : turn;

  const auto cost = [&](const StripExtension& extension) {
    StripTail after = tail;
    for (std::uint32_t k = 0; k < extension.count; ++k) after.push(extension.indices[k]);
    const std::size_t kept = excluded.size();
    // The candidate is not marked in used_ yet, so without this entry the look-ahead could take it
    // a second time.
    excluded.push_back(extension.triangle);
    const Lookahead ahead = look_ahead(after, depth, excluded);
    excluded.resize(kept);
    // Average indices per triangle, the candidate itself included: a turn followed by three plain
    // steps costs (3 + 3) / 4 = 1.5.
    return static_cast<float>(extension.count + ahead.indices) / static_cast<float>(ahead.triangles + 1);
  };
  return cost(*turn) < cost(*plain) ? turn : plain;
}

StripWeaver::Lookahead StripWeaver::look_ahead(StripTail tail, std::uint64_t steps,
                                               std::vector<std::uint32_t>& excluded) const {
  const std::size_t kept = excluded.size();
  Lookahead ahead;
  for (std::uint64_t step = 0; step < steps; ++step) {
    // Depth 0 makes extend_strip return before it weighs costs, so the two methods do not recurse
    // any deeper. Degrees stay as they are during the trial.
    const std::optional<StripExtension> next = extend_strip(tail, 0, excluded);
    if (!next) break;
    for (std::uint32_t k = 0; k < next->count; ++k) tail.push(next->indices[k]);
    excluded.push_back(next->triangle);
    ++ahead.triangles;
    ahead.indices += next->count;
  }
  excluded.resize(kept);
  return ahead;
}

void StripWeaver::take(std::uint32_t triangle) {
  used_[triangle] = 1;
  --remaining_;
  for (std::uint32_t k = neighbour_begin_[triangle]; k < neighbour_begin_[triangle + 1]; ++k) {
    const std::uint32_t other = neighbours_[k];
    // Stopping at 0 keeps the unsigned degree from wrapping when a capped triangle loses more than
    // three neighbours.
    if (used_[other] || degree_[other] == 0) continue;
    --degree_[other];
    // The entry in the higher bucket stays behind as a stale one; choose_seed drops it when it
    // meets it.
    buckets_[degree_[other]].push_back(other);
  }
}

std::uint32_t StripWeaver::choose_seed(const StripTail& tail, std::uint64_t seed_count, StripTriangle& chosen,
                                       std::uint32_t& rotation) {
  const auto count = static_cast<std::uint32_t>(triangles_.size());
  // A huge WEBESAAT never holds more candidates than there are triangles.
  const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(seed_count, count));
  std::vector<std::uint32_t> candidates;
  candidates.reserve(room);
  std::vector<std::pair<std::uint32_t, std::uint8_t>> taken;
  for (std::uint8_t degree = 0; degree < 4; ++degree) {
    std::vector<std::uint32_t>& bucket = buckets_[degree];
    while (candidates.size() < seed_count && !bucket.empty()) {
      const std::uint32_t t = bucket.back();
      bucket.pop_back();
      // Stale entries are discarded for good here. A valid one is popped and noted in taken, so it
      // can go back after the collection.
      if (used_[t] || degree_[t] != degree) continue;
      candidates.push_back(t);
      taken.emplace_back(t, degree);
    }
  }
  // The order changes: popping 9, 8, 7 and pushing them back in that order leaves 7 on top for the
  // next start.
  for (const auto& [t, degree] : taken) buckets_[degree].push_back(t);
  if (candidates.empty()) {
    for (std::uint32_t t = scan_; t < count && candidates.size() < seed_count; ++t) {
      if (!used_[t]) candidates.push_back(t);
    }
  }

  // With a seed count of 0 there are no candidates and this default stands: the lowest unused
  // triangle in stored order. weave() must have moved scan_ onto an unused triangle first.
  std::uint32_t best_triangle = scan_;
  chosen = triangles_[scan_];
  rotation = 0;
  float best = -std::numeric_limits<float>::infinity();
  std::vector<std::uint32_t> excluded;
  for (const std::uint32_t t : candidates) {
    // Marked only for the trial, so the look-ahead cannot run back into its own seed; the real
    // marking is left to take().
    used_[t] = 1;
    for (std::uint32_t r = 0; r < 3; ++r) {
      const StripTriangle turned = rotated(triangles_[t], r);
      StripTail trial = tail;
      const std::uint32_t start = strip_index_step(trial, turned);
      const Lookahead ahead = look_ahead(trial, kSeedLookahead, excluded);
      const float score = -static_cast<float>(start + ahead.indices) / static_cast<float>(ahead.triangles + 1);
      // Ties keep the earlier candidate and the lower rotation. For (0, 1, 2) and (2, 1, 3), seed
      // (2, 1, 3) scores -3 in rotations 0 and 1, but rotation 2, (3, 2, 1), reaches the other
      // with one index: -(3 + 1) / 2 = -2 wins.
      if (score > best) {
        best = score;
        best_triangle = t;
        chosen = turned;
        rotation = r;
      }
    }
    used_[t] = 0;
  }
  return best_triangle;
}

void StripWeaver::weave(std::vector<std::uint16_t>& strip, std::size_t base, std::uint64_t seed_count,
                        std::uint64_t depth) {
  std::vector<std::uint32_t> excluded;
  while (remaining_ > 0) {
    // The list stays empty for real steps, since used_ already rules out the woven triangles.
    while (const std::optional<StripExtension> next = extend_strip(StripTail::of(strip, base), depth, excluded)) {
      if (next->count > 1) ++stats_.turns;
      strip.insert(strip.end(), next->indices.begin(), next->indices.begin() + next->count);
      take(next->triangle);
    }
    // With nothing left, scan_ would run to the end and choose_seed would read past the triangles.
    if (remaining_ == 0) break;
    while (scan_ < triangles_.size() && used_[scan_]) ++scan_;
    StripTriangle seed{};
    std::uint32_t rotation = 0;
    const std::uint32_t t = choose_seed(StripTail::of(strip, base), seed_count, seed, rotation);
    strip_index_step(strip, base, seed);
    ++stats_.starts;
    ++stats_.rotations[rotation];
    // Lowers remaining_, so each restart makes progress and the outer loop ends.
    take(t);
  }
}

WeaveSettings read_weave_settings(const EnvLookup& env) {
  return {env_count(env, "WEBESAAT", kDefaultSeeds), env_count(env, "WEBETIEFE", kDefaultDepth), env_flag(env, "WEBEPROBE")};
}

void weave_triangle_strips(std::span<const StripTriangle> triangles, std::vector<std::uint16_t>& strip,
                           std::size_t base, const EnvLookup& env,
                           const std::function<void(std::string_view)>& diagnostics) {
  const WeaveSettings settings = read_weave_settings(env);
  const std::size_t before = strip.size();

  StripWeaver weaver(triangles);
  weaver.weave(strip, base, settings.seeds, settings.depth);

  if (settings.probe && diagnostics && triangles.size() > kProbeAbove) {
    const WeaveStats& stats = weaver.stats();
    const std::size_t appended = strip.size() - before;
    const float per_triangle = static_cast<float>(appended) / static_cast<float>(triangles.size());
    // Every start and every turn opens a new straight run: 1001 triangles with 3 starts and 7
    // turns average 100.1.
    const float run = static_cast<float>(triangles.size()) / static_cast<float>(std::max<std::uint64_t>(1, stats.starts + stats.turns));
    diagnostics(fmt::format("  weben: {} Dreiecke -> {} Indizes ({:.3f}/Dreieck), {} Ansaetze (je 4 Aufschlag), {} "
                            "Abbieger (je 2), Streifen im Mittel {:.1f} Dreiecke, Drehung {}",
                            triangles.size(), appended, per_triangle, stats.starts, stats.turns, run, stats.rotations));
  }
}

}  // namespace bs
