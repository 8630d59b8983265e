/*
 * Decides on which lip donor points near the mouth belong, then whether the mouth is open or
 * covered. mouth_side measures donor bone spreads, finds the mouth centre, picks the donor's jaw
 * by position, marks points by their share of it and rebinds those on the wrong lip. open_mouth
 * reads the spreads, centre and marks that mouth_side leaves in the FitModel, so it has to run
 * afterwards. A wide spread moves weight off the fine mouth bones; a narrow one lets
 * analyse_template turn a differing reference mesh into lip bindings in target bone numbers.
 * Per-point arrays run parallel to model.points.
 */
#include "dasam/mouth.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string_view>

#include <fmt/format.h>

#include "dasam/eyes.h"
#include "dasam/target_surface.h"
#include "dasam/triangle_grid.h"
#include "geometrie/primitives.h"
#include "skelett/bones.h"
#include "vektor/vec3.h"

namespace bs {

namespace {

constexpr float kMarkRadiusSquared = 25.0f;       // side marks and template points: within 5.0
constexpr float kCandidateRadiusSquared = 36.0f;  // step 13's triangles: a corner within 6.0
constexpr float kTemplateRadiusSquared = 144.0f;  // template triangles: a corner within 12.0
constexpr double kOpenMouthSpread = 5.0;
// Shares strictly between 0.4 and 0.6 give no mark, so a point the donor moves about equally with
// jaw and head keeps its inherited binding.
constexpr float kJawSideShare = 0.6f;
constexpr float kHeadSideShare = 0.4f;
constexpr double kFarthestDonorJaw = 3.0;
constexpr std::size_t kFewestJawOccurrences = 20;
// Bone number that receives the mask's weight when no target bone is named "BF Jaw".
constexpr std::uint8_t kJawWithoutName = 6;
constexpr float kNoDistance = std::numeric_limits<float>::max();
constexpr double kNoSpread = std::numeric_limits<double>::max();

Vec3 as_vec(const std::array<float, 3>& p) { return {p[0], p[1], p[2]}; }

float squared_distance(Vec3 a, Vec3 b) {
  const Vec3 d = a - b;
  return dot(d, d);
}

// Bone numbers are 8 bits wide, so the search stops at 256: bone 256 would otherwise be cast to 0
// and pass for the first bone. Of several bones with the same name the lowest number wins.
std::optional<std::uint8_t> first_bone_named(std::span<const MeshBone> bones, std::string_view name) {
  for (std::size_t b = 0; b < bones.size() && b < 256; ++b) {
    if (bones[b].name == name) return static_cast<std::uint8_t>(b);
  }
  return std::nullopt;
}

// Whether a binding with this jaw share lies on the side: the jaw side at 0.5 or more, the head
// side at 0.5 or less.
bool on_side(float share, std::uint8_t side) { return side == kMouthSideJaw ? share >= 0.5f : share <= 0.5f; }

// Zero weights are dropped so that an empty list means "no weight at all"; callers rely on that
// when they test list.empty().
void sort_and_trim(InfluenceList& list) {
  sort_canonical(list);
  std::erase_if(list, [](const Influence& e) { return e.weight == 0; });
}

std::array<Vec3, 3> corners_of(const TargetTriangle& t, std::span<const SkinVertex> vertices) {
  return {position_of(vertices[t.corners[0]]), position_of(vertices[t.corners[1]]), position_of(vertices[t.corners[2]])};
}

// Only corners are measured: a large triangle whose face passes close to the centre while its
// corners all lie outside is not taken. `squared` is the radius squared, and `inclusive` decides
// about a corner exactly on it, which step 13 accepts and the template search does not.
bool has_corner_within(const TargetTriangle& t, std::span<const SkinVertex> vertices, Vec3 centre, float squared,
                       bool inclusive) {
  for (const Vec3& c : corners_of(t, vertices)) {
    const float d2 = squared_distance(c, centre);
    if (inclusive ? d2 <= squared : d2 < squared) return true;
  }
  return false;
}

// ---- Step 13's parts

struct BoneSpreads {
  std::map<std::uint8_t, double> spread;
  std::map<std::uint8_t, std::array<double, 3>> centroid;
  // Counts weighted slots, not weight: a slot of weight 1 counts as much as one of 255.
  std::map<std::uint8_t, std::size_t> occurrences;
};

// Two passes over the points, because the distances need finished centroids: the first sums
// positions and counts, the second sums squared distances to the centroid. Bones without any
// weighted slot get no entry in the three maps.
BoneSpreads donor_spreads(std::span<const SkinVertex> points) {
  BoneSpreads out;
  std::map<std::uint8_t, std::array<double, 3>> sums;
  for (const SkinVertex& p : points) {
    for (std::size_t s = 0; s < 4; ++s) {
      // An unused slot still holds a bone number, often 0; counting it would pull that bone's
      // centroid and spread towards points it does not move.
      if (p.weights[s] == 0) continue;
      auto& sum = sums[p.bones[s]];
      sum[0] += p.x;
      sum[1] += p.y;
      sum[2] += p.z;
      ++out.occurrences[p.bones[s]];
    }
  }
  for (const auto& [bone, sum] : sums) {
    const auto n = static_cast<double>(out.occurrences[bone]);
    out.centroid[bone] = {sum[0] / n, sum[1] / n, sum[2] / n};
  }
  std::map<std::uint8_t, double> squares;
  for (const SkinVertex& p : points) {
    for (std::size_t s = 0; s < 4; ++s) {
      if (p.weights[s] == 0) continue;
      const auto& c = out.centroid[p.bones[s]];
      const double dx = p.x - c[0];
      const double dy = p.y - c[1];
      const double dz = p.z - c[2];
      squares[p.bones[s]] += dx * dx + dy * dy + dz * dz;
    }
  }
  // Root mean square distance from the centroid. A bone on two points at x = 0 and x = 2 has its
  // centroid at 1, squares 1 + 1 = 2, and spread sqrt(2 / 2) = 1.
  for (const auto& [bone, sum] : squares) out.spread[bone] = std::sqrt(sum / static_cast<double>(out.occurrences[bone]));
  return out;
}

// Averages the positions of the target bones whose name contains "Mouth", in that spelling and
// case; with no such bone the centre is the origin.
std::array<float, 3> mouth_centre_of(const FitModel& model) {
  Vec3 sum;
  std::size_t count = 0;
  for (std::size_t b = 0; b < model.bones.size() && b < model.bone_positions.size(); ++b) {
    if (model.bones[b].name.find("Mouth") == std::string::npos) continue;
    sum = sum + as_vec(model.bone_positions[b]);
    ++count;
  }
  if (count == 0) return {0, 0, 0};
  const Vec3 mean = sum / static_cast<float>(count);
  return {mean.x, mean.y, mean.z};
}

// The donor bone of at least 20 occurrences whose centroid lies nearest the mean of the target
// vertices on the target's jaw, at most 3.0 away (of equally near ones the lower number).
std::optional<std::uint8_t> donor_jaw(const FitModel& model, const BoneSpreads& spreads, std::uint8_t target_jaw) {
  std::array<double, 3> sum{};
  std::size_t count = 0;
  for (std::size_t v = 0; v < model.target_vertices.size() && v < model.target_binding.size(); ++v) {
    const InfluenceList& list = model.target_binding[v];
    // Any weight above zero on the jaw counts the vertex, and it enters the mean once and
    // unweighted.
    if (std::none_of(list.begin(), list.end(), [&](const Influence& e) { return e.bone == target_jaw && e.weight != 0; })) {
      continue;
    }
    sum[0] += model.target_vertices[v].x;
    sum[1] += model.target_vertices[v].y;
    sum[2] += model.target_vertices[v].z;
    ++count;
  }
  if (count == 0) return std::nullopt;
  const double n = static_cast<double>(count);
  const std::array<double, 3> jaw{sum[0] / n, sum[1] / n, sum[2] / n};
  std::optional<std::uint8_t> best;
  double best_distance = kFarthestDonorJaw;
  for (const auto& [bone, centroid] : spreads.centroid) {
    if (spreads.occurrences.at(bone) < kFewestJawOccurrences) continue;
    const double dx = centroid[0] - jaw[0];
    const double dy = centroid[1] - jaw[1];
    const double dz = centroid[2] - jaw[2];
    const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The first candidate may lie at exactly 3.0, later ones must be strictly nearer. As the map
    // runs in ascending bone order, a tie stays with the lower number.
    if (best ? distance < best_distance : distance <= best_distance) {
      best = bone;
      best_distance = distance;
    }
  }
  return best;
}

// Compares the jaw's part of the point's own weight sum, so weights need not add up to 255: 153 of
// 255 is 0.6 and gives the jaw side, 102 of 255 is 0.4 and gives the head side, 100 of 200 gives
// none.
std::uint8_t side_of(const SkinVertex& p, std::uint8_t donor_jaw_bone) {
  std::uint32_t total = 0;
  std::uint32_t jaw = 0;
  for (std::size_t s = 0; s < 4; ++s) {
    total += p.weights[s];
    if (p.bones[s] == donor_jaw_bone) jaw += p.weights[s];
  }
  if (total == 0) return kMouthSideNone;
  const float share = static_cast<float>(jaw) / static_cast<float>(total);
  if (share >= kJawSideShare) return kMouthSideJaw;
  if (share <= kHeadSideShare) return kMouthSideHead;
  return kMouthSideNone;
}

// The nearest candidate triangle whose blended binding lies on the point's side, with its
// squared distance.
std::optional<std::pair<InfluenceList, float>> nearest_on_side(const FitModel& model, Vec3 point, std::uint8_t side,
                                                               std::span<const std::uint32_t> candidates) {
  std::optional<InfluenceList> found;
  float best = kNoDistance;
  for (const std::uint32_t t : candidates) {
    const TargetTriangle& triangle = model.target_triangles[t];
    const auto [a, b, c] = corners_of(triangle, model.target_vertices);
    const Vec3 q = closest_point_on_triangle(point, a, b, c);
    const float d2 = squared_distance(q, point);
    // Tested before the blending to spare that work for triangles that cannot win. `best` only
    // shrinks once a triangle has also passed the side test, so a nearer triangle on the wrong lip
    // does not shut out a farther one on the right lip.
    if (d2 >= best) continue;
    HashedWeights blend;
    blend_corner_bindings(triangle, barycentric_weights(q, a, b, c), model.target_binding, blend);
    InfluenceList list = quantize_weights_u16(std::move(blend));
    sort_and_trim(list);
    if (list.empty() || !on_side(jaw_share(list, model.bones), side)) continue;
    best = d2;
    found = std::move(list);
  }
  if (!found) return std::nullopt;
  return std::pair{std::move(*found), best};
}

// ---- analyse_template's parts

struct TemplateCorner {
  // Tells a corner whose binding came out empty from one that was not computed yet.
  bool made = false;
  InfluenceList binding;  // reference bone numbers
};

struct TemplateHit {
  bool found = false;
  float d2 = kNoDistance;
  // Index into the kept triangles near the mouth, not into the surface's full list.
  std::size_t triangle = 0;
  std::array<float, 3> weights{};
};

// The first three kinds have fixed texts; the other two leave the switch and pass on the fault's
// own text behind the prefix.
std::string template_fault_text(SurfaceFault fault) {
  switch (fault.kind) {
    case SurfaceFault::Kind::no_stream: return "Vorbild: kein Renderteil";
    case SurfaceFault::Kind::no_sections: return "Vorbild: keine Abschnitte";
    case SurfaceFault::Kind::no_triangles: return "Vorbild: kein Dreieck am Mund";
    case SurfaceFault::Kind::unreadable:
    case SurfaceFault::Kind::damaged_strip: break;
  }
  return "Vorbild: " + fault.text;
}

// The check list of a template position: every corner's pairs scaled by its weight.
InfluenceList scaled_corner_pairs(const TargetTriangle& t, const std::array<float, 3>& weights,
                                  std::span<const TemplateCorner> corners) {
  // The same bone may appear up to once per corner pair. The pairs stay unmerged because
  // jaw_share, which reads the list, just adds them up.
  InfluenceList list;
  for (std::size_t k = 0; k < 3; ++k) {
    // Rounding can leave a barycentric weight slightly below zero; it is clamped so that no pair
    // gets a negative weight.
    const float share = std::max(weights[k], 0.0f);
    for (const Influence& e : corners[t.corners[k]].binding) {
      list.push_back({e.bone, quantize_weight(static_cast<float>(e.weight) * share)});
    }
  }
  return list;
}

}  // namespace

float jaw_share(const InfluenceList& list, std::span<const MeshBone> bones) {
  std::uint32_t total = 0;
  std::uint32_t jaw = 0;
  std::uint32_t corner = 0;
  for (const Influence& e : list) {
    total += e.weight;
    if (e.bone >= bones.size()) continue;
    const std::string_view name = bones[e.bone].name;
    // The space in " Mouth" matters: "BF L Mouth" is a mouth corner and counts half, while "BF
    // UpMouth" matches neither test and counts only in the total. Equal weights on those two give
    // 0.5 * 100 / 200 = 0.25.
    if (name == "BF Jaw" || name.ends_with("BtmMouth")) {
      jaw += e.weight;
    } else if (name.ends_with(" Mouth")) {
      corner += e.weight;
    }
  }
  if (total == 0) return 0.0f;
  return (static_cast<float>(jaw) + 0.5f * static_cast<float>(corner)) / static_cast<float>(total);
}

// Fills spreads, centre and empty marks first, so these are in place for open_mouth even when the
// step ends early for want of a target or donor jaw. Then it marks the points, gathers the target
// triangles near the mouth once, and rebinds from that list.
FitStepResult mouth_side(FitContext& context) {
  FitModel& model = context.model;
  const std::size_t count = model.points.size();
  const BoneSpreads spreads = donor_spreads(model.points);
  model.donor_bone_spread = spreads.spread;
  model.point_spread.assign(count, kNoSpread);
  for (std::size_t i = 0; i < count; ++i) {
    const SkinVertex& p = model.points[i];
    for (std::size_t s = 0; s < 4; ++s) {
      // A point takes the smallest spread among the bones that move it. The at() cannot miss,
      // since every weighted slot gave its bone an entry; a point without weight keeps the largest
      // double.
      if (p.weights[s] != 0) model.point_spread[i] = std::min(model.point_spread[i], spreads.spread.at(p.bones[s]));
    }
  }
  model.mouth_centre = mouth_centre_of(model);
  model.mouth_side_marks.assign(count, kMouthSideNone);

  const std::optional<std::uint8_t> target_jaw = first_bone_named(model.bones, "BF Jaw");
  if (!target_jaw) return {};
  const std::optional<std::uint8_t> jaw = donor_jaw(model, spreads, *target_jaw);
  if (!jaw) return {};

  const Vec3 centre = as_vec(model.mouth_centre);
  for (std::size_t i = 0; i < count; ++i) {
    if (i < model.eyeball_marks.size() && model.eyeball_marks[i]) continue;
    if (squared_distance(position_of(model.points[i]), centre) > kMarkRadiusSquared) continue;
    model.mouth_side_marks[i] = side_of(model.points[i], *jaw);
  }

  std::vector<std::uint32_t> candidates;
  for (std::uint32_t t = 0; t < model.target_triangles.size(); ++t) {
    if (has_corner_within(model.target_triangles[t], model.target_vertices, centre, kCandidateRadiusSquared, true)) {
      candidates.push_back(t);
    }
  }

  std::uint64_t to_jaw = 0;
  std::uint64_t to_head = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t side = model.mouth_side_marks[i];
    if (side == kMouthSideNone || model.binding[i].empty()) continue;
    // A share of exactly 0.5 lies on both sides, so a point bound only to a mouth corner bone is
    // left alone whichever mark it has.
    if (on_side(jaw_share(model.binding[i], model.bones), side)) continue;
    auto found = nearest_on_side(model, position_of(model.points[i]), side, candidates);
    // No candidate on the wanted side: the point keeps its inherited binding and distance.
    if (!found) continue;
    model.binding[i] = std::move(found->first);
    model.nearest_distance[i] = std::sqrt(std::max(found->second, 0.0f));
    ++(side == kMouthSideJaw ? to_jaw : to_head);
  }
  if (to_jaw + to_head != 0) {
    context.push_report(fmt::format(
        "  Mundseite nachgezogen (DA-Kiefer Nr {}): {} Punkte auf die Kieferseite, {} auf die Kopfseite", *jaw, to_jaw,
        to_head));
  }
  return {};
}

// Both failures return before the first binding is written, so an error leaves
// template_lip_bindings as it was. Points for which no usable binding arises also keep their
// entry, and only written ones are counted.
std::expected<std::uint64_t, std::string> analyse_template(
    std::span<const std::uint8_t> reference, const Package& package, std::span<const SkinVertex> points,
    std::vector<std::optional<InfluenceList>>& template_lip_bindings, std::span<const std::uint8_t> eyeball_marks,
    const std::array<float, 3>& mouth_centre, std::span<const std::uint8_t> mouth_side_marks,
    std::span<const MeshBone> target_bones) {
  // The strip check refuses a corner beyond the reference's vertices before any is looked up.
  auto surface = read_mesh_surface(reference, package, StripRule::reference);
  if (!surface) return std::unexpected(template_fault_text(std::move(surface.error())));

  const std::vector<MeshBone> bones = read_skeleton_bones(reference, package.names);
  std::vector<std::optional<std::uint8_t>> to_target(bones.size());
  // Reference and target may number their bones differently, so they are matched by exact name; a
  // bone the target lacks stays empty here.
  for (std::size_t b = 0; b < bones.size(); ++b) to_target[b] = first_bone_named(target_bones, bones[b].name);

  const Vec3 centre = as_vec(mouth_centre);
  std::vector<TargetTriangle> kept;
  std::vector<TemplateCorner> corners(surface->vertices.size());
  for (const TargetTriangle& t : surface->triangles) {
    if (!has_corner_within(t, surface->vertices, centre, kTemplateRadiusSquared, false)) continue;
    kept.push_back(t);
    for (const std::uint16_t v : t.corners) {
      // Neighbouring triangles share vertices, so each binding is worked out once, with the
      // palette of the section of the first kept triangle that uses the vertex.
      if (corners[v].made) continue;
      corners[v] = {true, bone_weights_of_vertex(surface->vertices[v], surface->sections[t.section].palette)};
    }
  }
  if (kept.empty()) return std::unexpected(std::string("Vorbild: kein Dreieck am Mund"));

  std::uint64_t marked = 0;
  for (std::size_t i = 0; i < points.size() && i < template_lip_bindings.size(); ++i) {
    if (i < eyeball_marks.size() && eyeball_marks[i]) continue;
    const Vec3 point = position_of(points[i]);
    if (squared_distance(point, centre) > kMarkRadiusSquared) continue;
    const std::uint8_t side = i < mouth_side_marks.size() ? mouth_side_marks[i] : kMouthSideNone;

    // `overall` is the nearest triangle of any side, `right` the nearest on the point's side. The
    // first steps in only when no kept triangle fits the side; for a point without a mark both end
    // up the same.
    TemplateHit overall;
    TemplateHit right;
    for (std::size_t k = 0; k < kept.size(); ++k) {
      const auto [a, b, c] = corners_of(kept[k], surface->vertices);
      const Vec3 q = closest_point_on_triangle(point, a, b, c);
      const float d2 = squared_distance(q, point);
      if (d2 < overall.d2) overall = {true, d2, k, barycentric_weights(q, a, b, c)};
      if (!(d2 < right.d2)) continue;
      const std::array<float, 3> weights = barycentric_weights(q, a, b, c);
      if (side != kMouthSideNone) {
        const float share = jaw_share(scaled_corner_pairs(kept[k], weights, corners), bones);
        if (side == kMouthSideJaw ? share < 0.5f : share > 0.5f) continue;
      }
      right = {true, d2, k, weights};
    }
    const TemplateHit& chosen = right.found ? right : overall;
    if (!chosen.found) continue;

    // The template's weight on bones the target lacks goes to the mapped bones in proportion.
    HashedWeights mapped;
    float all = 0;
    float unmapped = 0;
    const TargetTriangle& t = kept[chosen.triangle];
    for (std::size_t k = 0; k < 3; ++k) {
      const float share = std::max(chosen.weights[k], 0.0f);
      for (const Influence& e : corners[t.corners[k]].binding) {
        const float weight = static_cast<float>(e.weight) * share;
        all += weight;
        const std::optional<std::uint8_t> bone = e.bone < to_target.size() ? to_target[e.bone] : std::nullopt;
        if (bone) {
          mapped[*bone] += weight;
        } else {
          unmapped += weight;
        }
      }
    }
    if (mapped.empty()) continue;
    // Example: of 200 in all, 100 sits on bones the target lacks, so the factor is 200 / 100 = 2
    // and the mapped 100 becomes 200. A mapped bone can come from a corner of share 0 while all
    // real weight is unmapped; the second test then avoids a division by zero.
    const float factor = unmapped > 0.0f && unmapped < all ? all / (all - unmapped) : 1.0f;
    InfluenceList list = quantize_scaled_weights_u16(std::move(mapped), factor);
    sort_and_trim(list);
    if (list.empty()) continue;
    template_lip_bindings[i] = std::move(list);
    ++marked;
  }
  return marked;
}

FitStepResult open_mouth(FitContext& context) {
  FitModel& model = context.model;
  const std::size_t count = model.points.size();
  // Drops bindings of an earlier run and gives the list one entry per point, the size
  // analyse_template's loop is bounded by.
  model.template_lip_bindings.assign(count, std::nullopt);
  std::vector<std::uint8_t> fine(model.bones.size(), 0);
  bool any_fine = false;
  for (std::size_t b = 0; b < model.bones.size(); ++b) {
    const std::string& name = model.bones[b].name;
    fine[b] = name.find("Mouth") != std::string::npos || name == "BF Cheeks";
    any_fine = any_fine || fine[b];
  }
  const std::uint8_t jaw = first_bone_named(model.bones, "BF Jaw").value_or(kJawWithoutName);

  const Vec3 centre = as_vec(model.mouth_centre);
  // With no point within 5.0 of the centre this stays at the largest double, and the face counts
  // as covered.
  double spread = kNoSpread;
  for (std::size_t i = 0; i < count && i < model.point_spread.size(); ++i) {
    if (length(position_of(model.points[i]) - centre) <= 5.0f) spread = std::min(spread, model.point_spread[i]);
  }

  if (spread < kOpenMouthSpread) {
    model.covered_face = false;
    const auto& reference = context.inputs.reference_mesh;
    const std::span<const std::uint8_t> target = context.inputs.target_mesh;
    std::uint64_t marked = 0;
    // Byte-for-byte comparison: a reference identical to the target has no other lips to lend, so
    // the inherited bindings stay.
    if (reference && !std::ranges::equal(*reference, target)) {
      auto done = analyse_template(*reference, *context.inputs.target_package, model.points,
                                   model.template_lip_bindings, model.eyeball_marks, model.mouth_centre,
                                   model.mouth_side_marks, model.bones);
      if (!done) return std::unexpected(std::move(done.error()));
      marked = *done;
    }
    if (marked > 0) {
      context.push_report(fmt::format(
          "  Mund offen (DAs oertlichster Fensterknochen: Streumass {:.1f}) -- Lippen nach dem offenen Vorbild "
          "vorgemerkt ({} Punkte)",
          spread, marked));
    } else {
      context.push_report(fmt::format(
          "  Mund offen (DAs oertlichster Fensterknochen: Streumass {:.1f}) -- CTs Lippen bleiben vererbt", spread));
    }
    return {};
  }

  model.covered_face = true;
  if (!any_fine) return {};
  // "BF Jaw" is not among the fine bones, so weight already on the jaw stays there.
  const auto is_fine = [&fine](std::uint8_t bone) { return bone < fine.size() && fine[bone]; };
  std::uint64_t freed = 0;
  std::uint32_t moved = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (i < model.eyeball_marks.size() && model.eyeball_marks[i]) continue;
    InfluenceList& list = model.binding[i];
    if (std::none_of(list.begin(), list.end(), [&](const Influence& e) { return is_fine(e.bone); })) continue;
    // The jaw is named as receiver for points with nothing but fine weight. The returned amounts
    // are added up for the report.
    moved += hand_over_weight(list, is_fine, jaw);
    ++freed;
  }
  if (freed > 0) {
    std::uint64_t fine_count = 0;
    // The flags are 0 or 1, so their sum is the number of fine bones.
    for (const std::uint8_t f : fine) fine_count += f;
    context.push_report(fmt::format(
        "  Maske von den Lippen geloest: {} Punkte, {} Gewicht von {} feinen Mundknochen umgehaengt (Kiefer bleibt)",
        freed, moved, fine_count));
  }
  return {};
}

}  // namespace bs
