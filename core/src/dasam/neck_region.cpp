/*
 * Rebinds the points of the neck region from the donor's own bone slots and then frees the chin of
 * neck and trunk weight. The first entry point builds boxes and votes per donor bone, maps donor
 * bones to target bones in three passes, where the later ones see just what is still open, and
 * gives up when too much of the region's donor weight has no target. Only a take-over leaves
 * model.neck_region_mapping set, and the second entry point uses it up, so the two have to run in
 * this order on the same model. Donor and target bone numbers are both bytes, so keep apart which
 * side a number belongs to.
 */
#include "dasam/neck_region.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "dasam/point_marks.h"
#include "geometrie/box3.h"

namespace bs {

namespace {

constexpr double kClearVote = 0.55;        // the best bone's least share of the votes
constexpr float kNearBone = 10.0f;         // bones closer than this to a box count as near it
constexpr float kMirrorSlack = 1.5f;       // mirrored boxes agree within this on every bound
constexpr double kLargestUnmapped = 0.03;  // share of the region's donor weight left unmapped
// Floor for the divisor of the percentages in vote_text, so that a total of 0 prints 0 % and does
// not divide by zero.
constexpr double kSmallestVoteTotal = 0.000000001;
// Least share of a point's donor weight on bones mapped onto the jaw before chin_follows_jaw
// touches the point: 95 of 100 is enough, 94 is not.
constexpr double kJawShare = 0.95;
constexpr std::uint8_t kBoxWeight = 128;  // a donor bone's box holds its points weighted this much
constexpr std::size_t kShownVotes = 3;

using DonorMap = std::map<std::uint8_t, std::uint8_t>;
using Votes = std::map<std::uint8_t, double>;

// Cubic ramp from 0 to 1 that is flat at both ends, so the region weight has no kink where a ramp
// starts or stops. For example u = 0.5 gives 0.25 * 2 = 0.5 and u = 1/3 gives 7/27, about 0.26.
float smooth(float u) {
  const float k = std::clamp(u, 0.0f, 1.0f);
  return k * k * (3.0f - 2.0f * k);
}

Vec3 as_vec(const std::array<float, 3>& p) { return {p[0], p[1], p[2]}; }

// The first bone of that name wins. The search stops at 256 bones because the number has to fit
// the byte that is returned.
std::optional<std::uint8_t> bone_named(const FitModel& model, std::string_view name) {
  for (std::size_t b = 0; b < model.bones.size() && b < 256; ++b) {
    if (model.bones[b].name == name) return static_cast<std::uint8_t>(b);
  }
  return std::nullopt;
}

std::string bone_name_or_unknown(const FitModel& model, std::uint8_t bone) {
  return bone < model.bones.size() ? model.bones[bone].name : std::string("?");
}

// Counts the bones that have both an entry and a position, at most 256, so a loop up to it may
// index both lists and cast the index to a byte.
std::size_t bone_count(const FitModel& model) { return std::min<std::size_t>({model.bones.size(), model.bone_positions.size(), 256}); }

bool box_holds(const Box3& box, Vec3 p) {
  return box.min.x <= p.x && p.x <= box.max.x && box.min.y <= p.y && p.y <= box.max.y && box.min.z <= p.z &&
         p.z <= box.max.z;
}

// The one target bone whose world position the box holds, if exactly one.
std::optional<std::uint8_t> only_bone_in(const FitModel& model, const Box3& box) {
  std::optional<std::uint8_t> found;
  for (std::size_t b = 0; b < bone_count(model); ++b) {
    if (!box_holds(box, as_vec(model.bone_positions[b]))) continue;
    // A second hit makes the box ambiguous, and the caller gets the same answer as for a box
    // without any bone.
    if (found) return std::nullopt;
    found = static_cast<std::uint8_t>(b);
  }
  return found;
}

float distance_to_box(const Box3& box, Vec3 p) {
  // Per axis the distance by which p lies outside the box, 0 between the bounds. With x -1..1 a
  // point at x 5 is 4 over, and a point inside the box has distance 0.
  const Vec3 over{std::max({box.min.x - p.x, 0.0f, p.x - box.max.x}), std::max({box.min.y - p.y, 0.0f, p.y - box.max.y}),
                  std::max({box.min.z - p.z, 0.0f, p.z - box.max.z})};
  return length(over);
}

// The smaller bone among the largest votes (a map iterates by ascending bone).
std::pair<std::uint8_t, double> best_vote(const Votes& votes) {
  // The start value lies below a vote of 0, so a bone without votes can still be the best. An
  // empty table would give bone 0 with -1, which is why both callers make sure that theirs has
  // entries.
  std::pair<std::uint8_t, double> best{0, -1.0};
  for (const auto& [bone, vote] : votes) {
    if (vote > best.second) best = {bone, vote};
  }
  return best;
}

double vote_total(const Votes& votes) {
  double total = 0.0;
  for (const auto& [bone, vote] : votes) total += vote;
  return total;
}

// The three bones with the most votes, as "name 40 %".
std::string vote_text(const FitModel& model, const Votes& votes) {
  // The stable sort keeps bones with equal votes in ascending order, so the same votes give the
  // same text.
  std::vector<std::pair<std::uint8_t, double>> sorted(votes.begin(), votes.end());
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
  const double total = std::max(vote_total(votes), kSmallestVoteTotal);
  std::vector<std::string> items;
  for (std::size_t k = 0; k < sorted.size() && k < kShownVotes; ++k) {
    items.push_back(fmt::format("{} {:.0f} %", bone_name_or_unknown(model, sorted[k].first), 100.0 * sorted[k].second / total));
  }
  return fmt::format("{}", fmt::join(items, ", "));
}

// The name with its side turned (" L " <-> " R "); nothing for a name without a side.
std::optional<std::string> mirrored_name(std::string name) {
  // The spaces belong to the pattern: "B L Clavicle" becomes "B R Clavicle", while "B Neck" and
  // "BF Jaw" have no side. In a name with both patterns only " L " is replaced.
  std::string_view from = " L ";
  std::string_view to = " R ";
  if (name.find(from) == std::string::npos) {
    if (name.find(to) == std::string::npos) return std::nullopt;
    std::swap(from, to);
  }
  for (std::size_t at = name.find(from); at != std::string::npos; at = name.find(from, at + to.size())) {
    name.replace(at, from.size(), to);
  }
  return name;
}

// The mirror plane is x = 0, so the least x of one box is held against the negated largest x of
// the other, while y and z must agree directly. Boxes with x -4..-3 and x 3..4 match, since both
// sums are 0.
bool mirror_boxes(const Box3& a, const Box3& b) {
  return std::fabs(a.min.x + b.max.x) < kMirrorSlack && std::fabs(a.max.x + b.min.x) < kMirrorSlack &&
         std::fabs(a.min.y - b.min.y) < kMirrorSlack && std::fabs(a.max.y - b.max.y) < kMirrorSlack &&
         std::fabs(a.min.z - b.min.z) < kMirrorSlack && std::fabs(a.max.z - b.max.z) < kMirrorSlack;
}

// The tables of step 29.
struct NeckRegion {
  std::map<std::uint8_t, Box3> boxes;  // per donor bone over its points weighted 128 or more
  std::map<std::uint8_t, Votes> votes;  // per donor bone of the region set
  std::vector<std::uint8_t> region_set;  // ascending
  // After the first pass a donor bone of the region set is either a key here or listed in
  // unmapped, and the later passes keep it so.
  DonorMap mapping;
  std::vector<std::uint8_t> unmapped;  // ascending
  // Filled only for donor bones that got as far as the vote check of the first pass; refusal_line
  // prints "?" for a bone without a text.
  std::map<std::uint8_t, std::string> vote_texts;
};

const Box3* box_of(const NeckRegion& region, std::uint8_t bone) {
  const auto found = region.boxes.find(bone);
  return found == region.boxes.end() ? nullptr : &found->second;
}

// An empty table counts as missing, so a result that is not null has at least one entry.
const Votes* votes_of(const NeckRegion& region, std::uint8_t bone) {
  const auto found = region.votes.find(bone);
  return found == region.votes.end() || found->second.empty() ? nullptr : &found->second;
}

// Whether a point takes part in the region: bound, no eyeball.
bool listed_point(const FitModel& model, std::size_t i) {
  return i < model.binding.size() && !model.binding[i].empty() && !is_eyeball_point(model, i);
}

// Uses the points without the listed_point filter and without the region weight, so a box spans
// everything its donor bone strongly holds. A bone that stays below 128 everywhere gets no box;
// then only its overall votes can map it, since the second and third pass both need a box.
void build_boxes(const FitModel& model, NeckRegion& region) {
  for (const SkinVertex& point : model.points) {
    for (std::size_t slot = 0; slot < 4; ++slot) {
      if (point.weights[slot] >= kBoxWeight) region.boxes[point.bones[slot]].widen(position_of(point));
    }
  }
}

// Whether some donor bone's box holds exactly one target bone, and that bone is "B Neck".
bool neck_in_some_box(const FitModel& model, const NeckRegion& region) {
  return std::any_of(region.boxes.begin(), region.boxes.end(), [&](const auto& entry) {
    const auto only = only_bone_in(model, entry.second);
    return only && model.bones[*only].name == "B Neck";
  });
}

// Two loops, because the region set has to be complete before votes are counted. The set comes
// from points inside the region that do not weigh on goggle bones. The votes come from all listed
// points that weigh a bone of the set, also outside the region, so a donor bone is judged by its
// whole reach.
void collect_region_and_votes(const FitModel& model, NeckRegion& region) {
  const BoneFlags goggles = goggle_bone_flags(model.bones);
  const Vec3 centre = as_vec(model.mouth_centre);
  std::array<bool, 256> in_set{};
  for (std::size_t i = 0; i < model.points.size(); ++i) {
    if (!listed_point(model, i) || weighs_on(model.binding[i], goggles)) continue;
    const SkinVertex& point = model.points[i];
    if (!(head_region_falloff(centre, position_of(point)) > 0.0f)) continue;
    for (std::size_t slot = 0; slot < 4; ++slot) {
      if (point.weights[slot] != 0) in_set[point.bones[slot]] = true;
    }
  }
  for (std::size_t d = 0; d < in_set.size(); ++d) {
    if (in_set[d]) region.region_set.push_back(static_cast<std::uint8_t>(d));
  }
  for (std::size_t i = 0; i < model.points.size(); ++i) {
    if (!listed_point(model, i)) continue;
    const std::uint32_t total = influence_total(model.binding[i]);
    // The total is the divisor of the votes below.
    if (total == 0) continue;
    const SkinVertex& point = model.points[i];
    for (std::size_t slot = 0; slot < 4; ++slot) {
      if (point.weights[slot] == 0 || !in_set[point.bones[slot]]) continue;
      Votes& votes = region.votes[point.bones[slot]];
      for (const Influence& entry : model.binding[i]) {
        // A point splits its donor weight among its inherited bones by their shares: donor weight
        // 100 on a point bound 55 to the head and 45 to the spine gives 55 and 45 votes.
        votes[entry.bone] += static_cast<double>(point.weights[slot]) * static_cast<double>(entry.weight) /
                             static_cast<double>(total);
      }
    }
  }
}

// First pass: the one bone in the box, else the clear winner of all votes.
void map_by_box_and_votes(const FitModel& model, NeckRegion& region) {
  for (const std::uint8_t d : region.region_set) {
    // The box goes before the votes. Where it holds "B Neck" alone, the donor bone is mapped to it
    // even if the inherited binding puts all its points on the spine.
    if (const Box3* box = box_of(region, d)) {
      if (const auto only = only_bone_in(model, *box)) {
        region.mapping[d] = *only;
        continue;
      }
    }
    const Votes* votes = votes_of(region, d);
    if (!votes) {
      region.unmapped.push_back(d);
      continue;
    }
    region.vote_texts[d] = vote_text(model, *votes);
    const auto [best, vote] = best_vote(*votes);
    const double total = vote_total(*votes);
    // The needed share is above one half, so at most one bone can reach it and a tie leaves the
    // donor bone unmapped.
    if (total > 0.0 && vote / total >= kClearVote) {
      region.mapping[d] = best;
    } else {
      region.unmapped.push_back(d);
    }
  }
}

// Second pass: the clear winner among the bones near the box.
void map_by_near_votes(const FitModel& model, NeckRegion& region) {
  std::vector<std::uint8_t> left;
  for (const std::uint8_t d : region.unmapped) {
    const Votes* votes = votes_of(region, d);
    const Box3* box = box_of(region, d);
    bool mapped = false;
    if (votes && box) {
      Votes near;
      for (std::size_t b = 0; b < bone_count(model); ++b) {
        // The distance is taken from the box and not from its middle, and a bone at exactly 10 is
        // already too far.
        if (!(distance_to_box(*box, as_vec(model.bone_positions[b])) < kNearBone)) continue;
        const auto vote = votes->find(static_cast<std::uint8_t>(b));
        // A near bone without votes enters with 0. It does not change the sum, but when no near
        // bone has votes the sum stays 0 and the check below leaves the donor bone unmapped.
        near[static_cast<std::uint8_t>(b)] = vote == votes->end() ? 0.0 : vote->second;
      }
      if (!near.empty()) {
        const double sum = vote_total(near);
        const auto [best, vote] = best_vote(near);
        // The share is now taken of the near votes alone, which can settle what the first pass
        // could not: with votes 50, 30 and 20, where the bone with 20 is far away, 50 of 80 is
        // 0.625 and wins.
        if (sum > 0.0 && vote / sum >= kClearVote) {
          region.mapping[d] = best;
          mapped = true;
        }
      }
    }
    if (!mapped) left.push_back(d);
  }
  region.unmapped = std::move(left);
}

// Third pass: the other side's bone of a mapped donor bone whose box mirrors this one's.
void map_by_mirror(const FitModel& model, NeckRegion& region) {
  std::vector<std::uint8_t> left;
  for (const std::uint8_t d : region.unmapped) {
    const Box3* box = box_of(region, d);
    bool mapped = false;
    if (box) {
      // Walks the mapping by ascending donor bone and takes the first mirrored box that leads to
      // an existing target bone. Bones mapped earlier in this pass are in the mapping too and can
      // serve as the other side.
      for (const auto& [d2, t2] : region.mapping) {
        const Box3* other = box_of(region, d2);
        if (!other || !mirror_boxes(*box, *other)) continue;
        const auto name = mirrored_name(t2 < model.bones.size() ? model.bones[t2].name : std::string());
        if (!name) continue;
        if (const auto bone = bone_named(model, *name)) {
          // This writes into the map that the loop walks. A std::map keeps its iterators valid on
          // insertion, and the break makes sure that the new entry is not visited for the same
          // donor bone.
          region.mapping[d] = *bone;
          mapped = true;
          break;
        }
      }
    }
    if (!mapped) left.push_back(d);
  }
  region.unmapped = std::move(left);
}

struct DonorWeight {
  std::uint64_t total = 0;
  std::uint64_t unmapped = 0;
};

// Sums the raw slot weights of the points with a region weight above 0. The weights are not scaled
// by the falloff, so a point at the faint edge counts as much as one in the core.
DonorWeight region_donor_weight(const FitModel& model, const NeckRegion& region) {
  const Vec3 centre = as_vec(model.mouth_centre);
  DonorWeight weight;
  for (std::size_t i = 0; i < model.points.size(); ++i) {
    if (!listed_point(model, i)) continue;
    const SkinVertex& point = model.points[i];
    if (!(head_region_falloff(centre, position_of(point)) > 0.0f)) continue;
    for (std::size_t slot = 0; slot < 4; ++slot) {
      weight.total += point.weights[slot];
      if (!region.mapping.contains(point.bones[slot])) weight.unmapped += point.weights[slot];
    }
  }
  return weight;
}

// Divides by weight.total, so it may only be called once the total is known to be above 0.
std::string refusal_line(const NeckRegion& region, const DonorWeight& weight) {
  std::vector<std::string> items;
  for (const std::uint8_t d : region.unmapped) {
    const auto text = region.vote_texts.find(d);
    items.push_back(fmt::format("Nr{}: [{}]", d, text == region.vote_texts.end() ? std::string("?") : text->second));
  }
  return fmt::format(
      "  Halsgebiet NICHT uebernommen: {:.1f} % der Spenderbrisca ohne eindeutigen Knochen (Nummern [{}]; Stimmen {})",
      100.0 * static_cast<double>(weight.unmapped) / static_cast<double>(weight.total), fmt::join(region.unmapped, ", "),
      fmt::join(items, "; "));
}

// The point's binding from its donor slots through the mapping, weighted f and blended with
// (1 - f) of its inherited binding, summing to 255 unless the clamp of the first weight acts.
InfluenceList rebind_from_donor(const SkinVertex& point, const InfluenceList& inherited, const DonorMap& mapping,
                                float f) {
  // Each slot with weight needs an entry in the mapping, because at() throws otherwise;
  // take_region_over checks this before the call. Donor bones that share a target add up in one
  // entry.
  OrderedWeights64 weights;
  for (std::size_t slot = 0; slot < 4; ++slot) {
    if (point.weights[slot] != 0) weights[mapping.at(point.bones[slot])] += point.weights[slot];
  }
  const double share = f;
  for (auto& [bone, weight] : weights) weight *= share;
  const std::uint32_t total = influence_total(inherited);
  // The inherited part is scaled to 255 whatever its own total is. With f = 0.5 a point inherited
  // fully by the spine brings 127.5 for it.
  if (f < 1.0f && total > 0) {
    for (const Influence& entry : inherited) {
      weights[entry.bone] += (1.0 - share) * 255.0 * static_cast<double>(entry.weight) / static_cast<double>(total);
    }
  }
  InfluenceList list = quantize_ordered_weights_u16(std::move(weights));
  if (list.empty()) return list;
  sort_canonical(list);
  // Rounding can leave the sum beside 255, and the first entry takes the difference: 128 and 128
  // make 256, so the first becomes 128 - 256 + 255 = 127. The clamp keeps that entry at 1 or more.
  const std::int64_t first = list.front().weight;
  list.front().weight = static_cast<std::uint16_t>(std::clamp<std::int64_t>(first - influence_total(list) + 255, 1, 255));
  return list;
}

std::string box_text(const Box3& box) {
  return fmt::format("x {:.1f}..{:.1f}, y {:.1f}..{:.1f}, z {:.1f}..{:.1f}", box.min.x, box.max.x, box.min.y, box.max.y,
                     box.min.z, box.max.z);
}

void take_region_over(FitContext& context, const DonorMap& mapping) {
  FitModel& model = context.model;
  const BoneFlags goggles = goggle_bone_flags(model.bones);
  const Vec3 centre = as_vec(model.mouth_centre);
  std::uint64_t full = 0;
  std::uint64_t blended = 0;
  Box3 box;
  for (std::size_t i = 0; i < model.points.size(); ++i) {
    if (!listed_point(model, i) || weighs_on(model.binding[i], goggles)) continue;
    const SkinVertex& point = model.points[i];
    const float f = head_region_falloff(centre, position_of(point));
    if (!(f > 0.0f)) continue;
    // A point with even one weighted slot that has no target keeps its inherited binding whole,
    // because rebinding only the mapped slots would drop the weight of the other.
    bool all_mapped = true;
    for (std::size_t slot = 0; slot < 4; ++slot) {
      if (point.weights[slot] != 0 && !mapping.contains(point.bones[slot])) all_mapped = false;
    }
    if (!all_mapped) continue;
    InfluenceList list = rebind_from_donor(point, model.binding[i], mapping, f);
    if (list.empty()) continue;
    model.binding[i] = std::move(list);
    ++(f >= 1.0f ? full : blended);
    box.widen(position_of(point));
  }
  std::vector<std::string> items;
  for (const auto& [d, t] : mapping) items.push_back(fmt::format("Nr{}->{}", d, bone_name_or_unknown(model, t)));
  context.push_report(fmt::format("  Halsgebiet aus DAs eigener Bindung uebernommen: {} Punkte ganz, {} am Rand gemischt, bei {} [{}]",
                                  full, blended, box_text(box), fmt::join(items, ", ")));
}

// Moves the weight of the given bones onto `jaw`; gives the weight moved.
std::uint32_t move_onto_jaw(InfluenceList& list, const BoneFlags& moved_bones, std::uint8_t jaw) {
  std::uint32_t moved = 0;
  for (const Influence& entry : list) {
    if (moved_bones[entry.bone]) moved += entry.weight;
  }
  // Leaves before any edit, so a list without weight on those bones keeps its entries and their
  // order.
  if (moved == 0) return 0;
  // The sum has to be taken before the entries go. Neck 100 and spine 50 beside jaw 60 and head 45
  // end as jaw 210 and head 45, with the total unchanged.
  std::erase_if(list, [&](const Influence& entry) { return moved_bones[entry.bone]; });
  const auto on_jaw = std::find_if(list.begin(), list.end(), [jaw](const Influence& entry) { return entry.bone == jaw; });
  if (on_jaw == list.end()) {
    list.push_back({jaw, static_cast<std::uint16_t>(std::min<std::uint32_t>(moved, 65535))});
  } else {
    on_jaw->weight = static_cast<std::uint16_t>(std::min<std::uint32_t>(on_jaw->weight + moved, 65535));
  }
  sort_canonical(list);
  return moved;
}

// Compares whole names, so "B" marks only the bone called exactly that. A name the skeleton lacks
// sets no flag.
BoneFlags neck_and_trunk_bones(const FitModel& model) {
  static constexpr std::string_view kNames[] = {"B",        "B Neck",   "B Spine",      "B Pelvis",    "B Spine1",
                                                 "B Spine2", "B PouchBack", "B L Clavicle", "B R Clavicle"};
  BoneFlags flags{};
  for (std::size_t b = 0; b < model.bones.size() && b < flags.size(); ++b) {
    flags[b] = std::find(std::begin(kNames), std::end(kNames), model.bones[b].name) != std::end(kNames);
  }
  return flags;
}

}  // namespace

float head_region_falloff(Vec3 c, Vec3 p) {
  // The sides are a hard cut without a ramp: |x| = 9.4 can still have full weight, 9.5 has none.
  if (std::fabs(p.x) >= 9.5f || p.z < 55.0f || p.z > 71.0f) return 0.0f;
  // The factors fade the region at its lower end, its upper end, around the mouth and low in
  // front. The last one acts only below y -8: at y -10 it is 0 at z 58 and back to 1 at z 61.
  return smooth((p.z - 55.0f) / 3.0f) * smooth((71.0f - p.z) / 2.0f) * smooth((length(p - c) - 5.0f) / 3.0f) *
         (1.0f - smooth((-8.0f - p.y) / 2.0f) * (1.0f - smooth((p.z - 58.0f) / 3.0f)));
}

FitStepResult neck_region_from_da(FitContext& context) {
  FitModel& model = context.model;
  // Cleared before any early return, so that a mapping from an earlier run cannot pass for a
  // take-over of this one.
  model.neck_region_mapping.reset();
  if (!bone_named(model, "B Neck")) return {};
  NeckRegion region;
  build_boxes(model, region);
  if (!neck_in_some_box(model, region)) return {};
  collect_region_and_votes(model, region);
  map_by_box_and_votes(model, region);
  map_by_near_votes(model, region);
  map_by_mirror(model, region);

  const DonorWeight weight = region_donor_weight(model, region);
  if (weight.total == 0) return {};
  // The binding has not been edited up to here, so a refusal leaves the model as it was apart from
  // the report line. Exactly 3 % still passes.
  if (static_cast<double>(weight.unmapped) / static_cast<double>(weight.total) > kLargestUnmapped) {
    context.push_report(refusal_line(region, weight));
    return {};
  }
  take_region_over(context, region.mapping);
  // Moved out only after the take-over has used it; from here on a set mapping tells
  // chin_follows_jaw that the region was rebound.
  model.neck_region_mapping = std::move(region.mapping);
  return {};
}

FitStepResult chin_follows_jaw(FitContext& context) {
  FitModel& model = context.model;
  if (!model.neck_region_mapping) return {};
  // The mapping is taken out and cleared before the jaw is looked up, so it is used up even on a
  // skeleton without "BF Jaw", and a second run does nothing.
  const DonorMap mapping = std::move(*model.neck_region_mapping);
  model.neck_region_mapping.reset();
  const auto jaw = bone_named(model, "BF Jaw");
  if (!jaw) return {};
  const BoneFlags trunk = neck_and_trunk_bones(model);
  std::uint64_t count = 0;
  double share_sum = 0.0;
  Box3 box;
  for (std::size_t i = 0; i < model.points.size(); ++i) {
    // There is no check of the region weight here: any listed point that the donor holds on the
    // jaw is treated, wherever it lies.
    if (!listed_point(model, i)) continue;
    const SkinVertex& point = model.points[i];
    std::uint32_t donor = 0;
    std::uint32_t on_jaw = 0;
    for (std::size_t slot = 0; slot < 4; ++slot) {
      donor += point.weights[slot];
      const auto mapped = mapping.find(point.bones[slot]);
      if (point.weights[slot] != 0 && mapped != mapping.end() && mapped->second == *jaw) on_jaw += point.weights[slot];
    }
    // Weight on donor bones without a target counts in the sum but not for the jaw, so it lowers
    // the share. A point without donor weight is passed over.
    if (donor == 0 || static_cast<double>(on_jaw) < kJawShare * static_cast<double>(donor)) continue;
    std::uint32_t moved = move_onto_jaw(model.binding[i], trunk, *jaw);
    if (i < model.template_lip_bindings.size() && model.template_lip_bindings[i]) {
      // The lip binding stored for a point gets the same move, so that both bindings agree on the
      // jaw. The larger of the two amounts goes into the report, and a point counts if either list
      // changed.
      moved = std::max(moved, move_onto_jaw(*model.template_lip_bindings[i], trunk, *jaw));
    }
    if (moved == 0) continue;
    ++count;
    box.widen(position_of(point));
    share_sum += static_cast<double>(moved) / 255.0;
  }
  if (count > 0) {
    context.push_report(fmt::format(
        "  Kinn folgt dem Kiefer: {} Punkte (DA starr am Mundboden) von Hals/Rumpf befreit, im Mittel {:.0f} % umgehaengt, bei {}",
        count, 100.0 * share_sum / static_cast<double>(count), box_text(box)));
  }
  return {};
}

}  // namespace bs
