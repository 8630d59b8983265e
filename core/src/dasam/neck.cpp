/*
 * Shifts weight between neck, trunk, head and face rig bones in the influence lists of a fitted
 * model. Two weightings meet here: the donor's own four slots in model.points and the fitted lists
 * in model.binding; the first decides how much of the second moves. The weight-shifting steps
 * first reduce their evidence to one value per place, so that points sharing a place are treated
 * alike, and then edit the lists point by point. Results go into context.model and, when something
 * changed, a report line; the returned step result stays empty. The skull step also relies on
 * skull_bone and head_chain_binding having been filled beforehand.
 */
#include "dasam/neck.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "dasam/bone_sets.h"
#include "dasam/places.h"
#include "geometrie/box3.h"

namespace bs {

namespace {

constexpr float kSlack = 0.05f;          // step 22: a place keeps this much more neck than expected
constexpr float kSmallestMeasure = 0.1f;  // step 22: smaller medians count as 0
constexpr std::uint8_t kBoxWeight = 128;  // step 23: slots that widen their bone's box
// Less than half a weight unit to move leaves the list as it is.
constexpr float kSmallestAmount = 0.5f;   // step 25
// Lower bound for the skull span, which step 25 divides by.
constexpr float kNoSpan = 0.001f;
constexpr float kLargestFloat = std::numeric_limits<float>::max();

// The two arrays may differ in length; the steps index both together only up to this count.
std::size_t point_count(const FitModel& model) { return std::min(model.points.size(), model.binding.size()); }

// A point whose list steps 22, 23 and 25 may change: bound and not eyeball-marked.
bool changeable(const FitModel& model, std::size_t i) {
  return !model.binding[i].empty() && !eyeball_marked(model, i);
}

// Sums over the whole list, so a bone listed twice counts in full and an absent one gives 0.
std::uint32_t weight_of(const InfluenceList& list, std::uint8_t bone) {
  std::uint32_t sum = 0;
  for (const Influence& e : list) {
    if (e.bone == bone) sum += e.weight;
  }
  return sum;
}

// The spine matches by exact name, so a "B Spine3" would not count as trunk, while pouches match
// by prefix.
BoneSet trunk_bones(std::span<const MeshBone> bones) {
  return bones_where(bones, [](std::string_view name) {
    return name == "B" || name == "B Pelvis" || name == "B Spine" || name == "B Spine1" || name == "B Spine2" ||
           name.starts_with("B Pouch");
  });
}

// Names containing "Goggles" are left out, so step 25 takes no weight from those bones.
BoneSet face_rig_bones(std::span<const MeshBone> bones) {
  return bones_where(bones, [](std::string_view name) { return name.starts_with("BF") && !name.contains("Goggles"); });
}

BoneSet neck_bones(std::span<const MeshBone> bones) {
  return bones_where(bones, [](std::string_view name) { return name == "B Neck"; });
}

float smooth(float u) { return u * u * (3.0f - 2.0f * u); }

// NaN counts as 0.
float clamp01(float x) { return std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f); }

}  // namespace

// For each donor bone, the typical neck share in the fitted lists of the points it moves. A point
// contributes its share to every slot with weight, however small that weight is. Bones that no
// changeable point uses get no entry, which the caller must handle.
std::map<std::uint8_t, float> donor_neck_measures(const FitModel& model) {
  const BoneSet neck = neck_bones(model.bones);
  std::map<std::uint8_t, std::vector<float>> shares;
  for (std::size_t i = 0; i < point_count(model); ++i) {
    if (!changeable(model, i)) continue;
    const float s = share_on(model.binding[i], neck);
    const SkinVertex& p = model.points[i];
    for (std::size_t slot = 0; slot < 4; ++slot) {
      if (p.weights[slot] != 0) shares[p.bones[slot]].push_back(s);
    }
  }
  std::map<std::uint8_t, float> measures;
  for (auto& [bone, list] : shares) {
    std::sort(list.begin(), list.end());
    // With an even count this is the upper of the two middle values: of 4 shares, the third
    // smallest.
    const float median = list[list.size() / 2];
    measures[bone] = median < kSmallestMeasure ? 0.0f : median;
  }
  return measures;
}

// Step 22: cuts the neck share of a fitted list down to what the donor's bones suggest. The first
// pass finds the expected and the inherited share per place, the second scales the neck entries of
// places that exceed their expectation by more than kSlack.
FitStepResult neck_share_to_da_scale(FitContext& context) {
  FitModel& model = context.model;
  const BoneSet neck = neck_bones(model.bones);
  if (neck.none()) return {};
  const BoneSet goggles = goggle_bones(model.bones);
  const auto measures = donor_neck_measures(model);
  const std::size_t count = point_count(model);
  const Places places = number_places(std::span(model.points).first(count));

  // Starting at 1 expected and 0 inherited means a place without usable donor weights shows no
  // surplus and is left alone.
  std::vector<float> expected(places.positions.size(), 1.0f);
  std::vector<float> inherited(places.positions.size(), 0.0f);
  for (std::size_t i = 0; i < count; ++i) {
    if (!changeable(model, i)) continue;
    const SkinVertex& p = model.points[i];
    const std::uint32_t own = own_weight_sum(p);
    if (own == 0) continue;
    float sum = 0.0f;
    for (std::size_t slot = 0; slot < 4; ++slot) {
      const auto m = measures.find(p.bones[slot]);
      // A bone without a measure counts as 1, which raises the expectation and so argues against
      // cutting.
      sum += static_cast<float>(p.weights[slot]) * (m == measures.end() ? 1.0f : m->second);
    }
    const std::uint32_t place = places.of_point[i];
    // Lowest expectation and highest share win, so one point with a surplus decides for all points
    // of its place.
    expected[place] = std::min(expected[place], sum / static_cast<float>(own));
    inherited[place] = std::max(inherited[place], share_on(model.binding[i], neck));
  }

  Box3 box;
  std::uint64_t changed = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!changeable(model, i)) continue;
    InfluenceList& list = model.binding[i];
    if (weighs_on(list, goggles)) continue;
    const float lo = expected[places.of_point[i]];
    const float hi = inherited[places.of_point[i]];
    if (hi - lo <= kSlack) continue;
    // This comes to lo + kSlack: an inherited 0.6 against an expected 0.2 gives a target of 0.25.
    const float t = std::clamp(hi - ((hi - lo) - kSlack), 0.0f, 1.0f);
    // Gathered before any change, because drop_bone_influence edits the list being read.
    std::vector<std::uint8_t> on_neck;
    for (const Influence& e : list) {
      if (neck[e.bone]) on_neck.push_back(e.bone);
    }
    const std::uint32_t total = influence_total(list);
    // A list wholly on the neck has no other bone to keep the point bound, so it stays as it is.
    if (total == 0 || on_neck.empty() || on_neck.size() == list.size()) continue;
    const float w = static_cast<float>(total);
    for (const std::uint8_t bone : on_neck) {
      const float own = static_cast<float>(weight_of(list, bone));
      // Each neck bone is scaled by t / hi, not by the point's own share: with t = 0.25 and hi =
      // 0.6, a weight of 600 becomes 250.
      drop_bone_influence(list, bone, nearest_u32(w * (t * (own / w)) / std::max(hi, 0.000001f)), nullptr);
    }
    box.widen(position_of(model.points[i]));
    ++changed;
  }
  if (changed > 0) {
    context.push_report(fmt::format("  Halsanteil auf DAs Mass gebracht: {} Punkte bei {}", changed, box_text(box)));
  }
  return {};
}

// Finds the donor bones that act as a neck, by position instead of by name. Each bone gets the box
// around the points it holds with at least kBoxWeight in one slot; it qualifies if "B Neck" is the
// only model bone located in that box, edges included.
std::vector<std::uint8_t> donor_neck_bones(const FitModel& model) {
  const auto neck = first_bone_named(model.bones, "B Neck");
  if (!neck) return {};
  std::map<std::uint8_t, Box3> boxes;
  for (const SkinVertex& p : model.points) {
    for (std::size_t slot = 0; slot < 4; ++slot) {
      if (p.weights[slot] >= kBoxWeight) boxes[p.bones[slot]].widen(position_of(p));
    }
  }
  std::vector<std::uint8_t> found;
  for (const auto& [bone, box] : boxes) {
    std::vector<std::size_t> inside;
    for (std::size_t b = 0; b < model.bone_positions.size() && b < model.bones.size(); ++b) {
      const auto& q = model.bone_positions[b];
      if (box.min.x <= q[0] && q[0] <= box.max.x && box.min.y <= q[1] && q[1] <= box.max.y && box.min.z <= q[2] &&
          q[2] <= box.max.z) {
        inside.push_back(b);
      }
    }
    // A box that also encloses another bone, such as one spanning neck and head, is too wide to
    // stand for the neck.
    if (inside.size() == 1 && inside[0] == *neck) found.push_back(bone);
  }
  return found;  // the map's order is ascending
}

// Step 23: moves trunk weight to "B Neck" where the donor had the point on its own neck bones. The
// fraction moved is the donor's neck share, taken as the smallest one found at the place.
FitStepResult restore_da_neck(FitContext& context) {
  FitModel& model = context.model;
  const auto neck = first_bone_named(model.bones, "B Neck");
  if (!neck) return {};
  const std::vector<std::uint8_t> donor_neck = donor_neck_bones(model);
  if (donor_neck.empty()) return {};
  const BoneSet trunk = trunk_bones(model.bones);
  const BoneSet goggles = goggle_bones(model.bones);
  const std::size_t count = point_count(model);
  const Places places = number_places(std::span(model.points).first(count));

  std::vector<float> ratio(places.positions.size(), 1.0f);
  for (std::size_t i = 0; i < count; ++i) {
    const SkinVertex& p = model.points[i];
    const std::uint32_t own = own_weight_sum(p);
    if (own == 0) continue;
    std::uint32_t on_neck = 0;
    for (std::size_t slot = 0; slot < 4; ++slot) {
      // The binary search depends on donor_neck_bones returning its numbers in ascending order.
      if (std::binary_search(donor_neck.begin(), donor_neck.end(), p.bones[slot])) on_neck += p.weights[slot];
    }
    float& r = ratio[places.of_point[i]];
    r = std::min(r, static_cast<float>(on_neck) / static_cast<float>(own));
  }

  Box3 box;
  std::uint64_t changed = 0;
  float share_sum = 0.0f;
  for (std::size_t i = 0; i < count; ++i) {
    if (!changeable(model, i)) continue;
    InfluenceList& list = model.binding[i];
    if (weighs_on(list, goggles)) continue;
    const float r = ratio[places.of_point[i]];
    const std::uint32_t total = influence_total(list);
    if (r <= 0.0f || total == 0) continue;
    // Copies of the entries, since the loop below changes the list while it still needs the old
    // weights.
    std::vector<Influence> on_trunk;
    for (const Influence& e : list) {
      if (trunk[e.bone] && e.weight != 0) on_trunk.push_back(e);
    }
    std::uint64_t moved = 0;
    for (const Influence& e : on_trunk) {
      // With r = 0.5, a trunk weight of 100 gives up 50. Amounts that round to 0 leave the entry
      // untouched.
      const std::uint32_t take = nearest_u32(static_cast<float>(e.weight) * r);
      if (take == 0) continue;
      drop_bone_influence(list, e.bone, e.weight > take ? e.weight - take : 0, nullptr);
      moved += take;
    }
    if (moved == 0) continue;
    // The neck weight is read again after the trunk entries were lowered, and summed in 64 bits so
    // that the cap below works instead of wrapping around.
    const std::uint64_t raised = weight_of(list, *neck) + moved;
    drop_bone_influence(list, *neck, static_cast<std::uint32_t>(std::min<std::uint64_t>(raised, 0xFFFFFFFFu)), nullptr);
    box.widen(position_of(model.points[i]));
    ++changed;
    share_sum += static_cast<float>(moved) / static_cast<float>(total);
  }
  if (changed > 0) {
    context.push_report(fmt::format(
        "  DAs eigener Hals wiederhergestellt ({} Spenderknochen): {} Punkte, im Mittel {:.0f} % Rumpf -> B Neck, bei {}",
        donor_neck.size(), changed, 100.0f * share_sum / static_cast<float>(changed), box_text(box)));
  }
  return {};
}

// Puts the backed-up lists of the jaw points back into the binding and keeps a copy of the whole
// binding from before and after. Both copies are made even when there are no backups, and a backup
// whose point number lies past the binding is not applied.
FitStepResult covered_face_2g(FitContext& context) {
  FitModel& model = context.model;
  model.binding_before_24 = model.binding;
  for (const JawBackup& backup : model.jaw_backups) {
    if (backup.point < model.binding.size()) model.binding[backup.point] = backup.binding;
  }
  if (!model.jaw_backups.empty()) {
    context.push_report(
        fmt::format("  2g fuer das bedeckte Gesicht zurueckgenommen: {} Punkte", model.jaw_backups.size()));
  }
  model.binding_after_24 = model.binding;
  return {};
}

namespace {

// Where step 25 measures the skull from: behind the head joint (y below y0) or above the jaw (z
// above z0), over the span from the jaw up to the eyes.
struct SkullLandmarks {
  float y0 = 0.0f;
  // This default keeps the height term at 0 for any finite z, leaving only the y term.
  float z0 = kLargestFloat;
  float span = kNoSpan;
};

// Needs all four bones with positions; if one is missing, the defaults apply as a whole. The
// higher eye sets the span, so a jaw at z = 10 and eyes at 13 and 14 give 4.
SkullLandmarks skull_landmarks(const FitModel& model) {
  std::array<std::optional<std::array<float, 3>>, 4> at;
  const char* names[] = {"B Head", "BF Jaw", "BF L Eye", "BF R Eye"};
  for (std::size_t k = 0; k < 4; ++k) {
    const auto bone = first_bone_named(model.bones, names[k]);
    if (bone && *bone < model.bone_positions.size()) at[k] = model.bone_positions[*bone];
  }
  if (!at[0] || !at[1] || !at[2] || !at[3]) return {};
  const float z0 = (*at[1])[2];
  return {(*at[0])[1], z0, std::max(std::max((*at[2])[2], (*at[3])[2]) - z0, kNoSpan)};
}

// Per place the smallest skull factor of its points: how wholly the donor binds them to S.
std::vector<float> skull_factors(const FitModel& model, const Places& places, std::uint8_t skull) {
  std::vector<float> k(places.positions.size(), 1.0f);
  for (std::size_t i = 0; i < places.of_point.size(); ++i) {
    const SkinVertex& p = model.points[i];
    const std::uint32_t own = own_weight_sum(p);
    std::uint32_t on_skull = 0;
    for (std::size_t slot = 0; slot < 4; ++slot) {
      if (p.bones[slot] == skull) on_skull += p.weights[slot];
    }
    // Maps a skull share of 0.5 to 0 and 0.95 to 1; a share of 0.725 lands at 0.5. A point without
    // donor weight gets the value of share 0, avoiding the division.
    const float x =
        own == 0 ? -1.1111112f : (static_cast<float>(on_skull) / static_cast<float>(own) - 0.5f) / 0.45f;
    const float c = std::clamp(x, 0.0f, 1.0f);
    float& kp = k[places.of_point[i]];
    kp = std::min(kp, smooth(c));
  }
  return k;
}

// The list with `amount` taken from the face rig's excess over the head chain and given to
// "B Head", re-quantised to the old total by largest remainder, in canonical order.
InfluenceList give_back_to_head(const InfluenceList& list, std::span<const float> excess, float all_excess, float amount,
                                std::uint8_t head, std::uint32_t total) {
  // The map merges repeated bones and lets the head receive weight even if it was not in the list.
  // Each face rig bone gives in proportion to its part of the excess.
  std::map<std::uint8_t, float> weights;
  for (std::size_t k = 0; k < list.size(); ++k) {
    weights[list[k].bone] += static_cast<float>(list[k].weight) - excess[k] * amount / all_excess;
  }
  weights[head] += amount;
  struct Part {
    std::uint32_t floor = 0;
    std::uint8_t bone = 0;
    float fraction = 0;
  };
  std::vector<Part> parts;
  std::uint64_t floors = 0;
  for (const auto& [bone, value] : weights) {
    const float f = std::floor(value);
    // Negative values and NaN become 0 and too large ones are capped, since converting them to an
    // integer directly would be undefined.
    const std::uint32_t whole = !(f > 0.0f) ? 0 : f >= 4294967296.0f ? 4294967295u : static_cast<std::uint32_t>(f);
    parts.push_back({whole, bone, value - f});
    floors += whole;
  }
  std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) {
    return a.fraction != b.fraction ? a.fraction > b.fraction : a.bone < b.bone;
  });
  if (total > floors) {
    // Rounding down loses units, which go to the largest fractions, at most one each: 40.5 and
    // 59.5 with total 100 floor to 99, and the equal fractions give the missing unit to the lower
    // bone number.
    const std::uint64_t missing = std::min<std::uint64_t>(total - floors, parts.size());
    for (std::uint64_t k = 0; k < missing; ++k) ++parts[k].floor;
  }
  std::vector<std::pair<std::uint32_t, std::uint8_t>> pairs;
  for (const Part& part : parts) pairs.push_back({part.floor, part.bone});
  InfluenceList out = influences_from_u32_weights(pairs);
  sort_canonical(out);
  return out;
}

}  // namespace

// Step 25: returns weight that the face rig took from the head at the back and top of the skull.
// Each list is compared with the same point's head_chain_binding, scaled to the same total; the
// face rig's surplus over it limits what can be given back, and the head's shortfall limits what
// is needed.
FitStepResult skull_from_face_rig(FitContext& context) {
  FitModel& model = context.model;
  if (!model.skull_bone_found) return {};
  const auto head = first_bone_named(model.bones, "B Head");
  const std::size_t count = point_count(model);
  const Places places = number_places(std::span(model.points).first(count));
  const std::vector<float> k = skull_factors(model, places, model.skull_bone);
  const SkullLandmarks marks = skull_landmarks(model);
  const BoneSet face_rig = face_rig_bones(model.bones);

  Box3 box;
  std::uint64_t changed = 0;
  double share_sum = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const SkinVertex& p = model.points[i];
    // Grows over one span behind the head joint: with y0 = 2 and span = 4, a point at y = 0 gives
    // 0.5 and one at y = -2 gives 1.
    const float ty = clamp01((marks.y0 - p.y) / marks.span);
    const float tz = clamp01((p.z - marks.z0) / marks.span);
    // Being far enough back or far enough up suffices, so the larger term counts; the skull factor
    // then fades it out where the donor binds less firmly.
    const float f = std::max(smooth(tz), smooth(ty)) * k[places.of_point[i]];
    if (!(f > 0.0f) || !head || !changeable(model, i) || i >= model.head_chain_binding.size()) continue;
    const InfluenceList& list = model.binding[i];
    const InfluenceList& chain = model.head_chain_binding[i];
    const std::uint32_t total = influence_total(list);
    const std::uint32_t chain_total = influence_total(chain);
    if (chain.empty() || total == 0 || chain_total == 0) continue;
    const float w = static_cast<float>(total);
    const float wc = static_cast<float>(chain_total);
    const float has = static_cast<float>(weight_of(list, *head));
    // The two lists may have different totals, so the chain's weight is converted to this list's
    // scale before comparing.
    const float had = w * static_cast<float>(weight_of(chain, *head)) / wc;
    std::vector<float> excess(list.size(), 0.0f);
    float all_excess = 0.0f;
    for (std::size_t e = 0; e < list.size(); ++e) {
      if (!face_rig[list[e].bone]) continue;
      excess[e] = std::max(0.0f, static_cast<float>(list[e].weight) - w * static_cast<float>(weight_of(chain, list[e].bone)) / wc);
      all_excess += excess[e];
    }
    if (!(all_excess > 0.0f)) continue;
    const float deficit = had - has;
    // Example with f = 0.5 and both totals 1000: the head has 300 and had 800, the jaw has 700
    // against 200 in the chain. Excess and deficit are both 500, so 250 moves, leaving 550 and
    // 450.
    const float amount = f * (std::isnan(deficit) ? all_excess : std::min(all_excess, std::max(0.0f, deficit)));
    if (amount < kSmallestAmount) continue;
    InfluenceList updated = give_back_to_head(list, excess, all_excess, amount, *head, total);
    // Rounding can reproduce the old list; such points are not counted in the report.
    if (updated == list) continue;
    model.binding[i] = std::move(updated);
    box.widen(position_of(p));
    ++changed;
    share_sum += static_cast<double>(amount) / static_cast<double>(total);
  }
  if (changed > 0) {
    context.push_report(fmt::format(
        "  Schaedel von der Gesichtsmechanik geloest: {} Punkte, im Mittel {:.0f} % zurueck an die Gelenkkette, bei {}",
        changed, 100.0 * share_sum / static_cast<double>(changed), box_text(box)));
  }
  return {};
}

}  // namespace bs
