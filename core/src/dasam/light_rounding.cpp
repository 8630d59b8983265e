/*
 * Measures where light triangles sit in the textures, records which sections use each point, and
 * then replaces the skin with a rounded one. The three steps hand their results on through the
 * shared `FitModel`: `goggle_light_spot` fills `light_mapping`, `prepare_output` reads it to mark
 * special points, and `round_3d` reads those marks and the section lists to decide which places
 * may be rounded. They must run in this order on the same points, since `round_3d` indexes the
 * marks and lists without checking their length. Once it has replaced the mesh, per-point lists
 * filled earlier still describe the points before rounding.
 */
#include "dasam/light_rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "dasam/fit_env.h"
#include "dasam/places.h"

namespace bs {

namespace {

constexpr float kLightBoxMargin = 6.0f;
constexpr float kMouthClearance = 5.0f;  // head points nearer the mouth stay unrounded as head

// A light is matched by two keys: `kind` finds its donor triangles, `material` finds its target
// sections.
bool is_light_kind(std::span<const LightMaterial> lights, std::uint16_t kind) {
  return std::any_of(lights.begin(), lights.end(), [&](const LightMaterial& light) { return light.kind == kind; });
}

// The lowest and highest corner coordinates of the light triangles, widened by the margin; none
// without a light triangle. Coordinates that are no numbers are left out.
struct Box {
  // The bounds start inverted so that the first real coordinate replaces both. An axis that gets
  // none stays inverted, because 6 is lost in rounding at this magnitude, and the box then holds
  // nothing.
  std::array<float, 3> lo{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::max()};
  std::array<float, 3> hi{std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
                          std::numeric_limits<float>::lowest()};

  bool holds(const SkinVertex& v) const {
    const float p[3] = {v.x, v.y, v.z};
    for (std::size_t k = 0; k < 3; ++k) {
      // Both bounds are inclusive: corners from x = 0 to 2 give -6 to 8, and a vertex at 8 is
      // inside. Written as a negation so that a NaN coordinate falls outside.
      if (!(lo[k] <= p[k] && p[k] <= hi[k])) return false;
    }
    return true;
  }
};

std::optional<Box> light_box(const FitModel& model, std::span<const LightMaterial> lights) {
  std::optional<Box> box;
  for (const HautTriangle& triangle : model.triangles) {
    if (!is_light_kind(lights, triangle.kind)) continue;
    if (!box) box.emplace();
    for (const std::uint16_t corner : triangle.corners) {
      const SkinVertex& p = model.points[corner];
      const float c[3] = {p.x, p.y, p.z};
      for (std::size_t k = 0; k < 3; ++k) {
        if (std::isnan(c[k])) continue;
        box->lo[k] = std::min(box->lo[k], c[k]);
        box->hi[k] = std::max(box->hi[k], c[k]);
      }
    }
  }
  if (box) {
    // The margin is added after all corners are in; inside the loop it would pile up with each
    // triangle.
    for (std::size_t k = 0; k < 3; ++k) {
      box->lo[k] -= kLightBoxMargin;
      box->hi[k] += kLightBoxMargin;
    }
  }
  return box;
}

// Per light material name, the texture rectangle of its sections' vertices (inside the box when
// one is given).
std::map<std::string, TextureRect> target_rectangles(const FitModel& model, std::span<const LightMaterial> lights,
                                                     const Box* box) {
  std::map<std::string, TextureRect> rects;
  // Without vertices, `size() - 1` below would wrap around to the largest index.
  if (model.target_vertices.empty()) return rects;
  const std::uint64_t last_vertex = model.target_vertices.size() - 1;
  for (const SectionEntry& entry : model.sections) {
    const bool light = std::any_of(lights.begin(), lights.end(),
                                   [&](const LightMaterial& l) { return l.material == entry.material; });
    if (!light) continue;
    // `max_vertex` is inclusive and may lie beyond the vertices: a section 0..9 over three
    // vertices visits 0..2. A section starting past the end visits none.
    const std::uint64_t last = std::min(entry.section.max_vertex, last_vertex);
    for (std::uint64_t v = entry.section.min_vertex; v <= last; ++v) {
      const SkinVertex& vertex = model.target_vertices[v];
      if (box && !box->holds(vertex)) continue;
      // The entry is created by the first vertex that counts, so a material without one is absent
      // from the map; the caller's test for an empty map relies on this. Sections of the same
      // material share one rectangle.
      rects[entry.material].add(vertex.u, vertex.v);
    }
  }
  return rects;
}

// A bone beyond the skeleton gets the empty name, which matches none of the name tests below.
std::string_view bone_name(std::span<const MeshBone> bones, std::uint8_t bone) {
  return bone < bones.size() ? std::string_view(bones[bone].name) : std::string_view();
}

// Besides the head bone itself, face bones such as "BF L Eye" count, but not the ones that move
// with the mouth and jaw.
bool counts_as_head(std::string_view name) {
  if (name == "B Head") return true;
  if (!name.starts_with("BF ")) return false;
  return name != "BF Jaw" && name != "BF Cheeks" && name.find("Mouth") == std::string_view::npos;
}

// "BR Shoulder", "BR Wrist" and their like: the right arm's twist helpers, named with the three
// characters "BR " in front (a name with "B R " in front is an ordinary bone of the right side).
bool is_right_helper(std::string_view name) {
  return name.starts_with("BR ") &&
         (name.find("Shoulder") != std::string_view::npos || name.find("Wrist") != std::string_view::npos);
}

bool counts_as_arm(std::string_view name) {
  return name.find("UpperArm") != std::string_view::npos || name.find("Forearm") != std::string_view::npos ||
         is_right_helper(name);
}

// Returns 1 for head, 2 for arm and 0 for the rest. Head is tested first, so a point that meets
// both conditions is head.
std::uint8_t region_class(const FitModel& model, std::size_t point, float left_margin, float right_margin) {
  const InfluenceList& list = model.binding[point];
  std::uint64_t total = 0, head = 0, arm = 0;
  for (const Influence& entry : list) {
    // Added before the name test, so weight on a bone beyond the skeleton still counts against the
    // head and arm shares.
    total += entry.weight;
    const std::string_view name = bone_name(model.bones, entry.bone);
    if (name.empty()) continue;
    if (counts_as_head(name)) head += entry.weight;
    if (counts_as_arm(name)) arm += entry.weight;
  }
  // An unbound point would otherwise pass the tests for half the weight, since 2 * 0 >= 0.
  if (total == 0) return 0;
  const SkinVertex& p = model.points[point];
  const float dx = p.x - model.mouth_centre[0];
  const float dy = p.y - model.mouth_centre[1];
  const float dz = p.z - model.mouth_centre[2];
  // Half the weight is enough, compared in integers: 128 of 255 passes as 256 >= 255, 127 does
  // not. A head point too near the mouth goes on to the arm test.
  if (std::sqrt(dx * dx + dy * dy + dz * dz) > kMouthClearance && 2 * head >= total) return 1;
  const float margin = p.x > 0.0f ? left_margin : right_margin;
  // With a margin of 0 or less, as when the hand bone is missing, no point on that side becomes
  // arm.
  if (2 * arm >= total && margin > std::fabs(p.x)) return 2;
  return 0;
}

template <typename T>
T mark_of(const std::vector<T>& marks, std::size_t i) {
  return i < marks.size() ? marks[i] : T{};
}

// Counts the places whose points some section writes differently, and marks the points of the
// places that every section writes alike.
std::uint64_t mark_uniform_places(FitModel& model) {
  const Places places = number_places(model.points);
  std::vector<std::vector<std::uint32_t>> points_of(places.positions.size());
  // Inverts the point-to-place table, so that all points at one position are judged together and
  // one differing copy disqualifies the whole place.
  for (std::uint32_t p = 0; p < places.of_point.size(); ++p) points_of[places.of_point[p]].push_back(p);
  model.uniform_marks.assign(model.points.size(), 0);
  std::uint64_t differing = 0;
  for (const std::vector<std::uint32_t>& points : points_of) {
    bool uniform = true;
    bool processed = false;
    std::optional<std::vector<std::pair<std::uint8_t, std::uint8_t>>> first;
    for (const std::uint32_t p : points) {
      // These points disqualify their place whatever bytes the sections write.
      if (model.special_marks[p] != 0 || mark_of(model.holster_offsets, p) != 0.0f || mark_of(model.eyeball_marks, p) != 0) {
        uniform = false;
      }
      for (const std::uint64_t s : model.output_sections[p]) {
        processed = true;
        auto written = section_byte_binding(model.binding[p], model.sections[s].palette);
        // The palette carries none of the point's bones, so this section cannot write it like the
        // others.
        if (!written) {
          uniform = false;
        } else if (!first) {
          first = std::move(written);
        } else if (*written != *first) {
          // Bindings from different palettes can be compared because they are in skeleton bone
          // numbers and sorted. A place written (1, 255) in one section and (1, 200), (4, 55) in
          // another is not uniform.
          uniform = false;
        }
      }
    }
    // A place that no section uses is neither counted as differing nor marked.
    if (!processed) continue;
    if (!uniform) {
      ++differing;
    } else {
      for (const std::uint32_t p : points) model.uniform_marks[p] = 1;
    }
  }
  return differing;
}

RoundingInfluences rounding_binding(const InfluenceList& list, std::span<const MeshBone> bones) {
  RoundingInfluences out;
  out.reserve(list.size());
  for (const Influence& entry : list) {
    std::uint8_t bone = entry.bone;
    // A helper's weight goes to its parent bone. The name matched, so `bone` lies within `bones`.
    // If the list also holds the parent, the result has two entries for that bone; they are not
    // merged here.
    if (is_right_helper(bone_name(bones, bone))) bone = static_cast<std::uint8_t>(bones[bone].parent & 0xFF);
    out.emplace_back(bone, entry.weight);
  }
  return out;
}

}  // namespace

float hand_margin_x(std::span<const BoneTransform> transforms, std::span<const MeshBone> bones, float rund_hand,
                    std::string_view side) {
  const std::string name = fmt::format("B {} Hand", side);
  for (std::size_t b = 0; b < bones.size() && b < transforms.size(); ++b) {
    // With the hand at x = -30 and `rund_hand` 4 the margin is 26. A `rund_hand` larger than the
    // distance makes it negative.
    if (bones[b].name == name) return std::fabs(transforms[b].position[0]) - rund_hand;
  }
  return 0.0f;
}

std::optional<std::vector<std::pair<std::uint8_t, std::uint8_t>>> section_byte_binding(const InfluenceList& binding,
                                                                                      std::span<const std::uint8_t> palette) {
  // The bones are now positions in `palette`, which is why they are looked up there again when the
  // pairs are written.
  InfluenceList local = renumber_influence_bones(binding, palette);
  if (local.empty()) return std::nullopt;
  // Has to come before the cut to four, which drops entries from the end.
  sort_canonical(local);
  if (local.size() > 4) local.resize(4);
  std::uint32_t total = influence_total(local);
  // If all weights are 0, every byte below is 0 and the first entry receives the full 255 as rest.
  if (total == 0) total = 1;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> written;
  std::uint32_t rest = 255;
  for (const Influence& entry : local) {
    // Truncation leaves a rest: weights 3, 2, 2 of 7 give 109, 72, 72, which is 2 short of 255, so
    // the heaviest ends at 111.
    const std::uint32_t byte = std::min<std::uint32_t>(std::uint32_t{entry.weight} * 255 / total, rest);
    written.emplace_back(palette[entry.bone], static_cast<std::uint8_t>(byte));
    rest -= byte;
  }
  // Must happen while the heaviest entry is still in front, before the sort by bone.
  written.front().second = static_cast<std::uint8_t>(std::min<std::uint32_t>(written.front().second + rest, 255));
  std::erase_if(written, [](const auto& pair) { return pair.second == 0; });
  std::sort(written.begin(), written.end());
  return written;
}

RoundingParams rounding_params(const EnvLookup& env) {
  RoundingParams params;
  // The crease angles are indexed by region class, 1 for head and 2 for arm; entries 0 and 3 keep
  // their defaults.
  params.crease_angles[1] = fit_var_number(env, FitVar::rund_knick_kopf);
  params.crease_angles[2] = fit_var_number(env, FitVar::rund_knick_arm);
  params.levels = fit_var_count(env, FitVar::rund_stufen);
  params.min_bulge = fit_var_number(env, FitVar::rund_pfeil);
  params.min_length = fit_var_number(env, FitVar::rund_kurz);
  params.max_weight_change = fit_var_number(env, FitVar::rund_gelenk);
  return params;
}

FitStepResult goggle_light_spot(FitContext& context) {
  FitModel& model = context.model;
  const std::span<const LightMaterial> lights = context.inputs.light_materials;
  if (lights.empty()) return {};

  const std::optional<Box> box = light_box(model, lights);
  // Without a light triangle the box holds nothing, so the first pass finds nothing.
  std::map<std::string, TextureRect> target;
  if (box) target = target_rectangles(model, lights, &*box);
  if (!target.empty()) {
    context.push_report("  Leuchtfleck an der Lage der DA-Leuchte gemessen");
  } else {
    // The second pass takes whole sections and runs if no light vertex of any material lay in the
    // box. If one material had a hit, another without one gets no rectangle and stays unmapped.
    target = target_rectangles(model, lights, nullptr);
  }

  std::map<std::uint16_t, TextureRect> donor;
  for (const HautTriangle& triangle : model.triangles) {
    if (!is_light_kind(lights, triangle.kind)) continue;
    for (const std::uint16_t corner : triangle.corners) donor[triangle.kind].add(model.points[corner].u, model.points[corner].v);
  }

  for (std::size_t t = 0; t < model.triangles.size() && t < model.triangle_sections.size(); ++t) {
    const auto light = std::find_if(lights.begin(), lights.end(),
                                    [&](const LightMaterial& l) { return l.kind == model.triangles[t].kind; });
    if (light == lights.end()) continue;
    const auto from = donor.find(light->kind);
    const auto to = target.find(light->material);
    if (from == donor.end() || to == target.end()) continue;
    // The mapping is per section, so with several light triangles in a section the last one
    // decides.
    model.light_mapping[model.triangle_sections[t]] = {from->second, to->second};
  }
  if (!model.light_mapping.empty()) {
    context.push_report(fmt::format("  {} Abschnitt(e) auf CTs Leuchtfleck abgebildet", model.light_mapping.size()));
  }
  return {};
}

FitStepResult prepare_output(FitContext& context) {
  FitModel& model = context.model;
  const std::span<const LightMaterial> lights = context.inputs.light_materials;
  // Both lists are rebuilt from scratch, so a repeated run keeps nothing from the one before.
  model.output_sections.assign(model.points.size(), {});
  model.special_marks.assign(model.points.size(), 0);
  for (std::size_t t = 0; t < model.triangles.size(); ++t) {
    const HautTriangle& triangle = model.triangles[t];
    const std::uint64_t section = model.triangle_sections[t];
    // The last condition needs `light_mapping` filled beforehand; it also makes ordinary triangles
    // special when their section is mapped.
    const bool special = is_light_kind(lights, triangle.kind) || mark_of(model.eye_triangle_marks, t) != 0 ||
                         model.light_mapping.contains(section);
    for (const std::uint16_t corner : triangle.corners) {
      std::vector<std::uint64_t>& list = model.output_sections[corner];
      if (std::find(list.begin(), list.end(), section) == list.end()) list.push_back(section);
      // One special triangle is enough: the mark stays even if the corner's other triangles are
      // ordinary.
      if (special) model.special_marks[corner] = 1;
    }
  }
  return {};
}

FitStepResult round_3d(FitContext& context) {
  FitModel& model = context.model;
  const EnvLookup& env = context.inputs.env;
  // Works on the points before rounding, so it has to run before `model.points` is replaced.
  const std::uint64_t differing = mark_uniform_places(model);

  const float rund_hand = fit_var_number(env, FitVar::rund_hand);
  const float left_margin = hand_margin_x(model.bone_transforms, model.bones, rund_hand, "L");
  const float right_margin = hand_margin_x(model.bone_transforms, model.bones, rund_hand, "R");
  model.region_classes.assign(model.points.size(), 0);
  std::uint64_t head_points = 0, arm_points = 0;
  for (std::size_t p = 0; p < model.points.size(); ++p) {
    model.region_classes[p] = region_class(model, p, left_margin, right_margin);
    head_points += model.region_classes[p] == 1;
    arm_points += model.region_classes[p] == 2;
  }

  RoundingInput input;
  input.vertices = model.points;
  input.triangles.reserve(model.triangles.size());
  // The kind travels as the fourth number and the section as a tag, so that each triangle that
  // comes back still carries both.
  for (const HautTriangle& t : model.triangles) input.triangles.push_back({t.corners[0], t.corners[1], t.corners[2], t.kind});
  input.triangle_tags = model.triangle_sections;
  input.region_classes = model.region_classes;
  // Points outside the uniform places are passed on as not allowed.
  input.allowed.assign(model.uniform_marks.begin(), model.uniform_marks.end());
  input.influences.reserve(model.points.size());
  for (const InfluenceList& list : model.binding) input.influences.push_back(rounding_binding(list, model.bones));

  auto rounded = round_mesh(input, rounding_params(env));
  // A failure here leaves the mesh as it was, though `uniform_marks` and `region_classes` are
  // already rewritten.
  if (!rounded) return std::unexpected(fmt_rounding_error(rounded.error()));

  std::vector<std::pair<std::uint64_t, std::uint64_t>> levels;
  for (const LevelStats& level : rounded->level_stats) levels.emplace_back(level.split_edges, level.bulged_edges);
  context.push_report(fmt::format(
      "  3d: abgerundet -- {} -> {} Dreiecke, {} neue Punkte; Kanten geteilt je Stufe {} (davon gewoelbt), groesster "
      "Pfeil {:.3f}; {} Orte im Gebiet Kopf, {} Arm, {} Orte nicht ueberall gleich geschrieben",
      model.triangles.size(), rounded->triangles.size(), rounded->vertices.size() - rounded->input_vertex_count, levels,
      rounded->max_bulge, head_points, arm_points, differing));
  if (fit_var_flag(env, FitVar::rund_zeig)) {
    for (const BulgeNote& note : rounded->largest_bulges) {
      context.diagnostic(fmt::format("    Pfeil {:.3f} auf Kante {:.2f} bei {:.1f},{:.1f},{:.1f}", note.bulge, note.length,
                                     note.x, note.y, note.z));
    }
  }
  // Triangle corners are 16-bit indices. The limit is tested before the model's mesh is touched,
  // but after the report line has been pushed.
  if (rounded->vertices.size() > kMaxRoundedVertices) {
    return std::unexpected(fmt::format("Abrunden: {} Punkte sprengen den u16-Index", rounded->vertices.size()));
  }

  // The report above needed the old triangle count, so the mesh is replaced only now.
  model.points = std::move(rounded->vertices);
  model.triangles.clear();
  model.triangles.reserve(rounded->triangles.size());
  for (const RoundingTriangle& t : rounded->triangles) model.triangles.push_back({{t[0], t[1], t[2]}, t[3]});
  model.triangle_sections = std::move(rounded->triangle_tags);
  model.rounding = 1;
  model.new_point_parents = std::move(rounded->parents);
  // The number of points before rounding, which is also the length of the marks and region classes
  // made above.
  model.donor_point_count = rounded->input_vertex_count;
  model.rounded = true;
  return {};
}

}  // namespace bs
