/*
 * Keeps the inherited head weights in line with the donor's own skin, in two steps that must run
 * in order. The first finds the donor bone that carries the back of the skull by vote, stores the
 * binding as the head chain left it, and then lowers head and neck weight at places that hold
 * clearly more than the donor gives there. The second takes stiff places that belong mostly to
 * head and face off all other bones, using the skull bone and the stored binding from the first.
 * Both decide per place, so that points sharing a place are judged together.
 */
#include "dasam/skull_collar.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include <fmt/format.h>

#include "dasam/bone_sets.h"
#include "dasam/fit_env.h"
#include "dasam/head_chain.h"
#include "dasam/places.h"
#include "dasam/point_grid.h"
#include "geometrie/box3.h"

namespace bs {

namespace {

constexpr float kRigid = 0.95f;             // a slot holding this share of the point's own weight
constexpr std::uint64_t kFewestVotes = 20;
constexpr float kMouthRadiusSquared = 25.0f;  // the collar and the shell leave the mouth alone
constexpr float kLowNeighbourShare = 0.05f;   // the collar's fallback: a point nearly off head and neck
// Compared with the smallest head and face share at a place, so one point below it holds back the
// whole place unless the skull exception applies.
constexpr float kShellShare = 0.6f;

Vec3 as_vec(const std::array<float, 3>& p) { return {p[0], p[1], p[2]}; }

float squared_distance(Vec3 a, Vec3 b) {
  const Vec3 d = a - b;
  return dot(d, d);
}

// The radius is 5, with the border counted as near. The negated comparison also makes a distance
// that is not a number count as near, so such a point is left alone.
bool near_mouth(const FitModel& model, std::size_t i) {
  return !(squared_distance(position_of(model.points[i]), as_vec(model.mouth_centre)) > kMouthRadiusSquared);
}

std::optional<Vec3> bone_position(const FitModel& model, std::string_view name) {
  const auto bone = first_bone_named(model.bones, name);
  if (!bone || *bone >= model.bone_positions.size()) return std::nullopt;
  return as_vec(model.bone_positions[*bone]);
}

// ---- The collar rule

// What pass one gathers per place.
struct CollarPlace {
  std::optional<std::uint32_t> first;  // the first qualifying point
  std::optional<float> donor_head;     // the donor's head value, from the first qualifying point
  float sum = 0.0f;                    // head and neck shares of the qualifying points
  std::uint64_t count = 0;
  std::optional<float> target;         // the share the place is cut down to
};

// The weighted mean of head_share_by_donor_bone over the point's own slots; nothing when a
// weighted slot's bone has no entry or the point has no own weight.
std::optional<float> donor_head_value(const FitModel& model, const SkinVertex& point) {
  // Weights of 200 on a bone with 0.9 and 55 on one with 0.1 give (180 + 5.5) / 255 = 0.73. A
  // single weighted bone without an entry voids the result, because a mean over the remaining
  // slots would stand for only part of the point.
  float sum = 0.0f;
  std::uint32_t weights = 0;
  for (std::size_t s = 0; s < 4; ++s) {
    if (point.weights[s] == 0) continue;
    const auto entry = model.head_share_by_donor_bone.find(point.bones[s]);
    if (entry == model.head_share_by_donor_bone.end()) return std::nullopt;
    sum += static_cast<float>(point.weights[s]) * entry->second;
    weights += point.weights[s];
  }
  if (weights == 0) return std::nullopt;
  return sum / static_cast<float>(weights);
}

// The points that can lend their binding (before the collar rule) to a point bound only to head
// and neck: not eyeball-marked, at most 0.05 on head and neck, nothing on goggle bones.
class CollarFallback {
 public:
  // Keeps references and a span, so the model, the binding copy and both bone sets must outlive
  // this object.
  CollarFallback(const FitModel& model, std::span<const InfluenceList> before, const BoneSet& head_neck,
                 const BoneSet& goggles)
      : model_(model), before_(before), head_neck_(head_neck), goggles_(goggles) {}

  // The lending point nearest to point i (the lowest number among equally near ones).
  std::optional<std::uint32_t> nearest(std::size_t i) {
    // The grid is built on the first request, since only points bound entirely to head and neck
    // need a lender.
    if (!grid_) build();
    const auto row = grid_->nearest(position_of(model_.points[i]));
    if (!row) return std::nullopt;
    return points_[*row];
  }

 private:
  void build() {
    std::vector<Vec3> positions;
    for (std::size_t k = 0; k < before_.size() && k < model_.points.size(); ++k) {
      if (eyeball_marked(model_, k)) continue;
      // Candidates are judged by the binding copy and not by the model, so points already cut in
      // the same pass do not become lenders.
      const InfluenceList& list = before_[k];
      if (influence_total(list) > 0 && !(share_on(list, head_neck_) <= kLowNeighbourShare)) continue;
      if (weighs_on(list, goggles_)) continue;
      points_.push_back(static_cast<std::uint32_t>(k));
      positions.push_back(position_of(model_.points[k]));
    }
    grid_.emplace(std::move(positions));
  }

  const FitModel& model_;
  std::span<const InfluenceList> before_;
  const BoneSet& head_neck_;
  const BoneSet& goggles_;
  std::vector<std::uint32_t> points_;  // in ascending order, so the grid's row order breaks ties
  std::optional<NearestPointGrid> grid_;
};

// Cuts point i's head and neck weight down to the share tau; false when the point stays as it
// was or keeps lowered weights without a lender (not counted).
bool cut_to_share(InfluenceList& list, float tau, const BoneSet& head_neck, std::span<const InfluenceList> before,
                  CollarFallback& fallback, std::size_t i) {
  // Total and head weight are taken before any change, as both loops below scale by them. Example:
  // 200 on the head and 55 on the spine with tau 0.4 give t = 102 and an excess of 98; the head
  // falls to 102, the spine rises to 153, and the total stays 255. Divisions round down, so with
  // more entries the total can lose a few units but does not grow.
  const std::uint32_t total = influence_total(list);
  const std::uint32_t head = weight_on(list, head_neck);
  if (head == 0) return false;
  const std::uint32_t t = nearest_u32(tau * static_cast<float>(total));
  // The rule only lowers. A share already at or under tau, or one that rounds to the same weight,
  // leaves the list untouched.
  if (t >= head) return false;
  const std::uint64_t excess = head - t;
  for (Influence& e : list) {
    // Multiplying before dividing keeps the precision, and 64 bits keep the product from
    // overflowing.
    if (head_neck[e.bone]) e.weight = static_cast<std::uint16_t>(std::uint64_t{e.weight} * t / head);
  }
  // Other bones carry weight here, so the divisor is above zero and the excess is spread in
  // proportion to what they already hold.
  if (total != head) {
    const std::uint64_t others = total - head;
    for (Influence& e : list) {
      if (!head_neck[e.bone]) {
        e.weight = static_cast<std::uint16_t>(std::min<std::uint64_t>(e.weight + excess * e.weight / others, 65535));
      }
    }
  } else {
    const auto lender = fallback.nearest(i);
    if (!lender) return false;
    const InfluenceList& from = before[*lender];
    const std::uint32_t lender_total = std::max<std::uint32_t>(influence_total(from), 1);
    for (const Influence& e : from) {
      // An excess of 100 with a lender of 180 and 75 adds 70 and 29; the unit lost to rounding is
      // not handed out.
      const std::uint64_t add = excess * e.weight / lender_total;
      if (add == 0) continue;
      // A bone the point already has is raised in place, so that it does not appear twice in the
      // list.
      const auto own = std::find_if(list.begin(), list.end(), [&](const Influence& x) { return x.bone == e.bone; });
      if (own != list.end()) {
        own->weight = static_cast<std::uint16_t>(std::min<std::uint64_t>(own->weight + add, 65535));
      } else {
        list.push_back({e.bone, static_cast<std::uint16_t>(std::min<std::uint64_t>(add, 65535))});
      }
    }
  }
  // A target of zero leaves head entries without weight. They are removed, and the order is
  // restored because the cut can change which bone is heaviest.
  std::erase_if(list, [](const Influence& e) { return e.weight == 0; });
  sort_canonical(list);
  return true;
}

void collar_rule(FitContext& context) {
  FitModel& model = context.model;
  const float threshold = fit_var_number(context.inputs.env, FitVar::kragen);
  const bool show = fit_var_flag(context.inputs.env, FitVar::kragenzeig);
  // The second pass rewrites model.binding point by point, while lenders and the diagnostic lines
  // need the weights from before the rule.
  const std::vector<InfluenceList> before = model.binding;
  const std::size_t count = std::min(model.points.size(), model.binding.size());
  const Places places = number_places(std::span(model.points).first(count));
  const BoneSet head_neck = head_and_neck_bones(model.bones);
  const BoneSet goggles = goggle_bones(model.bones);

  std::vector<CollarPlace> table(places.positions.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (eyeball_marked(model, i) || near_mouth(model, i) || model.binding[i].empty()) continue;
    if (weighs_on(model.binding[i], goggles)) continue;
    CollarPlace& g = table[places.of_point[i]];
    // Only the first qualifying point supplies the donor's value. If it has none, the place gets
    // no target, whatever the later points hold.
    if (!g.first) {
      g.first = static_cast<std::uint32_t>(i);
      g.donor_head = donor_head_value(model, model.points[i]);
    }
    g.sum += share_on(model.binding[i], head_neck);
    ++g.count;
  }
  for (CollarPlace& g : table) {
    if (g.count == 0 || !g.donor_head) continue;
    const float mean = g.sum / static_cast<float>(g.count);
    // The target works out as the donor's value plus the threshold. With a mean of 0.8, a donor
    // value of 0.3 and a threshold of 0.1, c is 0.4 and the target 0.4. A mean within the
    // threshold sets no target.
    const float c = (mean - *g.donor_head) - threshold;
    if (c > 0.0f) g.target = std::clamp(mean - c, 0.0f, 1.0f);
  }

  CollarFallback fallback(model, before, head_neck, goggles);
  Box3 box;
  std::uint64_t changed = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const CollarPlace& g = table[places.of_point[i]];
    InfluenceList& list = model.binding[i];
    // The mouth is not tested again: a place whose points were all passed over in the first pass
    // has no target.
    if (!g.target || list.empty() || eyeball_marked(model, i) || weighs_on(list, goggles)) continue;
    // Has to be read before the cut, which changes the list in place.
    const float inherited = share_on(list, head_neck);
    if (!cut_to_share(list, *g.target, head_neck, before, fallback, i)) continue;
    // At most one line per place, written when its first qualifying point is itself cut.
    if (show && g.first == i) {
      const SkinVertex& p = model.points[i];
      context.diagnostic(fmt::format("KRAGEN ({:5.1f},{:5.1f},{:5.1f}) DA-Kopf {:.2f} geerbt {:.2f} dist {:4.1f} | [{}] -> [{}]",
                                     p.x, p.y, p.z, *g.donor_head, inherited,
                                     i < model.nearest_distance.size() ? model.nearest_distance[i] : 0.0f,
                                     binding_text(before[i], model.bones, WeightForm::hundredths),
                                     binding_text(list, model.bones, WeightForm::hundredths)));
    }
    box.widen(position_of(model.points[i]));
    ++changed;
  }
  if (changed > 0) {
    context.push_report(fmt::format("  Kopfanteil auf DAs Mass gebracht: {} Punkte bei {}", changed, box_text(box)));
  }
}

// ---- The head shell

struct ShellPlace {
  // The flags start out true and the shares at 1, and each point can only lower them, so the worst
  // point decides. seen tells a place proven stiff from one where no point was checked.
  bool stiff = true;
  bool seen = false;
  float share_now = 1.0f;    // smallest head and face share now
  float share_chain = 1.0f;  // smallest head and face share in the head-chain binding
  bool skull = false;
};

std::uint8_t largest_byte(const SkinVertex& p) { return *std::max_element(p.weights.begin(), p.weights.end()); }

}  // namespace

// Needs at least 20 votes and two thirds of them for one bone, in whole numbers to avoid rounding:
// 14 of 20 passes with 42 against 40, 13 of 20 fails with 39.
bool SkullVote::decided() const { return all >= kFewestVotes && votes * 3 >= all * 2; }

// Only points behind the head joint (smaller y) and above the higher eye take part, and of those
// only the ones with 0.95 of their weight in one slot. Returns nothing when one of the three bones
// has no position or no such point exists; a weak majority is still returned, for decided() to
// judge.
std::optional<SkullVote> vote_skull_bone(const FitModel& model) {
  const auto head = bone_position(model, "B Head");
  const auto left = bone_position(model, "BF L Eye");
  const auto right = bone_position(model, "BF R Eye");
  if (!head || !left || !right) return std::nullopt;
  const float above = std::max(left->z, right->z);
  std::map<std::uint8_t, std::uint64_t> votes;
  std::uint64_t all = 0;
  for (const SkinVertex& p : model.points) {
    if (!(p.y < head->y && p.z > above)) continue;
    const std::uint32_t w = own_weight_sum(p);
    // With a sum of zero, the test below would hold for all four slots and the point would cast
    // four votes.
    if (w == 0) continue;
    for (std::size_t s = 0; s < 4; ++s) {
      if (static_cast<float>(p.weights[s]) >= kRigid * static_cast<float>(w)) {
        ++votes[p.bones[s]];
        ++all;
      }
    }
  }
  if (all == 0) return std::nullopt;
  SkullVote vote;
  vote.all = all;
  for (const auto& [bone, n] : votes) {
    if (n > vote.votes) vote = {bone, n, all};  // ascending bones: the lowest wins a tie
  }
  return vote;
}

FitStepResult skull_bone_and_collar(FitContext& context) {
  FitModel& model = context.model;
  // Cleared first, so that a bone from an earlier run does not survive a failed vote.
  model.skull_bone_found = false;
  if (const auto vote = vote_skull_bone(model)) {
    if (vote->decided()) {
      model.skull_bone = vote->bone;
      model.skull_bone_found = true;
      // The report shows -1.00 when the inheritance gave this bone no head share.
      const auto share = model.head_share_by_donor_bone.find(vote->bone);
      context.push_report(fmt::format(
          "  Schaedelknochen des Spenders: Nr{} ({} von {} starren Orten hinter dem Kopfgelenk und ueber den Augen), "
          "Kopfmass aus der Erbschaft {:.2f}",
          vote->bone, vote->votes, vote->all, share == model.head_share_by_donor_bone.end() ? -1.0f : share->second));
    } else {
      context.push_report(fmt::format(
          "  Schaedelknochen des Spenders: nicht eindeutig (Nr{} traegt {} von {} starren Orten) -- 2i' greift nicht",
          vote->bone, vote->votes, vote->all));
    }
  }
  // Must be stored before the collar rule lowers head shares, because free_head_shell needs the
  // uncut values to recognise the skull.
  model.head_chain_binding = model.binding;
  collar_rule(context);
  return {};
}

FitStepResult free_head_shell(FitContext& context) {
  FitModel& model = context.model;
  const std::size_t count = std::min(model.points.size(), model.binding.size());
  const Places places = number_places(std::span(model.points).first(count));
  const BoneSet head_face = head_and_face_bones(model.bones);
  const BoneSet goggles = goggle_bones(model.bones);
  // Without a decided skull bone the flag starts false everywhere, which switches the exception
  // for the skull off.
  std::vector<ShellPlace> table(places.positions.size(), ShellPlace{.skull = model.skull_bone_found});

  for (std::size_t i = 0; i < count; ++i) {
    ShellPlace& g = table[places.of_point[i]];
    const SkinVertex& p = model.points[i];
    std::uint32_t on_skull = 0;
    for (std::size_t s = 0; s < 4 && model.skull_bone_found; ++s) {
      // Summed over the slots, since nothing here rules out that a point names the same bone
      // twice.
      if (p.bones[s] == model.skull_bone) on_skull += p.weights[s];
    }
    const std::uint32_t w = own_weight_sum(p);
    // Stands before the eyeball test, so eyeball points and points without own weight also keep a
    // place from counting as skull.
    if (w == 0 || static_cast<float>(on_skull) < kRigid * static_cast<float>(w)) g.skull = false;
    if (eyeball_marked(model, i) || i >= model.head_chain_binding.size()) continue;
    const InfluenceList& chain = model.head_chain_binding[i];
    if (influence_total(chain) > 0) g.share_chain = std::min(g.share_chain, share_on(chain, head_face));
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (eyeball_marked(model, i) || model.binding[i].empty()) continue;
    ShellPlace& g = table[places.of_point[i]];
    if (influence_total(model.binding[i]) > 0) g.share_now = std::min(g.share_now, share_on(model.binding[i], head_face));
    const std::uint32_t w = own_weight_sum(model.points[i]);
    if (w == 0) continue;
    g.seen = true;
    // Each point has to be stiff on some bone, but the points of a place need not agree on which;
    // only the skull flag asks for a particular one.
    if (static_cast<float>(largest_byte(model.points[i])) < kRigid * static_cast<float>(w)) g.stiff = false;
  }

  Box3 box;
  std::uint64_t freed = 0;
  for (std::size_t i = 0; i < count; ++i) {
    InfluenceList& list = model.binding[i];
    if (eyeball_marked(model, i) || list.empty() || near_mouth(model, i)) continue;
    const ShellPlace& g = table[places.of_point[i]];
    if (!g.seen || !g.stiff) continue;
    // The exception covers skull places that the collar rule has pushed under the limit: with 0.4
    // now but 0.7 in the stored binding, a skull place is still freed, any other place is not.
    if (g.share_now < kShellShare && !(g.skull && g.share_chain >= kShellShare)) continue;
    if (std::any_of(list.begin(), list.end(), [&](const Influence& e) { return goggles[e.bone]; })) continue;
    // The bones are collected first because dropping one changes the list, which must not happen
    // while it is being walked.
    std::vector<std::uint8_t> others;
    for (const Influence& e : list) {
      if (!head_face[e.bone]) others.push_back(e.bone);
    }
    // A point already bound only to head and face is left as it is and not counted.
    if (others.empty()) continue;
    for (const std::uint8_t bone : others) drop_bone_influence(list, bone, 0, nullptr);
    box.widen(position_of(model.points[i]));
    ++freed;
  }
  if (freed > 0) {
    context.push_report(fmt::format("  Steife Kopfschale vom Rumpf geloest: {} Punkte bei {}", freed, box_text(box)));
  }
  return {};
}

}  // namespace bs
