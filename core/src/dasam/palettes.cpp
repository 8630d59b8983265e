/*
 * Assigns skin triangles to mesh sections and then adjusts the sections' bone palettes to the
 * bones those triangles need. special_material picks a section per triangle by how much of the
 * corners' weight its palette carries; eye_section overrides that for triangles touching an
 * eyeball point and smooths the rest by a neighbour vote. gaze_for_lips then swaps unneeded
 * palette slots for missing bones, so it has to run once model.triangle_sections is settled. The
 * steps share their state through FitModel: the coverage measure reads binding copies taken around
 * steps 24 and 26, while the eye and palette work reads the current binding. SectionVertexGrid
 * answers the nearest-section question when no palette carries any weight of a triangle.
 */
#include "dasam/palettes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "text/debug_text.h"
#include "text/utf8.h"

namespace bs {

namespace {

// Start value below any real share, so the first candidate in best_covering wins its comparison.
constexpr float kLowest = std::numeric_limits<float>::lowest();
constexpr float kSmallestShareSlack = 0.1f;  // smaller differences of the smallest share defer to the overall share
// How much a triangle may lose in smallest and overall share when the neighbour vote moves it.
constexpr float kVoteSmallestSlack = 0.01f;
constexpr float kVoteOverallSlack = 0.02f;
constexpr std::size_t kVotePasses = 3;
// Corner index pairs of a triangle's three edges; the last pair closes the ring.
constexpr std::array<std::array<std::size_t, 2>, 3> kEdges{{{0, 1}, {1, 2}, {2, 0}}};

bool carries(std::span<const std::uint8_t> palette, std::uint8_t bone) {
  return std::find(palette.begin(), palette.end(), bone) != palette.end();
}

// The list of point `point` in a binding copy; a copy that a step did not take holds nothing.
const InfluenceList& copied_list(const std::vector<InfluenceList>& copy, std::uint32_t point) {
  // A static empty list gives the returned reference something that outlives the call.
  static const InfluenceList kNone;
  return point < copy.size() ? copy[point] : kNone;
}

// Raw weight sums of one point: `covered` is the part on bones in the palette, so it is at most
// `total`.
struct Carried {
  float covered = 0;
  float total = 0;
};

Carried carried_weight(const InfluenceList& list, std::span<const std::uint8_t> palette) {
  Carried sum;
  for (const Influence& entry : list) {
    const float w = static_cast<float>(entry.weight);
    if (carries(palette, entry.bone)) sum.covered += w;
    sum.total += w;
  }
  return sum;
}

// The mark list may be shorter than the point list; a point past its end counts as unmarked.
bool has_eyeball_mark(const FitModel& model, std::uint32_t point) {
  return point < model.eyeball_marks.size() && model.eyeball_marks[point] != 0;
}

std::string_view bone_name(std::span<const MeshBone> bones, std::uint8_t bone) {
  return bone < bones.size() ? std::string_view(bones[bone].name) : std::string_view("?");
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that contains `from` cannot
  // loop.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

Vec3 position_of(const SkinVertex& v) { return {v.x, v.y, v.z}; }

Vec3 triangle_centre(const FitModel& model, const HautTriangle& triangle) {
  const Vec3 a = position_of(model.points[triangle.corners[0]]);
  const Vec3 b = position_of(model.points[triangle.corners[1]]);
  const Vec3 c = position_of(model.points[triangle.corners[2]]);
  return {(a.x + b.x + c.x) / 3.0f, (a.y + b.y + c.y) / 3.0f, (a.z + b.z + c.z) / 3.0f};
}

// The root is left out because only the order of distances matters to the caller.
float squared_distance(Vec3 a, Vec3 b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  const float dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// ---- Step 32

std::vector<std::uint64_t> light_sections(const FitInputs& inputs, const FitModel& model, std::uint16_t kind) {
  std::vector<std::uint64_t> found;
  for (std::uint64_t s = 0; s < model.sections.size(); ++s) {
    // Kind and material must match in the same light entry; a material paired with a different
    // kind does not qualify.
    const bool paired = std::any_of(inputs.light_materials.begin(), inputs.light_materials.end(), [&](const LightMaterial& light) {
      return light.kind == kind && light.material == model.sections[s].material;
    });
    if (paired) found.push_back(s);
  }
  return found;
}

// The candidate whose coverage wins; `overall` receives its overall share.
std::uint64_t best_covering(const FitModel& model, const HautTriangle& triangle, std::span<const std::uint64_t> candidates,
                            float& overall) {
  // `candidates` must not be empty, since the first one is the starting choice.
  std::uint64_t choice = candidates.front();
  Coverage best{kLowest, kLowest};
  for (const std::uint64_t s : candidates) {
    const Coverage c = triangle_coverage(model, triangle, model.sections[s].palette);
    // The worst corner decides only when it differs by more than 0.1. With smallest shares 0.50
    // against 0.45 the overall share decides; with 0.60 against 0.45 the 0.60 wins whatever the
    // overall shares are. Strict comparisons keep the earlier candidate on a tie.
    const bool better = std::fabs(c.smallest - best.smallest) > kSmallestShareSlack ? c.smallest > best.smallest
                                                                                      : c.overall > best.overall;
    if (better) {
      choice = s;
      best = c;
    }
  }
  overall = best.overall;
  return choice;
}

// ---- Steps 34 and 35

// Per section its triangles, in triangle order.
std::vector<std::vector<std::uint32_t>> triangles_by_section(const FitModel& model) {
  std::vector<std::vector<std::uint32_t>> by_section(model.sections.size());
  for (std::uint32_t t = 0; t < model.triangle_sections.size(); ++t) {
    const std::uint64_t s = model.triangle_sections[t];
    // A triangle with a section number out of range is dropped from the grouping.
    if (s < by_section.size()) by_section[s].push_back(t);
  }
  return by_section;
}

// What one section's points ask of its palette. `demand` sums the weight per bone over distinct
// points, and `free_slots` holds ascending palette indices whose present bone none of those points
// uses.
struct SectionNeeds {
  std::map<std::uint8_t, std::uint32_t> demand;
  std::vector<std::pair<std::uint8_t, std::uint32_t>> missing;  // heaviest first, then ascending bone
  std::vector<std::uint32_t> free_slots;
};

// `stamp` holds per point the last round that counted it, so a corner shared by several triangles
// adds its weight once. Each call needs a `round` not used before with the same stamps, otherwise
// points would be skipped as already counted.
SectionNeeds section_needs(const FitModel& model, std::span<const std::uint32_t> triangles,
                           const std::vector<InfluenceList>& lip_aware, std::span<const std::uint8_t> palette,
                           std::vector<std::uint32_t>& stamp, std::uint32_t round) {
  SectionNeeds needs;
  for (const std::uint32_t t : triangles) {
    for (const std::uint16_t p : model.triangles[t].corners) {
      if (stamp[p] == round) continue;
      stamp[p] = round;
      // An entry of weight 0 still creates a demand, so its bone can be reported missing and its
      // slot is not free.
      for (const Influence& entry : lip_aware[p]) needs.demand[entry.bone] += entry.weight;
    }
  }
  for (const auto& [bone, weight] : needs.demand) {
    if (!carries(palette, bone)) needs.missing.emplace_back(bone, weight);
  }
  // The map delivers bones in ascending order and the stable sort keeps that order among equal
  // weights.
  std::stable_sort(needs.missing.begin(), needs.missing.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  for (std::uint32_t slot = 0; slot < palette.size(); ++slot) {
    if (!needs.demand.contains(palette[slot])) needs.free_slots.push_back(slot);
  }
  return needs;
}

// The missing bones that go into the free slots: pair groups, heaviest group first, each taken
// whole when it still fits.
std::vector<std::uint8_t> chosen_bones(std::span<const MeshBone> bones, const SectionNeeds& needs) {
  // Bones whose names differ only in the side marker: "BF R Eye" and "BF L Eye" both get the key
  // "BF Eye". Taking a group whole avoids bringing in one side without the other when both are
  // missing.
  struct Group {
    std::string key;
    std::vector<std::uint8_t> members;
    std::uint64_t weight = 0;
  };
  std::vector<Group> groups;
  for (const auto& [bone, weight] : needs.missing) {
    // Bones beyond the bone table get an empty key and so fall into one common group.
    std::string key = replace_all(replace_all(std::string(bone < bones.size() ? bones[bone].name : std::string()), " R ", " "),
                                  " L ", " ");
    auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.key == key; });
    if (group == groups.end()) group = groups.insert(groups.end(), Group{std::move(key), {}, 0});
    group->members.push_back(bone);
    group->weight += weight;
  }
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.weight > b.weight; });
  std::vector<std::uint8_t> taken;
  for (const Group& group : groups) {
    // Skipping instead of stopping lets a smaller, lighter group use the room: with one free slot
    // a pair is passed over and a later single bone still goes in. The result never outgrows the
    // free slots, which the caller relies on when it indexes them.
    if (taken.size() + group.members.size() > needs.free_slots.size()) continue;
    taken.insert(taken.end(), group.members.begin(), group.members.end());
  }
  return taken;
}

// Step 34's part for one section: its skin points give up their eye bones; the number of points
// whose donor binding changed.
std::uint64_t give_up_gaze_in(FitModel& model, std::span<const std::uint32_t> triangles, std::vector<InfluenceList>& lip_aware) {
  std::bitset<256> eye_bones;
  for (std::size_t b = 0; b < model.bones.size() && b < 256; ++b) {
    if (model.bones[b].name.ends_with(" Eye")) eye_bones.set(b);
  }
  // Bone 6 stands in when no bone is named "B Head".
  const std::uint8_t head = bone_named(model.bones, "B Head", 6);
  std::uint64_t count = 0;
  for (const std::uint32_t t : triangles) {
    for (const std::uint16_t p : model.triangles[t].corners) {
      if (has_eyeball_mark(model, p)) continue;
      // A point shared by several triangles is visited again, but its eye weight is gone by then,
      // so the list stays equal and the point is counted once.
      const InfluenceList before = model.binding[p];
      give_up_gaze(model.binding[p], eye_bones, head);
      // The working list and the template's lip binding must change along with the binding;
      // otherwise the recomputed needs would still ask for the eye bones.
      give_up_gaze(lip_aware[p], eye_bones, head);
      if (p < model.template_lip_bindings.size() && model.template_lip_bindings[p]) {
        give_up_gaze(*model.template_lip_bindings[p], eye_bones, head);
      }
      if (model.binding[p] != before) ++count;
    }
  }
  return count;
}

bool wants_mouth(std::span<const MeshBone> bones, const SectionNeeds& needs) {
  return std::any_of(needs.missing.begin(), needs.missing.end(), [&](const auto& missing) {
    return missing.first < bones.size() && bones[missing.first].name.find("Mouth") != std::string::npos;
  });
}

// The mirror partner's name of a bone with a side marker, or nothing.
std::optional<std::string> mirror_name(std::string_view name) {
  // "BF R Eye" becomes "BF L Eye"; a name holding both markers is treated as a right one.
  if (name.find(" R ") != std::string_view::npos) return replace_all(std::string(name), " R ", " L ");
  if (name.find(" L ") != std::string_view::npos) return replace_all(std::string(name), " L ", " R ");
  return std::nullopt;
}

// Takes back patches that brought in one half of a left/right pair while the other half is in no
// section's palette. Bones without a side marker have no partner to miss and keep their patch.
void undo_orphaned_halves(FitContext& context) {
  FitModel& model = context.model;
  // The union covers the patched palettes of all sections, so a partner carried by a different
  // section is enough. It is taken once, before anything is undone.
  const std::bitset<256> carried = palette_union(model.sections);
  std::bitset<256> orphaned_bones;
  std::vector<PalettePatch> kept;
  std::uint64_t orphaned = 0;
  for (const PalettePatch& patch : model.palette_patches) {
    const std::optional<std::string> mirror =
        patch.bone < model.bones.size() ? mirror_name(model.bones[patch.bone].name) : std::nullopt;
    bool partner_carried = true;
    if (mirror) {
      // A partner missing from the bone table also leaves the patch orphaned.
      partner_carried = false;
      for (std::size_t b = 0; b < model.bones.size() && b < 256; ++b) {
        if (model.bones[b].name == *mirror && carried.test(b)) partner_carried = true;
      }
    }
    if (partner_carried) {
      kept.push_back(patch);
    } else {
      orphaned_bones.set(patch.bone);
      ++orphaned;
    }
  }
  if (orphaned == 0) return;
  for (std::size_t s = 0; s < model.sections.size(); ++s) {
    std::vector<std::uint8_t>& palette = model.sections[s].palette;
    for (std::size_t slot = 0; slot < palette.size(); ++slot) {
      // The slot gets back its bone from the copy made before patching. A slot that held the
      // orphaned bone from the start is rewritten with the same number, so searching all palettes
      // by bone does no harm there.
      if (orphaned_bones.test(palette[slot]) && slot < model.palette_copy[s].size()) palette[slot] = model.palette_copy[s][slot];
    }
  }
  model.palette_patches = std::move(kept);
  context.push_report(fmt::format("  {} verwaiste Paarhaelften wieder ausgebaut", orphaned));
}

}  // namespace

// Measures how much of a triangle's weight `palette` carries: the worst corner's share and the
// share over all three corners. The base is the binding before step 24, and a corner can only be
// lowered by the later copy. With copies that were not taken, both shares come out as 0.
Coverage triangle_coverage(const FitModel& model, const HautTriangle& triangle, std::span<const std::uint8_t> palette) {
  float smallest = 1.0f;
  float covered = 0;
  float total = 0;
  for (const std::uint16_t p : triangle.corners) {
    Carried corner = carried_weight(copied_list(model.binding_before_24, p), palette);
    const InfluenceList& before_26 = copied_list(model.binding_before_26, p);
    // The later list counts only if the point changed between the copies after step 24 and before
    // step 26, so step 24's own change does not lower the share.
    if (before_26 != copied_list(model.binding_after_24, p)) {
      const Carried later = carried_weight(before_26, palette);
      if (later.total > 0 && corner.total > 0 && corner.covered / corner.total > later.covered / later.total) {
        // Scaled to the corner's own total so its influence on the overall share stays the same.
        // With 200 of 255 covered before and 100 of 255 later, the corner counts as 100 of 255.
        corner.covered = (later.covered / later.total) * corner.total;
      }
    }
    // A corner without weight counts as uncovered and pulls the smallest share to 0.
    smallest = std::min(smallest, corner.total == 0 ? 0.0f : corner.covered / corner.total);
    covered += corner.covered;
    total += corner.total;
  }
  return {smallest, total == 0 ? 0.0f : covered / total};
}

std::bitset<256> palette_union(std::span<const SectionEntry> sections) {
  std::bitset<256> bones;
  for (const SectionEntry& section : sections) {
    for (const std::uint8_t bone : section.palette) bones.set(bone);
  }
  return bones;
}

std::uint8_t bone_named(std::span<const MeshBone> bones, std::string_view name, std::uint8_t fallback) {
  // Bone numbers are bytes, so the search ends at 256; the first of several equal names wins.
  for (std::size_t b = 0; b < bones.size() && b < 256; ++b) {
    if (bones[b].name == name) return static_cast<std::uint8_t>(b);
  }
  return fallback;
}

// ---- The grid of section vertices

namespace {

// The candidates' vertices in candidate order, then section vertex order, with their sections
// and vertex numbers.
std::vector<Vec3> candidate_vertices(std::span<const std::uint64_t> candidates,
                                     std::span<const std::vector<std::uint16_t>> section_vertices,
                                     std::span<const SkinVertex> vertices, std::vector<std::uint64_t>& sections,
                                     std::vector<std::uint16_t>& vertex_numbers) {
  std::vector<Vec3> positions;
  // The three lists grow together: entry i of the positions belongs to entry i of `sections` and
  // `vertex_numbers`, which is how a grid hit is traced back. Skipping a vertex must therefore
  // skip it in all three.
  for (const std::uint64_t s : candidates) {
    if (s >= section_vertices.size()) continue;
    for (const std::uint16_t v : section_vertices[s]) {
      if (v >= vertices.size()) continue;
      positions.push_back(position_of(vertices[v]));
      sections.push_back(s);
      vertex_numbers.push_back(v);
    }
  }
  return positions;
}

}  // namespace

// candidate_vertices fills `sections_` and `vertices_` while `grid_` is being initialised. Members
// are initialised in declaration order, so both must be declared before `grid_`.
SectionVertexGrid::SectionVertexGrid(std::span<const std::uint64_t> candidates,
                                     std::span<const std::vector<std::uint16_t>> section_vertices,
                                     std::span<const SkinVertex> vertices)
    : grid_(candidate_vertices(candidates, section_vertices, vertices, sections_, vertices_)),
      first_candidate_(candidates.empty() ? 0 : candidates.front()) {}

std::uint64_t SectionVertexGrid::nearest_section(Vec3 point) const {
  const auto nearest = grid_.nearest(point);
  // With no usable vertex the first candidate is the answer, or 0 if there were no candidates.
  return nearest ? sections_[*nearest] : first_candidate_;
}

std::optional<std::uint16_t> SectionVertexGrid::nearest_vertex(Vec3 point) const {
  const auto nearest = grid_.nearest(point);
  if (!nearest) return std::nullopt;
  return vertices_[*nearest];
}

// Finds the nearest section by checking each candidate vertex in turn, without building a grid.
// The strict comparison keeps the first vertex on equal distance, so candidate order breaks ties.
std::uint64_t nearest_section_vertex_scan(std::span<const std::uint64_t> candidates,
                                          std::span<const std::vector<std::uint16_t>> section_vertices,
                                          std::span<const SkinVertex> vertices, Vec3 point) {
  std::optional<std::uint64_t> best;
  float best_distance = 0;
  for (const std::uint64_t s : candidates) {
    if (s >= section_vertices.size()) continue;
    for (const std::uint16_t v : section_vertices[s]) {
      if (v >= vertices.size()) continue;
      const float d = squared_distance(point, position_of(vertices[v]));
      if (!best || d < best_distance) {
        best = s;
        best_distance = d;
      }
    }
  }
  return best.value_or(candidates.empty() ? 0 : candidates.front());
}

// Moves the weight of the eye bones to the heaviest remaining bone, or to `head` if only eye bones
// were there. From eye 55, head 120 and jaw 80 the result is head 175 and jaw 80.
void give_up_gaze(InfluenceList& list, const std::bitset<256>& eye_bones, std::uint8_t head) {
  std::uint32_t total = 0;
  for (const Influence& entry : list) {
    if (eye_bones.test(entry.bone)) total += entry.weight;
  }
  // Without eye weight the list stays untouched, including eye entries of weight 0.
  if (total == 0) return;
  std::erase_if(list, [&](const Influence& entry) { return eye_bones.test(entry.bone); });
  if (list.empty()) {
    list.push_back({head, static_cast<std::uint16_t>(std::min<std::uint32_t>(total, 65535))});
    return;
  }
  std::size_t heaviest = 0;
  for (std::size_t i = 1; i < list.size(); ++i) {
    // Among equally heavy bones the last one in the list receives the weight.
    if (list[i].weight >= list[heaviest].weight) heaviest = i;
  }
  // The sum is capped at 255, so any excess is dropped.
  list[heaviest].weight = static_cast<std::uint16_t>(std::min<std::uint32_t>(list[heaviest].weight + total, 255));
}

// ---- The steps

FitStepResult special_material(FitContext& context) {
  // Sections with a body material are the default candidates, and the step fails if there are
  // none, even when light sections exist.
  FitModel& model = context.model;
  std::vector<std::uint64_t> body;
  for (std::uint64_t s = 0; s < model.sections.size(); ++s) {
    const auto& names = context.inputs.body_materials;
    if (std::find(names.begin(), names.end(), model.sections[s].material) != names.end()) body.push_back(s);
  }
  if (body.empty()) {
    return std::unexpected(fmt::format("keiner der Abschnitte traegt ein nutzbares Material ({})",
                                       debug_text_list(context.inputs.body_materials)));
  }
  // One grid per candidate row, made when a triangle first needs it.
  std::map<std::vector<std::uint64_t>, SectionVertexGrid> grids;
  model.triangle_sections.assign(model.triangles.size(), 0);
  std::uint64_t steered = 0;
  for (std::size_t t = 0; t < model.triangles.size(); ++t) {
    const HautTriangle& triangle = model.triangles[t];
    std::vector<std::uint64_t> candidates = light_sections(context.inputs, model, triangle.kind);
    if (candidates.empty()) {
      candidates = body;
    } else {
      ++steered;
    }
    float overall = 0;
    std::uint64_t choice = best_covering(model, triangle, candidates, overall);
    // When no candidate carries any weight, coverage cannot tell them apart, so the section with
    // the vertex nearest the triangle's centre is chosen. A single candidate needs no such search.
    if (overall <= 0 && candidates.size() >= 2) {
      auto grid = grids.find(candidates);
      if (grid == grids.end()) {
        grid = grids.emplace(candidates, SectionVertexGrid(candidates, model.section_vertices, model.target_vertices)).first;
      }
      choice = grid->second.nearest_section(triangle_centre(model, triangle));
    }
    model.triangle_sections[t] = choice;
  }
  if (steered > 0) context.push_report(fmt::format("  {} Dreiecke in ein Sondermaterial gelenkt", steered));
  return {};
}

FitStepResult eye_section(FitContext& context) {
  FitModel& model = context.model;
  const std::size_t count = model.triangles.size();
  model.eye_triangle_marks.assign(count, 0);
  // Resizing keeps the sections chosen so far; only added entries start at 0.
  model.triangle_sections.resize(count, 0);
  for (std::size_t t = 0; t < count; ++t) {
    const HautTriangle& triangle = model.triangles[t];
    // One marked corner is enough to make it an eye triangle.
    if (std::none_of(triangle.corners.begin(), triangle.corners.end(), [&](std::uint16_t p) { return has_eyeball_mark(model, p); })) {
      continue;
    }
    model.eye_triangle_marks[t] = 1;
    std::vector<std::uint8_t> bones;
    for (const std::uint16_t p : triangle.corners) {
      for (const Influence& entry : model.binding[p]) bones.push_back(entry.bone);
    }
    std::optional<std::uint64_t> found;
    // The first section whose material name contains "eye" in any case and whose palette carries
    // every bone of the three corners is taken. A triangle without influences passes the palette
    // test with any such section.
    for (std::uint64_t s = 0; s < model.sections.size() && !found; ++s) {
      const SectionEntry& section = model.sections[s];
      if (ascii_lower(section.material).find("eye") == std::string::npos) continue;
      if (std::all_of(bones.begin(), bones.end(), [&](std::uint8_t b) { return carries(section.palette, b); })) found = s;
    }
    // Partial coverage is not accepted here: a single uncarried bone fails the whole step.
    if (!found) {
      return std::unexpected(fmt::format("kein Augenabschnitt traegt die Knochen {}",
                                         debug_number_list(std::span<const std::uint8_t>(bones))));
    }
    model.triangle_sections[t] = *found;
    const std::string& name = model.sections[*found].material;
    if (std::find(model.eye_section_names.begin(), model.eye_section_names.end(), name) == model.eye_section_names.end()) {
      model.eye_section_names.push_back(name);
    }
  }

  // The neighbour vote: each edge's triangles in triangle order.
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> edges;
  for (std::uint32_t t = 0; t < count; ++t) {
    for (const auto& [from, to] : kEdges) {
      const std::uint16_t a = model.triangles[t].corners[from];
      const std::uint16_t b = model.triangles[t].corners[to];
      // The smaller point number goes into the high bits, so both directions of an edge share a
      // key: corners 5 and 3 give 3 * 65536 + 5 = 196613.
      std::vector<std::uint32_t>& list = edges[std::uint64_t{std::min(a, b)} << 16 | std::max(a, b)];
      // A triangle that repeats a corner can meet the same edge twice; it is listed there once.
      if (list.empty() || list.back() != t) list.push_back(t);
    }
  }
  // Moves take effect at once, so later triangles in the same pass already vote with the new
  // sections. The pass limit bounds the work if triangles keep changing.
  for (std::size_t pass = 0; pass < kVotePasses; ++pass) {
    bool changed = false;
    for (std::uint32_t t = 0; t < count; ++t) {
      const HautTriangle& triangle = model.triangles[t];
      const bool light = std::any_of(context.inputs.light_materials.begin(), context.inputs.light_materials.end(),
                                     [&](const LightMaterial& m) { return m.kind == triangle.kind; });
      // Triangles of a light kind and eye triangles stay where they are, but their sections still
      // count in their neighbours' votes.
      if (light || model.eye_triangle_marks[t] != 0) continue;
      std::map<std::uint64_t, std::uint32_t> votes;
      for (const auto& [from, to] : kEdges) {
        const std::uint16_t a = triangle.corners[from];
        const std::uint16_t b = triangle.corners[to];
        for (const std::uint32_t other : edges[std::uint64_t{std::min(a, b)} << 16 | std::max(a, b)]) {
          if (other != t) ++votes[model.triangle_sections[other]];
        }
      }
      std::uint64_t winner = 0;
      std::uint32_t most = 0;
      for (const auto& [section, n] : votes) {
        // The map runs in ascending section order and the comparison is strict, so a tie goes to
        // the lowest section number.
        if (n > most) {
          winner = section;
          most = n;
        }
      }
      const std::uint64_t current = model.triangle_sections[t];
      // At least two votes are needed. Neighbours in sections 2, 2 and 5 propose section 2; three
      // different sections leave the triangle alone.
      if (most < 2 || winner == current) continue;
      const Coverage now = triangle_coverage(model, triangle, model.sections[current].palette);
      const Coverage then = triangle_coverage(model, triangle, model.sections[winner].palette);
      // A smallest share falling from 0.50 to 0.495 is still accepted, one falling to 0.48 is not;
      // the overall share has to pass its own limit as well.
      if (then.smallest >= now.smallest - kVoteSmallestSlack && then.overall >= now.overall - kVoteOverallSlack) {
        model.triangle_sections[t] = winner;
        changed = true;
      }
    }
    // A pass without a move would repeat itself exactly, so the vote ends early.
    if (!changed) break;
  }
  return {};
}

FitStepResult gaze_for_lips(FitContext& context) {
  FitModel& model = context.model;
  // The copy must be taken before the first patch, because undo_orphaned_halves restores slots
  // from it.
  model.palette_copy.clear();
  for (const SectionEntry& section : model.sections) model.palette_copy.push_back(section.palette);
  // The palettes should serve the lips too, so a point with a template lip binding is judged by
  // that list instead of its current binding.
  std::vector<InfluenceList> lip_aware = model.binding;
  for (std::size_t p = 0; p < lip_aware.size() && p < model.template_lip_bindings.size(); ++p) {
    if (model.template_lip_bindings[p]) lip_aware[p] = *model.template_lip_bindings[p];
  }
  const auto by_section = triangles_by_section(model);
  // Stamps start at 0 and rounds at 1, so no point looks counted before the first call.
  std::vector<std::uint32_t> stamp(model.points.size(), 0);
  std::uint32_t round = 0;
  for (std::size_t s = 0; s < model.sections.size(); ++s) {
    SectionEntry& section = model.sections[s];
    SectionNeeds needs = section_needs(model, by_section[s], lip_aware, section.palette, stamp, ++round);
    if (needs.missing.empty()) continue;
    // The gaze is given up only when the free slots run short and a mouth bone is among the
    // missing. Removing eye influences can release the slots of the eye bones.
    if (needs.free_slots.size() < needs.missing.size() && wants_mouth(model.bones, needs)) {
      const std::uint64_t gave = give_up_gaze_in(model, by_section[s], lip_aware);
      if (gave > 0) {
        context.push_report(
            fmt::format("  {} Hautpunkte in {} geben die Blickfolge fuer die Lippen ab", gave, section.material));
        // The lists have changed, so the needs are counted again under a new round number.
        needs = section_needs(model, by_section[s], lip_aware, section.palette, stamp, ++round);
        if (needs.missing.empty()) continue;
      }
    }
    if (needs.free_slots.empty()) continue;
    const std::vector<std::uint8_t> taken = chosen_bones(model.bones, needs);
    if (taken.empty()) continue;
    std::vector<std::string> items;
    for (std::size_t i = 0; i < taken.size(); ++i) {
      const std::uint32_t slot = needs.free_slots[i];
      model.palette_patches.push_back({section.section.position, slot, taken[i]});
      // The report text reads the slot's old bone and so has to be built before the slot is
      // overwritten.
      items.push_back(fmt::format("{} statt {}", bone_name(model.bones, taken[i]), bone_name(model.bones, section.palette[slot])));
      section.palette[slot] = taken[i];
    }
    context.push_report(fmt::format("  Palette {} nachgezogen: {}", section.material, fmt::join(items, ", ")));
  }
  // Runs after the last section, since a bone's partner may only arrive in a later section's
  // palette.
  undo_orphaned_halves(context);
  return {};
}

FitStepResult palettes(FitContext&) { return {}; }

}  // namespace bs
