/*
 * Turns Double Agent weapon meshes into replacements for the static meshes of the game's package.
 * da_part_rows says which source mesh fills which target and at what scale, and da_row_applies
 * drops the rows of weapons the build leaves alone. For each remaining row build_da_weapons
 * fetches the part, changes its shape where a choice asks for it, resolves its materials to
 * imports of the game's package and queues a builder. The package is rebuilt once, after all rows
 * have been read, so a part that cannot be read ends the build before that step.
 */
#include "einbau/da_weapon_parts.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include "bausatz/error_texts.h"
#include "dagent/bundle_part.h"
#include "dagent/da_file_failure.h"
#include "dagent/da_static_mesh.h"
#include "einbau/weapon_parts.h"
#include "waffen/da_suppressor.h"

namespace bs {

namespace {

using PartSource = std::function<std::expected<DaPart, std::string>(std::string_view source)>;

constexpr std::string_view kRifleFrame = "FN2000_SAM_Frame";
// The lowest finite float, so that the first vertex replaces it even when every z of a part is
// negative.
constexpr float kLowest = -3.4028235e38f;

// The bundle when the build has one (its parts are ready to use), else the object package
// opened from a copy of the Double Agent data.
std::expected<PartSource, std::string> da_part_source(const BuildContext& context) {
  // A bundle wins when both sources are set; the Double Agent data is then not opened at all.
  if (context.da_buendel && *context.da_buendel) {
    return [bundle = *context.da_buendel](std::string_view source) { return read_bundle_part(*bundle, source); };
  }
  if (context.da_daten && *context.da_daten) {
    auto opened = open_da_package(**context.da_daten);
    if (!opened) return std::unexpected(std::move(opened.error()));
    // std::function needs a callable that can be copied, so the package bytes are held by a shared
    // pointer: copies of the source share one buffer, which lives as long as the last of them.
    return [package = std::make_shared<const std::vector<std::uint8_t>>(std::move(*opened))](
               std::string_view source) { return convert_da_static_mesh(*package, source); };
  }
  return std::unexpected(std::string("Double Agent braucht da_buendel oder da_daten (Ingredients_obj aus Common.lin)"));
}

// Package references to imports are negative and count from one, since zero stands for no object:
// the import at index 0 becomes -1, the one at index 4 becomes -5. The first import with the name
// is taken.
std::optional<std::int64_t> import_reference(const Package& game, std::string_view name) {
  const auto found = std::ranges::find(game.imports, name, &ImportEntry::object_name);
  if (found == game.imports.end()) return std::nullopt;
  return -(static_cast<std::int64_t>(found - game.imports.begin()) + 1);
}

std::string unmapped_material_text(std::string_view target, std::string_view material) {
  return fmt::format("{}: kein CT-Platz fuer DA-Material {}", target, material);
}

std::string part_line(const DaPartRow& row, const DaPart& part) {
  const std::string from = row.source == row.target ? std::string() : fmt::format(" (aus {})", row.source);
  return fmt::format("Double Agent {}{}: {} Vertices, {} Dreiecke, {} Sections", row.target, from,
                     part.vertices.size(), part.indices.size() / 3, part.sections.size());
}

}  // namespace

// The array size must follow the number of rows: one row too many does not compile, but one too
// few leaves a default row at the end, whose empty target da_row_applies would count as a rifle
// part. Two targets may share a source, as the scope and the MK2 scope do, and the sniper magazine
// is short whatever the magazine choice says.
std::array<DaPartRow, 17> da_part_rows(const BuildContext& context) {
  const float magazine = context.short_magazine != 0 ? kShortMagazineScale : 1.0f;
  const std::string_view sight = context.scope_mk2_sight != 0 ? "FN2000_SAM_Scope_MK2" : "FN2000_SAM_ReflexSight";
  return {{
      {"FN2000_SAM_Frame", "FN2000_SAM_Frame"},
      {"FN2000_SAM_Stock", "FN2000_SAM_Stock"},
      {"FN2000_SAM_Mag", "FN2000_SAM_Mag", magazine},
      {"FN2000_SAM_ReflexSight", sight},
      {"FN2000_SAM_Launcher", "FN2000_SAM_Launcher"},
      {"FN2000_SAM_FCS", "FN2000_SAM_FCS"},
      {"FN2000_SAM_Grip", "FN2000_SAM_Grip"},
      {"FN2000_SAM_Sniper", "FN2000_SAM_Sniper"},
      {"FN2000_SAM_Shotgun", "FN2000_SAM_Shotgun"},
      {"FN2000_SAM_Scope_MK2", "FN2000_SAM_Scope_MK2"},
      {"FN2000_SAM_Scope", "FN2000_SAM_Scope_MK2"},
      {"FN57_SAM_Frame", "FN57_SAM_Frame"},
      {"FN57_SAM_Slide", "FN57_SAM_Slide"},
      {"FN57_SAM_Mag", "FN57_SAM_Mag"},
      {"FN57_SAM_Glow", "FN57_SAM_Glow"},
      {"Knife_SAM_01", "Knife_SAM_01"},
      {"FN2000_SAM_Mag_Sniper", "FN2000_SAM_Mag", kShortMagazineScale},
  }};
}

// Decided by the prefix of the target name, with the rifle as the fallback: a new target that
// starts with neither FN57 nor Knife follows for_rifle.
bool da_row_applies(std::string_view target, const BuildContext& context) {
  if (target.starts_with("FN57")) return context.for_pistol != 0;
  if (target.starts_with("Knife")) return context.for_knife != 0;
  return context.for_rifle != 0;
}

void scale_about_top(DaPart& part, float scale) {
  float top = kLowest;
  for (const StaticMeshVertex& v : part.vertices) {
    if (v.z > top) top = v.z;
  }
  for (StaticMeshVertex& v : part.vertices) v.z = top + (v.z - top) * scale;
}

// Gives one request per section, in the part's order and with its triangle count unchanged. The
// first material that has no place or no import in `game` ends the work, and no partial list is
// returned.
std::expected<std::vector<SectionRequest>, std::string> da_section_requests(std::string_view target,
                                                                            const DaPart& part,
                                                                            const Package& game) {
  std::vector<SectionRequest> requests;
  requests.reserve(part.sections.size());
  for (const DaSection& section : part.sections) {
    const auto ct_name = da_to_ct_name(section.material);
    if (!ct_name) return std::unexpected(unmapped_material_text(target, section.material));
    const auto reference = import_reference(game, *ct_name);
    if (!reference) return std::unexpected(fmt::format("{}: CT-Import {} fehlt", target, *ct_name));
    requests.push_back({section.triangles, *reference});
  }
  return requests;
}

PartBuild part_builder_topology_import(std::vector<StaticMeshVertex> vertices, std::vector<std::uint16_t> indices,
                                       std::vector<SectionRequest> sections) {
  return [vertices = std::move(vertices), indices = std::move(indices),
          sections = std::move(sections)](StaticMeshRecord& mesh) mutable -> std::expected<void, std::string> {
    // The builder runs once, so the lists can go to the mesh without a copy.
    auto imported = import_static_mesh_topology(mesh, std::move(vertices), std::move(indices), sections);
    if (!imported) return std::unexpected(debug_mesh_error(imported.error()));
    return {};
  };
}

std::expected<RebuiltPackage, std::string> build_da_weapons(std::span<const std::uint8_t> package,
                                                            const BuildContext& context,
                                                            std::vector<std::string> lines) {
  // Parts read from the user's Double Agent data name Common.lin in their failures; the bundle's
  // are the program's own.
  const bool from_bundle = context.da_buendel && *context.da_buendel;
  // Only failures that stem from Double Agent content go through this; faults of the game's own
  // package are returned without it, so that the user is not sent to the wrong file.
  const auto part_failure = [from_bundle](std::string text) {
    return std::unexpected(from_bundle ? std::move(text) : da_file_failure(DaFile::Common, text));
  };
  auto source = da_part_source(context);
  // Without da_daten the failure is that no source was given, so its text goes out without naming
  // Common.lin.
  if (!source) return context.da_daten ? part_failure(std::move(source.error())) : std::unexpected(source.error());
  const auto game = parse_package(package);
  if (!game) return std::unexpected(display_package_error(game.error()));

  std::vector<PartBuilder> list;
  for (const DaPartRow& row : da_part_rows(context)) {
    if (!da_row_applies(row.target, context)) continue;
    // Each row fetches its own part, so changes to one target do not reach another with the same
    // source: the magazine and the sniper magazine are both scaled from the unscaled mesh, not one
    // from the other.
    auto part = (*source)(row.source);
    if (!part) return part_failure(std::move(part.error()));
    // Comes before the material check, the section requests and the report line, so that all three
    // see the frame as the suppressor step leaves it.
    if (row.target == kRifleFrame && context.suppressor != 0) {
      auto report = build_suppressor(*part);
      if (!report) return part_failure(fmt::format("{}: {}", row.target, report.error()));
      lines.push_back(fmt::format("Double Agent {}: {}", row.target, display_suppressor_report(*report)));
    }
    if (row.scale != 1.0f && !part->vertices.empty()) scale_about_top(*part, row.scale);
    // A material the game has no place for comes from the Double Agent data; a missing import is
    // the game package's.
    for (const DaSection& section : part->sections) {
      if (!da_to_ct_name(section.material)) return part_failure(unmapped_material_text(row.target, section.material));
    }
    auto sections = da_section_requests(row.target, *part, *game);
    if (!sections) return std::unexpected(std::move(sections.error()));
    // Has to stay ahead of the builder below, which moves the vertex and index lists out of the
    // part; the counts in the line would be wrong afterwards.
    lines.push_back(part_line(row, *part));
    push_part_builder(list, std::string(row.target),
                      part_builder_topology_import(std::move(part->vertices), std::move(part->indices),
                                                   std::move(*sections)));
  }
  // The game's laser sight has no Double Agent counterpart.
  if (context.for_pistol != 0) push_part_builder(list, "FN57_SAM_OCPMK2", part_builder_collapse());
  return rebuild_static_mesh_package(package, std::move(list), std::move(lines));
}

}  // namespace bs
