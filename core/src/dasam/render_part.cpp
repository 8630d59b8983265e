/*
 * Turns bound donor points into output vertices, one shared index strip and section records, then
 * writes these into a copy of the target mesh. A walk over the sections hands triangle corners to
 * a shared writer, which appends a vertex the first time a section uses a point and reuses its
 * number afterwards, so a point used by two sections is written twice. Midpoints are merged from
 * the bytes already written for their parents, which must therefore come first in the same
 * section. The writing half reads what the walk left in the model's output and has to run after
 * it.
 */
#include "dasam/render_part.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "dasam/fit_env.h"
#include "dasam/palettes.h"
#include "samkopf/strip_weaving.h"
#include "skelett/lod_mesh.h"
#include "skelett/skin_stream.h"
#include "skelett/weight_merge.h"

namespace bs {

namespace {

// Bounds both the length of the strip and the number of output vertices, since both are addressed
// through 16-bit fields.
constexpr std::uint64_t kMaxIndex = 65535;
// Marks a point that has no output vertex in the current section; it lies far above the vertex
// numbers the size limit lets through.
constexpr std::uint32_t kUnmapped = std::numeric_limits<std::uint32_t>::max();

using BytePairs = std::vector<std::pair<std::uint8_t, std::uint8_t>>;

// Reads past the end as zero, so a list that is empty or shorter than the points means no offset
// for the rest.
template <typename T>
T value_at(const std::vector<T>& values, std::size_t i) {
  return i < values.size() ? values[i] : T{};
}

// What the section walk shares across sections.
struct SectionWriter {
  FitContext& context;
  FitModel& model;
  RenderPartOutput& out;
  std::uint64_t carried = 0;  // points below this come from the donor, the others from rounding
  bool mager = false;
  std::vector<std::uint32_t> vertex_map;  // per current point its output number in this section
  std::vector<std::optional<SectionVertexGrid>> nearest;  // per section, made on its first fallback
  // Holds the pairs of the latest write of each midpoint; its size at the end is the number of
  // distinct midpoints written.
  std::map<std::uint32_t, BytePairs> midpoint_by_point;
  // Keyed by the bit patterns of x, y and z, so that two differently numbered midpoints at the
  // same place can be compared as well.
  std::map<std::array<std::uint32_t, 3>, BytePairs> midpoint_by_position;

  // The fallback binding from the nearest target vertex of the section, in current palette positions.
  InfluenceList fallback_binding(std::uint64_t s, const SkinVertex& at) {
    // The target vertex's bone bytes count positions in the palette copy, while the result must
    // count positions in the current palette. With copy {6, 9, 3} and palette {3, 6}, byte 2 means
    // bone 3 and becomes 0, byte 1 means bone 9 and is dropped, and byte 0 means bone 6 and
    // becomes 1.
    const std::vector<std::uint8_t>& palette = model.sections[s].palette;
    const std::vector<std::uint8_t>& copy = s < model.palette_copy.size() ? model.palette_copy[s] : palette;
    // The search structure is built once per section and only when a vertex needs it; this section
    // is its sole candidate, so the vertex found shares the section's palette.
    if (!nearest[s]) {
      const std::uint64_t candidates[] = {s};
      nearest[s].emplace(candidates, model.section_vertices, model.target_vertices);
    }
    InfluenceList r;
    if (const std::optional<std::uint16_t> v = nearest[s]->nearest_vertex(position_of(at))) {
      const SkinVertex& target = model.target_vertices[*v];
      for (std::size_t slot = 0; slot < 4; ++slot) {
        const std::uint8_t weight = target.weights[slot];
        const std::uint8_t byte = target.bones[slot];
        if (weight == 0) continue;
        if (copy == palette) {
          r.push_back({byte, weight});
          continue;
        }
        if (byte >= copy.size()) continue;
        const auto found = std::find(palette.begin(), palette.end(), copy[byte]);
        if (found == palette.end()) continue;
        r.push_back({static_cast<std::uint8_t>(found - palette.begin()), weight});
      }
    }
    // With no target vertex, or none of its bones left in the palette, the full weight goes to the
    // first palette position, so the caller never gets an empty list.
    if (r.empty()) r.push_back({0, 255});
    return r;
  }

  SkinVertex carried_vertex(std::uint64_t s, std::uint32_t v) {
    const SectionEntry& section = model.sections[s];
    SkinVertex vertex = model.points[v];
    // The offset is applied before the fallback search below, which therefore looks from the
    // shifted position.
    vertex.x += value_at(model.holster_offsets, v);
    if (const auto light = model.light_mapping.find(s); light != model.light_mapping.end()) {
      const LightSpot& spot = light->second;
      vertex.u = map_light_coordinate(vertex.u, spot.donor.lo_u, spot.donor.hi_u, spot.target.lo_u, spot.target.hi_u);
      vertex.v = map_light_coordinate(vertex.v, spot.donor.lo_v, spot.donor.hi_v, spot.target.lo_v, spot.target.hi_v);
    }
    const InfluenceList& binding = model.binding[v];
    InfluenceList r = renumber_influence_bones(binding, section.palette);
    const std::uint32_t whole = influence_total(binding);
    // Coverage is the share of the binding's weight whose bones the section's palette holds.
    // Weights 200 on bone 1 and 55 on bone 3 give 55 / 255, about 0.22, under a palette of 3 and
    // 6. A binding without weight counts as 0 instead of dividing by zero.
    const float coverage = whole == 0 ? 0.0f : static_cast<float>(influence_total(r)) / static_cast<float>(whole);
    // A thin vertex still keeps the bones it has; the fallback is taken only when none remain, and
    // such a vertex is counted under both thin and fallback.
    if (coverage < 0.5f) {
      ++out.thin;
      if (mager) {
        std::vector<std::uint8_t> missing;
        for (const Influence& entry : binding) {
          if (std::find(section.palette.begin(), section.palette.end(), entry.bone) == section.palette.end()) missing.push_back(entry.bone);
        }
        context.diagnostic(fmt::format("    mager {:.2f} bei {:.1f},{:.1f},{:.1f} in {} (si {}, Vertex {}) -- fehlende Knochen {}",
                                       coverage, vertex.x, vertex.y, vertex.z, section.material, s, v, missing));
      }
    }
    // Sorting has to come before the cut: the order decides which four entries survive and which
    // one stands first and takes the rounding rest.
    sort_canonical(r);
    if (r.size() > 4) r.resize(4);
    if (r.empty()) {
      ++out.fallback;
      r = fallback_binding(s, vertex);
    }
    // The tallies use the coverage from before the fallback, so a vertex that was given a
    // substitute binding still lowers the mean and the minimum.
    out.coverage_sum += coverage;
    out.min_coverage = std::min(out.min_coverage, coverage);
    ++out.counted;
    const QuantisedBinding bytes = quantise_section_binding(r);
    vertex.bones = bytes.bones;
    vertex.weights = bytes.weights;
    return vertex;
  }

  // Reached only for points at or above the carried count, so the subtraction cannot wrap. The
  // position and texture coordinates come from the point itself; only the bones and weights come
  // from its parents.
  std::expected<SkinVertex, std::string> midpoint_vertex(std::uint64_t s, std::uint32_t v) {
    const std::uint64_t k = v - carried;
    if (k >= model.new_point_parents.size()) return std::unexpected(fmt::format("Kantenmitte {} hat keine Eltern", v));
    const auto [a, b] = model.new_point_parents[k];
    if (vertex_map[a] == kUnmapped || vertex_map[b] == kUnmapped) {
      return std::unexpected(fmt::format("Kantenmitte {} in Abschnitt {}: Punkt {} oder {} ist dort nicht geschrieben", v, s, a, b));
    }
    // The parents are read as written in this section, with palette-local bytes, so a parent's
    // fallback binding carries over into the midpoint.
    const MergedWeights merged =
        merge_skin_weights(out.vertices[vertex_map[a]], out.vertices[vertex_map[b]], model.sections[s].palette);
    SkinVertex vertex = model.points[v];
    vertex.bones = merged.bones;
    vertex.weights = merged.weights;
    const std::array<std::uint32_t, 3> position{std::bit_cast<std::uint32_t>(vertex.x), std::bit_cast<std::uint32_t>(vertex.y),
                                                std::bit_cast<std::uint32_t>(vertex.z)};
    // A midpoint written before is compared by its number; only one new to the walk is compared by
    // position. A write therefore adds at most one difference, measured against the latest write:
    // bindings P, Q, P in three sections count two.
    const auto by_point = midpoint_by_point.find(v);
    if (by_point != midpoint_by_point.end()) {
      if (by_point->second != merged.pairs) ++out.midpoints_differing;
    } else if (const auto by_position = midpoint_by_position.find(position);
               by_position != midpoint_by_position.end() && by_position->second != merged.pairs) {
      ++out.midpoints_differing;
    }
    midpoint_by_point[v] = merged.pairs;
    midpoint_by_position[position] = merged.pairs;
    return vertex;
  }

  // Does nothing for a point this section already holds, so callers may pass corners repeatedly.
  // On failure neither the map nor the vertex list changes.
  std::expected<void, std::string> write_corner(std::uint64_t s, std::uint32_t v) {
    if (vertex_map[v] != kUnmapped) return {};
    SkinVertex vertex;
    if (v < carried) {
      vertex = carried_vertex(s, v);
    } else {
      auto made = midpoint_vertex(s, v);
      if (!made) return std::unexpected(made.error());
      vertex = *made;
    }
    // The number is the list's length before the append, which is the index the vertex is about to
    // get.
    vertex_map[v] = static_cast<std::uint32_t>(out.vertices.size());
    out.vertices.push_back(vertex);
    return {};
  }

  // Keeps the record of a section without triangles valid. The strip repeats one index three
  // times, a triangle without area that draws nothing, and its length of 1 follows the same rule
  // of indices minus two as in filled sections. The model must hold at least one point, since
  // point 0 is copied.
  void placeholder(std::uint64_t s, std::uint64_t face_sum) {
    RenderSection record = model.sections[s].section;
    const auto n = static_cast<std::uint16_t>(out.vertices.size());
    SkinVertex vertex = model.points[0];
    vertex.bones = {0, 0, 0, 0};
    vertex.weights = {255, 0, 0, 0};
    record.first_index = out.strip.size();
    record.min_vertex = record.max_vertex = out.vertices.size();
    record.vertex_count = 1;
    record.first_face = face_sum;
    record.face_count = 0;
    record.after_palette = 1;
    out.vertices.push_back(vertex);
    out.strip.insert(out.strip.end(), {n, n, n});
    out.records.push_back(record);
    ++out.disabled_sections;
  }
};

}  // namespace

QuantisedBinding quantise_section_binding(std::span<const Influence> entries) {
  QuantisedBinding out;
  const std::size_t count = std::min<std::size_t>(entries.size(), 4);
  // An empty list leaves all weight bytes at 0, the one case in which they do not sum to 255.
  if (count == 0) return out;
  std::uint32_t total = 0;
  for (std::size_t k = 0; k < count; ++k) total += entries[k].weight;
  // With all weights zero the scaled bytes are 0 and the whole 255 falls to the first entry.
  if (total == 0) total = 1;
  std::uint32_t first = std::min<std::uint32_t>(std::uint32_t{entries[0].weight} * 255 / total, 255);
  std::uint32_t rest = 255 - first;
  out.bones[0] = entries[0].bone;
  for (std::size_t k = 1; k < count; ++k) {
    const std::uint32_t byte = std::min<std::uint32_t>(std::uint32_t{entries[k].weight} * 255 / total, rest);
    rest -= byte;
    out.bones[k] = entries[k].bone;
    out.weights[k] = static_cast<std::uint8_t>(byte);
  }
  // Rounding down can leave a remainder. Weights 3, 2, 2 scale to 109, 72, 72, which leaves 2, and
  // the first byte becomes 111.
  out.weights[0] = static_cast<std::uint8_t>(std::min<std::uint32_t>(first + rest, 255));
  return out;
}

std::uint16_t map_light_coordinate(std::uint16_t coordinate, float donor_lo, float donor_hi, float target_lo,
                                   float target_hi) {
  const float span = donor_hi - donor_lo;
  // A donor rectangle without extent would divide by zero; the middle of the target's range is
  // used instead. Coordinates outside the donor rectangle give a share below 0 or above 1 and are
  // extrapolated.
  const float t = std::fabs(span) < 0.000001f ? 0.5f : (static_cast<float>(coordinate) - donor_lo) / span;
  const float mapped = std::round(target_lo + t * (target_hi - target_lo));
  // Written as a negated comparison so that NaN ends here too; converting NaN or an out-of-range
  // float to an integer is undefined.
  if (!(mapped > 0.0f)) return 0;
  return mapped >= 65535.0f ? std::uint16_t{65535} : static_cast<std::uint16_t>(mapped);
}

FitStepResult sections_and_strips(FitContext& context) {
  FitModel& model = context.model;
  // Starts from empty output, so a repeated run does not append to an earlier one.
  model.output = {};
  // Without rounding the carried count covers all points, so no corner takes the midpoint path.
  SectionWriter writer{context,
                       model,
                       model.output,
                       model.rounded ? model.donor_point_count : model.points.size(),
                       fit_var_flag(context.inputs.env, FitVar::mager),
                       std::vector<std::uint32_t>(model.points.size(), kUnmapped),
                       std::vector<std::optional<SectionVertexGrid>>(model.sections.size()),
                       {},
                       {}};
  RenderPartOutput& out = model.output;

  // Groups the triangles once, in ascending order per section; a triangle without a section entry,
  // or with a section number past the end, is left out.
  std::vector<std::vector<std::uint32_t>> triangles_of(model.sections.size());
  for (std::uint32_t t = 0; t < model.triangles.size() && t < model.triangle_sections.size(); ++t) {
    if (model.triangle_sections[t] < triangles_of.size()) triangles_of[model.triangle_sections[t]].push_back(t);
  }

  std::uint64_t face_sum = 0;
  for (std::uint64_t s = 0; s < model.sections.size(); ++s) {
    const std::vector<std::uint32_t>& mine = triangles_of[s];
    if (mine.empty()) {
      writer.placeholder(s, face_sum);
      continue;
    }
    const std::uint64_t first_vertex = out.vertices.size();
    std::vector<std::uint32_t> corners;
    corners.reserve(mine.size() * 3);
    for (const std::uint32_t t : mine) corners.insert(corners.end(), model.triangles[t].corners.begin(), model.triangles[t].corners.end());
    if (model.rounded) {
      // Ascending order writes every new point behind the two points whose edge it splits.
      std::vector<std::uint32_t> ascending = corners;
      std::sort(ascending.begin(), ascending.end());
      ascending.erase(std::unique(ascending.begin(), ascending.end()), ascending.end());
      for (const std::uint32_t v : ascending) {
        if (auto written = writer.write_corner(s, v); !written) return written;
      }
    }
    // After the ascending pass this finds its corners already written and adds nothing; without
    // rounding it numbers the vertices in order of first use.
    for (const std::uint32_t v : corners) {
      if (auto written = writer.write_corner(s, v); !written) return written;
    }

    std::vector<StripTriangle> woven;
    woven.reserve(mine.size());
    for (std::size_t k = 0; k < corners.size(); k += 3) {
      woven.push_back({static_cast<std::uint16_t>(writer.vertex_map[corners[k]]), static_cast<std::uint16_t>(writer.vertex_map[corners[k + 1]]),
                       static_cast<std::uint16_t>(writer.vertex_map[corners[k + 2]])});
    }
    // Must be taken before weaving, which appends to the strip that all sections share.
    const std::size_t first_index = out.strip.size();
    weave_triangle_strips(woven, out.strip, first_index, context.inputs.env, context.inputs.diagnostics);

    RenderSection record = model.sections[s].section;
    record.first_index = first_index;
    record.min_vertex = first_vertex;
    // The section has at least one triangle and has written its corners, so the subtraction cannot
    // wrap.
    record.max_vertex = out.vertices.size() - 1;
    record.vertex_count = out.vertices.size() - first_vertex;
    record.first_face = face_sum;
    record.face_count = mine.size();
    // A strip of n indices holds n - 2 overlapping triples: 3 indices give 1, and 8 give 6.
    record.after_palette = out.strip.size() - first_index - 2;
    out.records.push_back(record);
    face_sum += mine.size();
    context.push_report(fmt::format("  {:<22} {:>5} Dreiecke, {:>5} Punkte, Palette {:>2}", model.sections[s].material,
                                    mine.size(), record.vertex_count, model.sections[s].palette.size()));
    // Forget this section's map: the next section writes its own copies.
    for (const std::uint32_t v : corners) writer.vertex_map[v] = kUnmapped;
  }
  out.midpoints_written = writer.midpoint_by_point.size();
  // Checked once after the walk; a length of exactly 65535 still passes.
  if (out.strip.size() > kMaxIndex) {
    return std::unexpected(fmt::format("Band mit {} Indizes sprengt den u16-Index", out.strip.size()));
  }
  return {};
}

// Works on a local copy of the bytes and fills the result only after the last patch, so a failure
// leaves the earlier result untouched.
FitStepResult write_render_part(FitContext& context) {
  FitModel& model = context.model;
  RenderPartOutput& out = model.output;
  if (out.vertices.size() > kMaxIndex) return std::unexpected(fmt::format("{} Punkte sprengen den u16-Index", out.vertices.size()));
  if (model.rounded) {
    context.push_report(fmt::format("  3d: {} Kantenmitten geschrieben, {} davon nicht ueberall mit derselben Bindung",
                                    out.midpoints_written, out.midpoints_differing));
  }

  const std::span<const std::uint8_t> body = context.inputs.target_mesh;
  auto mesh = read_lod_mesh(body, context.inputs.target_package->names);
  if (!mesh) return std::unexpected(display_mesh_error(mesh.error()));
  const std::optional<SkinVertexStream> stream = find_skin_vertex_stream(body, *mesh);
  if (!stream) return std::unexpected(std::string("kein Renderteil"));
  std::vector<std::uint8_t> bytes = write_vertex_stream(body, *stream, out.vertices, out.strip);

  for (std::size_t s = 0; s < out.records.size(); ++s) {
    if (!patch_render_section(out.records[s], bytes)) {
      return std::unexpected(fmt::format("Abschnitt {} liegt mit Position {} ausserhalb der neuen Modelldaten ({} Bytes)", s,
                                         out.records[s].position, bytes.size()));
    }
  }
  for (const PalettePatch& patch : model.palette_patches) {
    // Palette entries lie two bytes apart, three bytes past the record position, and only the
    // first byte of an entry is replaced: slot 2 lands at record_pos + 7. A patch beyond the end
    // is skipped, whereas a section record outside the bytes ends the fit.
    const std::uint64_t at = patch.record_pos + 3 + 2 * std::uint64_t{patch.slot};
    if (at < bytes.size()) bytes[at] = patch.bone;
  }
  if (!mesh->wedges.empty() && !out.vertices.empty()) {
    const SkinVertex& first = out.vertices.front();
    set_mesh_point(bytes, *mesh, mesh->wedges.front().point, {first.x, first.y, first.z});
  }

  OutfitFitResult& result = model.result;
  result.mesh = std::move(bytes);
  result.triangles = model.triangles.size();
  result.points = out.vertices.size();
  result.strip_indices = out.strip.size();
  result.thin = out.thin;
  result.fallback = out.fallback;
  result.disabled_sections = out.disabled_sections;
  // Averages over carried vertices; midpoints and placeholders are not counted, and a walk that
  // counted none gives 0.
  result.coverage = out.counted == 0 ? 0.0f : static_cast<float>(out.coverage_sum / static_cast<double>(out.counted));
  result.min_coverage = out.min_coverage;
  return {};
}

}  // namespace bs
