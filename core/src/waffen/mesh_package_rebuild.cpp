/*
 * Rewrites chosen static meshes inside a package held in memory and refuses the result unless it
 * passes several checks. rebuild_static_mesh_package copies the input and hands each builder in
 * turn to apply_entry, which edits one mesh and leaves a new package in the shared WorkPackage for
 * the next builder. The finished bytes are then compared with the original input, checked for
 * structure and read once more for their jump marks. An error at any point ends the run with its
 * text alone.
 */
#include "waffen/mesh_package_rebuild.h"

#include <algorithm>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "bausatz/error_texts.h"
#include "selfcheck/package_check.h"
#include "staticmesh/mesh_jump_marks.h"
#include "staticmesh/static_mesh.h"
#include "upkg/package.h"
#include "upkg/package_edit.h"

namespace bs {

namespace {

// The self-check judges every rebuilt package under the name of the weapons' package.
constexpr std::string_view kCheckedPackageName = "Ingredients_Obj.usx";

using Bytes = std::vector<std::uint8_t>;

// An unexpected converts to an expected of any value type, so functions with different results
// share this one way out.
std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// The package a run works on: its bytes, their parse and the marks of its meshes, followed from
// one entry to the next.
struct WorkPackage {
  // Bytes, parse and marks must describe the same state: the export entries locate their data
  // within exactly these bytes.
  Bytes bytes;
  Package package;
  MeshMarkFollower marks;
};

// One entry: the builder runs on its mesh, and the new body goes into a new package whose jump
// marks are brought up to date. The builder is released before this returns.
std::expected<void, std::string> apply_entry(PartBuilder& entry, WorkPackage& work, std::vector<std::string>& lines) {
  // Looked up afresh for each entry, because the parse is replaced after every builder. With
  // duplicate names the first export is taken.
  const auto found = std::ranges::find(work.package.exports, entry.part, &ExportEntry::object_name);
  if (found == work.package.exports.end()) return fail(fmt::format("{} fehlt im Paket", entry.part));
  const auto index = static_cast<std::size_t>(found - work.package.exports.begin());
  // Refers into work.package, so it may be used only until that is overwritten at the end.
  const ExportEntry& target = *found;
  const auto data = export_data(target, work.bytes);
  if (!data) return fail("Objektdaten ausserhalb des Pakets");

  auto mesh = read_static_mesh(*data, work.package.names);
  if (!mesh) return fail(display_mesh_error(mesh.error()));
  // Taken now because the builder changes the mesh in place.
  const std::size_t vertices_before = mesh->vertices.size();
  const std::size_t triangles_before = mesh->indices.size() / 3;

  auto built = call_part_builder(entry, *mesh);
  // Cleared before the result is looked at, so a builder that failed is released too.
  entry.build = nullptr;
  entry.first = nullptr;
  if (!built) return fail(fmt::format("{}: {}", entry.part, built.error()));

  const Bytes body = write_static_mesh(*mesh);
  // The written body must read back with the package's names before it goes into the package.
  if (auto again = read_static_mesh(body, work.package.names); !again) {
    return fail(fmt::format("Selbstpruefung: {}", display_mesh_error(again.error())));
  }
  lines.push_back(fmt::format("{}: {} -> {} Vertices, {} -> {} Dreiecke, {} -> {} B", entry.part, vertices_before,
                              mesh->vertices.size(), triangles_before, mesh->indices.size() / 3, target.serial_size,
                              body.size()));

  auto replaced = replace_object_data(work.package, work.bytes, index, body);
  if (!replaced) return fail(display_package_error(replaced.error()));
  // The old parse describes the old bytes, so the new ones need a parse of their own.
  auto package = parse_package(*replaced);
  if (!package) return fail(debug_package_error(package.error()));
  // The follower needs the state before and after the replacement, so work may be overwritten only
  // once this has succeeded.
  auto remarked = work.marks.follow_replacement(work.package, work.bytes, index, *package, *replaced);
  if (!remarked) return fail(std::move(remarked.error()));
  if (*remarked > 0) lines.push_back(fmt::format("{} Sprungmarken nachgezogen", *remarked));
  work.bytes = std::move(*replaced);
  work.package = std::move(*package);
  return {};
}

}  // namespace

std::expected<std::size_t, std::string> compare_static_meshes(std::span<const std::uint8_t> before,
                                                              std::span<const std::uint8_t> after,
                                                              std::span<const std::string> rebuilt) {
  auto old_package = parse_package(before);
  if (!old_package) return fail(display_package_error(old_package.error()));
  auto new_package = parse_package(after);
  if (!new_package) return fail(display_package_error(new_package.error()));
  // Exports are paired by position below; with unequal counts the index could run past the new
  // list.
  if (old_package->exports.size() != new_package->exports.size()) return fail("Objektzahl hat sich geaendert");

  std::size_t meshes = 0;
  for (std::size_t i = 0; i < old_package->exports.size(); ++i) {
    const ExportEntry& old_entry = old_package->exports[i];
    const auto old_data = export_data(old_entry, before);
    // Objects without data, or outside the package they were given in, are no meshes to keep.
    if (old_entry.serial_size == 0 || !old_data) continue;
    auto old_mesh = read_static_mesh(*old_data, old_package->names);
    // What did not read as a mesh before is skipped and not counted, whereas a mesh that has
    // become unreadable is an error.
    if (!old_mesh) continue;

    const auto new_data = export_data(new_package->exports[i], after);
    if (!new_data) return fail(fmt::format("{} liegt ausserhalb", old_entry.object_name));
    auto new_mesh = read_static_mesh(*new_data, new_package->names);
    if (!new_mesh) return fail(unreadable_text(old_entry.object_name));
    // A rebuilt mesh may change its geometry, but it has already had to read without error and is
    // counted like the others.
    if (std::ranges::find(rebuilt, old_entry.object_name) == rebuilt.end() &&
        (new_mesh->vertices != old_mesh->vertices || new_mesh->indices != old_mesh->indices)) {
      return fail(fmt::format("{} hat Geometrie verloren", old_entry.object_name));
    }
    ++meshes;
  }
  return meshes;
}

std::expected<RebuiltPackage, std::string> rebuild_static_mesh_package(std::span<const std::uint8_t> package,
                                                                       std::vector<PartBuilder> builders,
                                                                       std::vector<std::string> report) {
  std::vector<std::string> rebuilt;
  rebuilt.reserve(builders.size());
  for (const PartBuilder& entry : builders) rebuilt.push_back(entry.part);

  Bytes current(package.begin(), package.end());
  // With no builders the package is not rewritten, but the checks below still run on the copy.
  if (!builders.empty()) {
    auto parsed = parse_package(current);
    if (!parsed) return fail(display_package_error(parsed.error()));
    // Must be built before the next line moves the parse and the bytes away.
    MeshMarkFollower marks(*parsed, current);
    WorkPackage work{std::move(current), std::move(*parsed), std::move(marks)};
    for (PartBuilder& entry : builders) {
      if (auto applied = apply_entry(entry, work, report); !applied) {
        builders.clear();  // the builders not yet called go now, not with the caller's statement
        return fail(std::move(applied.error()));
      }
    }
    current = std::move(work.bytes);
  }

  // Compares with the caller's input, not with the step before, so damage done by any builder to
  // another mesh shows here.
  auto meshes = compare_static_meshes(package, current, rebuilt);
  if (!meshes) return fail(std::move(meshes.error()));
  const FindingCounts findings = count_findings(check_package_structure(current, kCheckedPackageName));
  // Warnings do not stop the run; they only appear in the closing report line.
  if (findings.errors > 0) return fail(fmt::format("Strukturpruefung: {} Fehler", findings.errors));
  auto marks = read_package_static_meshes(current);
  if (!marks) return fail(std::move(marks.error()));
  if (!marks->faults.empty()) {
    return fail(fmt::format("{} Sprungmarken zeigen daneben -- so startet das Spiel nicht: {}", marks->faults.size(),
                            fmt::join(marks->faults, "; ")));
  }

  // Signed, because a package can also shrink: from 1000 to 900 bytes gives -100, where an
  // unsigned difference would wrap round.
  const auto grown = static_cast<std::int64_t>(current.size()) - static_cast<std::int64_t>(package.size());
  // The fixed 0 for errors holds because any error has returned above. The line must be formatted
  // before current is moved into the result.
  report.push_back(fmt::format("Paket {} -> {} B ({:+}), {} Meshes gelesen, {} Sprungmarken stimmen, 0 Fehler, {} Warnungen",
                               package.size(), current.size(), grown, *meshes, marks->clean, findings.warnings));
  return RebuiltPackage{std::move(current), std::move(report)};
}

}  // namespace bs
