/*
 * Rebinds the skin points of both hands to weights computed from their distance to the bone
 * segments of the hand. For each side bind_hands_field measures the hand, looks for separate
 * finger tubes in the mesh and puts both into a HandField. Every point past the start of the wrist
 * then goes through field_entries, which proposes up to four bones, and blended_list, which mixes
 * them with the point's present binding in whole-number weights. The step relies on the model's
 * bones, positions and binding being in place and does nothing but echo report lines unless
 * hands_adjusted is set.
 */
#include "dasam/hand_field.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "dasam/arms_hands.h"
#include "dasam/finger_clusters.h"
#include "dasam/fit_env.h"

namespace bs {

namespace {

// As tau this puts every point far before the fade, so the clamp yields 0 and no finger weight is
// reduced.
constexpr float kNoThreshold = 3.4028235e38f;

// Smoothstep with flat ends: 0.25 gives 0.156, 0.5 gives 0.5. Callers clamp w to 0..1 first, as
// the cubic leaves that range outside it.
float smooth(float w) { return w * w * (3.0f - 2.0f * w); }

struct Projection {
  float distance = 0;
  float t = 0;
  float length = 0;
};

// The distance is to the nearest point of the segment, while t stays unclamped so callers can tell
// how far p lies before or beyond it. For a = (0,0,0), b = (10,0,0), p = (13,4,0): t = 1.3,
// distance 5, length 10. The floor on l2 keeps a segment of no length from dividing by zero.
Projection project(Vec3 p, Vec3 a, Vec3 b) {
  const Vec3 ab = b - a;
  const float l2 = std::max(dot(ab, ab), 1e-9f);
  const float t = dot(p - a, ab) / l2;
  return {length(p - (a + ab * std::clamp(t, 0.0f, 1.0f))), t, std::sqrt(l2)};
}

struct FieldEntry {
  std::uint8_t bone = 0;
  float weight = 0;
};

// One side's hand as the field sees it.
struct HandField {
  HandModel hand;
  float s = 1.0f;
  float palm = 1.0f;
  float w0 = 0;
  float ramp = 1.0f;
  float blend = 0.5f;
  float tau = kNoThreshold;
  // Not owned: the map must outlive the field.
  const PositionMap* finger_of_position = nullptr;  // empty when the hand has no fingers of its own

  // Segment 0 is the palm and 2j+1, 2j+2 are the base and second bone of finger j. The code that
  // addresses them by these fixed indices depends on this check.
  bool full() const { return hand.segments.size() == kHandSegments; }
};

// Largest weight first, equal weights by bone ascending.
template <typename Entry, typename Weight>
void sort_weight_first(std::vector<Entry>& entries, Weight weight) {
  std::stable_sort(entries.begin(), entries.end(), [&](const Entry& l, const Entry& r) {
    if (weight(l) != weight(r)) return weight(l) > weight(r);
    return l.bone < r.bone;
  });
}

// The field's four strongest bones at p.
std::vector<FieldEntry> field_entries(const HandField& field, Vec3 p) {
  const std::vector<FingerSegment>& segments = field.hand.segments;
  std::vector<FieldEntry> entries;
  std::vector<float> overrun;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const Projection on = project(p, segments[i].start, segments[i].end);
    float d = on.distance;
    // A point behind a finger's base counts as farther away than it is, which holds the base bones
    // back from the palm. With t = -0.2 and length 5 the distance grows by 1.5.
    if (i % 2 == 1 && on.t < 0.0f) d = d + 1.5f * (-on.t) * on.length;
    if (i == 0 && field.full()) {
      // Widens the palm from one line to a fan reaching the bases of the other three fingers.
      for (const std::size_t k : {3, 5, 7}) d = std::min(d, project(p, field.hand.hand, segments[k].start).distance);
    }
    // The 0.6 keeps the weight finite on the bone itself. Doubling near divides the weight by 16.
    const float near = d + 0.6f;
    entries.push_back({segments[i].bone, 1.0f / (near * near * near * near)});
    overrun.push_back((on.t - 1.0f) * on.length);
  }
  if (field.full()) {
    // Across the joint the stronger of the two weights is shared out by position instead of both
    // being kept. The share passes over from r before the end of the base bone to r beyond it: for
    // a base of length 5, r is 1, and a point level with the joint gives each bone half.
    for (std::size_t j = 0; j < 4; ++j) {
      const FingerSegment& base = segments[2 * j + 1];
      const float r = std::max(0.2f * length(base.end - base.start), 0.3f);
      const float sigma = smooth(std::clamp((overrun[2 * j + 1] + r) / (2.0f * r), 0.0f, 1.0f));
      const float m = std::max(entries[2 * j + 1].weight, entries[2 * j + 2].weight);
      entries[2 * j + 1].weight = m * (1.0f - sigma);
      entries[2 * j + 2].weight = m * sigma;
    }
  }
  // Found by exact position, so p has to come from the same positions the clusters were built
  // from. For finger 2, entries 5 and 6 stay and the other fingers fade to nothing between tau and
  // tau + blend; the palm entry is untouched.
  const auto finger = field.finger_of_position->find(PositionKey::of(p));
  if (finger != field.finger_of_position->end() && entries.size() >= 2) {
    const std::size_t f = finger->second;
    const float keep = 1.0f - smooth(std::clamp((field.s * p.x - field.tau) / field.blend, 0.0f, 1.0f));
    for (std::size_t i = 1; i < entries.size(); ++i) {
      if (i != 2 * f + 1 && i != 2 * f + 2) entries[i].weight = entries[i].weight * keep;
    }
  }
  // Must come last, since the index no longer tells the segment after sorting.
  sort_weight_first(entries, [](const FieldEntry& e) { return e.weight; });
  if (entries.size() > 4) entries.resize(4);
  return entries;
}

// The point's list blended with the field by sigma and quantised back to its old total; nothing
// when the total is 0 or nothing is left.
InfluenceList blended_list(const InfluenceList& current, const std::vector<FieldEntry>& field, float sigma) {
  std::uint32_t total_weight = influence_total(current);
  if (total_weight == 0) return {};
  float field_sum = 0;
  for (const FieldEntry& e : field) field_sum += e.weight;
  field_sum = std::max(field_sum, 1e-12f);
  const float old_total = static_cast<float>(total_weight);
  OrderedWeights table;
  // Both sides are brought to a sum of 1 before mixing, and a bone present in both gets one summed
  // share.
  for (const Influence& e : current) table[e.bone] += (1.0f - sigma) * static_cast<float>(e.weight) / old_total;
  for (const FieldEntry& e : field) table[e.bone] += sigma * e.weight / field_sum;
  WeightShares kept = weights_above_small(std::move(table));
  sort_weight_first(kept, [](const WeightShare& e) { return e.share; });
  // Cut before summing, so the four remaining bones share the whole old total.
  if (kept.size() > 4) kept.resize(4);
  float sum = 0;
  for (const WeightShare& e : kept) sum += e.share;
  sum = std::max(sum, 1e-12f);

  std::vector<RemainderRecord> parts = weight_floor_and_remainder(kept, total_weight, sum);
  std::uint64_t floors = 0;
  for (const RemainderRecord& part : parts) floors += part.floor_part;
  // Largest remainder first: with total 255 and shares 0.75 and 0.25 the floors 191 and 63 leave 1
  // missing, which goes to the second bone for 191 and 64.
  std::stable_sort(parts.begin(), parts.end(), [](const RemainderRecord& l, const RemainderRecord& r) {
    if (l.remainder != r.remainder) return l.remainder > r.remainder;
    return l.bone < r.bone;
  });
  // The comparison avoids an unsigned wrap should the floors exceed the total.
  std::uint64_t missing = floors < total_weight ? total_weight - floors : 0;
  for (RemainderRecord& part : parts) {
    if (missing == 0) break;
    ++part.floor_part;
    --missing;
  }
  std::vector<std::pair<std::uint32_t, std::uint8_t>> counts;
  for (const RemainderRecord& part : parts) counts.emplace_back(part.floor_part, part.bone);
  InfluenceList list = influences_from_u32_weights(counts);
  sort_canonical(list);
  return list;
}

// Goes through the whole report, including lines of earlier steps. The blank in the search words
// keeps out longer words such as "Handschuh".
void echo_hand_lines(const FitContext& context) {
  if (!fit_var_flag(context.inputs.env, FitVar::handzeig)) return;
  for (const std::string& line : context.model.report) {
    if (line.find("Hand ") != std::string::npos || line.find("Arm ") != std::string::npos) context.diagnostic(line);
  }
}

}  // namespace

FitStepResult bind_hands_field(FitContext& context) {
  FitModel& model = context.model;
  // One flag serves the whole model: once set, each side with a hand model is processed.
  if (!model.hands_adjusted) {
    echo_hand_lines(context);
    return {};
  }
  const PositionMap no_fingers;
  std::uint64_t rebound = 0;
  for (const std::string_view side : {std::string_view("L"), std::string_view("R")}) {
    auto hand = find_hand_model(model.bones, model.bone_positions, side);
    if (!hand) continue;
    HandField field;
    field.s = hand->hand.x >= 0.0f ? 1.0f : -1.0f;
    // The lower bound of 1 keeps ramp above zero. With the hand at x 70 and the knuckles at 80,
    // palm is 10, the field starts at 66, is complete at 78, and blend is 1.5.
    field.palm = std::max(std::abs(hand->knuckle_centre.x - hand->hand.x), 1.0f);
    field.w0 = std::abs(hand->hand.x) - 0.4f * field.palm;
    field.ramp = 1.2f * field.palm;
    field.blend = std::max(0.15f * field.palm, 0.5f);
    std::vector<Vec3> positions;
    positions.reserve(model.points.size());
    for (const SkinVertex& p : model.points) positions.push_back(position_of(p));
    // Has to run before the hand is moved into the field, because it reads the segments.
    const auto clusters = assign_finger_clusters(positions, model.triangles, hand->segments, field.s, field.palm,
                                                 std::abs(hand->knuckle_centre.x));
    field.hand = std::move(*hand);
    field.finger_of_position = &no_fingers;
    if (field.full() && clusters && !clusters->finger_of_position.empty()) {
      field.tau = clusters->threshold;
      field.finger_of_position = &clusters->finger_of_position;
      context.push_report(fmt::format("  Hand {}: {} Finger des Netzes ab x {:.1f}, jeder an einem Finger des Skeletts ({})",
                                      side, clusters->fingers.size(), clusters->threshold,
                                      fmt::join(clusters->lines, "; ")));
    } else {
      if (clusters) field.tau = clusters->threshold;
      context.push_report(
          fmt::format("  Hand {}: zerfaellt jenseits der Fingerwurzeln nicht in Finger -- nur das Feld", side));
    }

    for (std::size_t i = 0; i < model.points.size() && i < model.binding.size(); ++i) {
      const Vec3 p = positions[i];
      const float h = field.s * p.x;
      if (h <= field.w0 || model.binding[i].empty()) continue;
      if (i < model.eyeball_marks.size() && model.eyeball_marks[i] != 0) continue;
      const float sigma = smooth(std::clamp((h - field.w0) / field.ramp, 0.0f, 1.0f));
      if (sigma <= 0.001f) continue;
      InfluenceList list = blended_list(model.binding[i], field_entries(field, p), sigma);
      if (list.empty() || list == model.binding[i]) continue;
      // Neither saved copy may keep the old hand weights: one is emptied, the other takes the new
      // list, copied before the move below.
      if (i < model.binding_after_24.size()) model.binding_after_24[i].clear();
      if (i < model.binding_before_26.size()) model.binding_before_26[i] = list;
      model.binding[i] = std::move(list);
      ++rebound;
    }
  }
  if (rebound != 0) {
    context.push_report(fmt::format(
        "  Hand am Skelett gebunden: {} Punkte (stetiges Feld ueber Handteller und Fingerglieder, ueber das "
        "Handgelenk eingeblendet)",
        rebound));
  }
  echo_hand_lines(context);
  return {};
}

}  // namespace bs
