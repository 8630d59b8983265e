/*
 * Replaces weapon ring geometry in one package of the game container in place: the package keeps
 * its size, its exports their offsets and the container its length. fast_path_patch drives the
 * run: it refuses unsuitable requests, undoes earlier changes, reads the entry, passes it to
 * change_geometry_stages, writes the result over the old bytes and reads the container back.
 * change_geometry_stages works only in memory, fitting each weapon mesh with fit_mesh_into_size
 * and comparing the new package with the old before returning it. The job table from frame_jobs
 * serves both the rebuild and the final check, so both use the same exports and side counts.
 * Failures travel up as text in std::expected, and the entry's old bytes are saved before the
 * patch is written.
 */
#include "einbau/fast_path.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "bausatz/container_entries.h"
#include "bausatz/error_texts.h"
#include "einbau/container_route.h"
#include "rest/restblock.h"
#include "selfcheck/package_check.h"
#include "staticmesh/mesh_jump_marks.h"
#include "text/utf8.h"
#include "umd/umd_archive.h"
#include "upkg/package.h"
#include "waffen/pistol_suppressor.h"
#include "waffen/rifle_muzzle.h"
#include "waffen/ring_tools.h"

namespace bs {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view kPackageName = "Ingredients_Obj.usx";
// The rifle ring the check from the container counts.
constexpr float kRifleRingX = 20.039f;

// Yields the bare error half, so the same call can end functions whose std::expected has different
// value types.
std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// The length of the payload behind the skip mark of the body's tail block at its place in the
// package, or nothing when the block has no mark that reads there.
std::optional<std::uint64_t> payload_at_place(std::span<const std::uint8_t> body, const StaticMeshRecord& mesh,
                                              std::uint64_t body_offset) {
  // The tail block ends the body, so its start is the body's end minus its length. A body of 1000
  // bytes at offset 5000 with a 40 byte block puts it at 5960.
  const std::uint64_t block_at = body_offset + body.size() - mesh.rest.size();
  const auto block = parse_restblock(mesh.rest, true, block_at);
  if (!block || !block->has_lazy_payload) return std::nullopt;
  return block->lazy_payload.size();
}

// One weapon whose ring the geometry stages rebuild.
struct FrameJob {
  std::string_view part;            // the export
  std::string_view missing;         // no such export
  std::string_view outside;         // its data leaves the package
  // `report` and `already` are runtime format strings, so the compiler does not check them.
  // `report` takes six values in the order rebuild_frame passes them: part, sides before and
  // after, vertices before and after, wireframe lines. A placeholder too many throws at run time.
  std::string_view report;          // the line of a rebuilt frame
  std::string_view already;         // the refusal of a frame whose rings were changed before
  // The wanted side count, given to the rebuild and later compared with what the container holds.
  std::size_t sides = 0;
  // Must return true for the rebuild to go ahead; otherwise the job ends with `already`, filled in
  // with the result of `count`.
  bool (*original)(const StaticMeshRecord&);
  std::size_t (*count)(const StaticMeshRecord&);
  RingRebuild rebuild;
};

// Fixes the ring position, so that the counter has the one-argument form the function pointer in
// FrameJob needs.
std::size_t rifle_sides_now(const StaticMeshRecord& mesh) { return count_rifle_ring_sides(mesh, kRifleRingX); }

// Gives one job per chosen weapon, rifle first, which also sets the order of the report lines.
// for_rifle and for_pistol decide whether a job exists; the side count comes from the separate
// rifle_sides and pistol_sides.
std::vector<FrameJob> frame_jobs(const BuildContext& context) {
  std::vector<FrameJob> jobs;
  if (context.for_rifle != 0) {
    jobs.push_back({"FN2000_SAM_Frame", "FN2000_SAM_Frame fehlt", "Rahmendaten ausserhalb des Pakets",
                    "SC-20K ({}): Rohr {} -> {} Seiten, {} -> {} Vertices, Drahtgitter 627 -> {}",
                    "Das Gewehr hat schon {} Seiten -- nichts geaendert.", context.rifle_sides,
                    rifle_rings_are_original, rifle_sides_now, rebuild_rifle_muzzle});
  }
  if (context.for_pistol != 0) {
    jobs.push_back({"FN57_SAM_Frame", "FN57_SAM_Frame fehlt", "Pistolendaten ausserhalb des Pakets",
                    "SC-Pistole ({}): Rohr {} -> {} Seiten, {} -> {} Vertices, Drahtgitter 514 -> {}",
                    "Die Pistole hat schon {} Seiten -- nichts geaendert.", context.pistol_sides,
                    pistol_rings_are_original, count_pistol_ring_sides, rebuild_pistol_suppressor});
  }
  return jobs;
}

// Rebuilds one frame into its old bytes inside `work`; notes the export as changed.
std::expected<void, std::string> rebuild_frame(const FrameJob& job, const Package& package, Bytes& work,
                                               std::set<std::size_t>& changed, std::vector<std::string>& report) {
  const auto found = std::ranges::find(package.exports, job.part, &ExportEntry::object_name);
  if (found == package.exports.end()) return fail(std::string(job.missing));
  // Reads from `work`, which already holds the results of earlier jobs. The export table parsed
  // from the old bytes still fits, because no job moves or resizes an export.
  const auto data = export_data(*found, work);
  if (!data) return fail(std::string(job.outside));
  const auto mesh = read_static_mesh(*data, package.names);
  if (!mesh) return fail(debug_mesh_error(mesh.error()));
  if (!job.original(*mesh)) return fail(fmt::format(fmt::runtime(job.already), job.count(*mesh)));

  const auto offset = static_cast<std::uint64_t>(found->serial_offset);
  // The old length is also the target length, so the export's offset and size in the package table
  // stay right without being rewritten.
  auto fitted = fit_mesh_into_size(*data, data->size(), package.names, job.sides, job.rebuild, offset);
  if (!fitted) return fail(std::move(fitted.error()));
  std::ranges::copy(fitted->body, work.begin() + static_cast<std::ptrdiff_t>(offset));
  // The index in the export table is how check_against_old knows which exports may differ.
  changed.insert(static_cast<std::size_t>(found - package.exports.begin()));
  report.push_back(fmt::format(fmt::runtime(job.report), job.part, fitted->sides_before, fitted->sides_after,
                               fitted->vertices_before, fitted->vertices_after, fitted->wireframe_lines));
  return {};
}

// The new package against the old one: the changed exports still meshes, every other one byte
// for byte at its place, no structural error and every jump mark right.
std::expected<std::string, std::string> check_against_old(std::span<const std::uint8_t> old_bytes,
                                                          const Package& old_package, std::span<const std::uint8_t> bytes,
                                                          const std::set<std::size_t>& changed) {
  const auto package = parse_package(bytes);
  if (!package) return fail(debug_package_error(package.error()));
  // Equal counts let the loop pair old and new exports by index.
  if (package->exports.size() != old_package.exports.size()) return fail("Objektzahl hat sich geaendert");
  std::size_t same = 0;
  for (std::size_t i = 0; i < package->exports.size(); ++i) {
    const ExportEntry& now = package->exports[i];
    const ExportEntry& was = old_package.exports[i];
    // A rebuilt export is meant to differ, so it only has to be readable as a mesh again; it does
    // not count towards `same`.
    if (changed.contains(i)) {
      const auto data = export_data(now, bytes);
      if (!data || !read_static_mesh(*data, package->names)) {
        return fail(fmt::format("{} ist nach dem Umbau unlesbar", now.object_name));
      }
      continue;
    }
    if (now.serial_offset != was.serial_offset || now.serial_size != was.serial_size) {
      return fail(fmt::format("{} haette sich verschoben", now.object_name));
    }
    const auto old_data = export_data(was, old_bytes);
    const auto new_data = export_data(now, bytes);
    // Two exports that both have no data count as equal. The first test catches data on one side
    // only, so the comparison after it never opens an empty optional.
    if (old_data.has_value() != new_data.has_value() ||
        (old_data && !std::ranges::equal(*old_data, *new_data))) {
      return fail(fmt::format("{} wurde unbeabsichtigt veraendert", now.object_name));
    }
    ++same;
  }
  // Errors stop the run, while warnings are only counted in the closing line.
  const FindingCounts findings = count_findings(check_package_structure(bytes, kPackageName));
  if (findings.errors > 0) return fail(fmt::format("Strukturpruefung: {} Fehler", findings.errors));
  const auto marks = read_package_static_meshes(bytes);
  if (!marks) return fail(marks.error());
  if (!marks->faults.empty()) {
    return fail(fmt::format("{} Sprungmarken zeigen daneben: {}", marks->faults.size(), fmt::join(marks->faults, "; ")));
  }
  return fmt::format("Geprueft: 0 Fehler, {} Warnungen, {} andere Objekte bytegleich und an derselben Stelle, {} "
                     "Sprungmarken stimmen",
                     findings.warnings, same, marks->clean);
}

// Lets through only requests this path can carry out. Any of these choices arriving here means the
// caller took the wrong route, which is why the texts speak of a program error.
std::expected<void, std::string> refuse_more_than_sides(const BuildContext& c) {
  if (c.hud_pictures) return fail("Der schnelle Weg kann das HUD nicht -- das ist ein Fehler im Programm");
  if (c.map_pictures) return fail("Der schnelle Weg kann die Missionsbilder nicht -- das ist ein Fehler im Programm");
  if (c.loading_pictures) return fail("Der schnelle Weg kann die Ladebilder nicht -- das ist ein Fehler im Programm");
  if (!c.outfits.empty()) return fail("Der schnelle Weg kann den Anzug nicht -- das ist ein Fehler im Programm");
  if (c.da_goggles != 0) return fail("Der schnelle Weg kann die DA-Brille nicht -- das ist ein Fehler im Programm");
  return {};
}

// The first entry, in directory order, whose name ends with exactly "Ingredients_Obj.usx".
const UmdEntry* package_entry(const UmdArchive& archive) {
  const auto found = std::ranges::find_if(archive.entries, [](const UmdEntry& e) { return e.name.ends_with(kPackageName); });
  return found == archive.entries.end() ? nullptr : &*found;
}

// The patch record: the entry's offset as u64 little-endian, then the bytes that stood there.
Bytes patch_record(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  // Takes 8 bytes more than the entry. Offset 0x1234 starts the record with 34 12 and six zero
  // bytes.
  Bytes record;
  record.reserve(8 + bytes.size());
  for (int i = 0; i < 8; ++i) record.push_back(static_cast<std::uint8_t>(offset >> (8 * i)));
  record.insert(record.end(), bytes.begin(), bytes.end());
  return record;
}

// Writes `bytes` as a new file at `path`, replacing an earlier one.
std::error_code replace_file(FileOps& files, const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  (void)files.remove_file(path);  // a file that stays makes the write fail
  return files.write_new_file(path, bytes);
}

// Counts the sides of the pass's weapons in the package as the container holds it now.
std::expected<std::string, std::string> check_from_container(const BuildGame& game, const BuildContext& context) {
  // Reads the entry from the container again instead of using the bytes in memory, so the check
  // covers what was really written.
  const auto bytes = read_container_entry(game, kPackageName);
  if (!bytes) return fail(bytes.error());
  const auto package = parse_package(*bytes);
  if (!package) return fail(debug_package_error(package.error()));
  std::vector<std::string> items;
  // With another variant no rings were rebuilt: the package must still parse, but no sides are
  // counted.
  if (context.variant == 1) {
    for (const FrameJob& job : frame_jobs(context)) {
      const auto found = std::ranges::find(package->exports, job.part, &ExportEntry::object_name);
      // A missing export and one whose data cannot be reached both end as an empty optional and
      // share one refusal.
      const auto data = found == package->exports.end() ? std::nullopt : export_data(*found, *bytes);
      if (!data) return fail("Kontrolle");
      const auto mesh = read_static_mesh(*data, package->names);
      if (!mesh) return fail(debug_mesh_error(mesh.error()));
      const std::size_t sides = job.count(*mesh);
      const bool rifle = job.part == "FN2000_SAM_Frame";
      if (sides != job.sides) {
        return fail(rifle ? fmt::format("Kontrolle Gewehr: {} statt {} Seiten", sides, job.sides)
                          : fmt::format("Kontrolle Pistole: {} Seiten", sides));
      }
      items.push_back(rifle ? fmt::format("Gewehr {} Seiten", sides) : fmt::format("Pistole {} Seiten", sides));
    }
  }
  return fmt::format("Kontrolle aus dem Container: {}", fmt::join(items, ", "));
}

}  // namespace

// Rebuilds the rings and drops as few wireframe lines as it takes for the written mesh to fit into
// old_size, then pads with zeros to exactly that length. If k = 0 to 9 are too long and k = 10
// fits, 700 rebuilt lines become 690. body_offset is the body's place in the package, needed for
// the skip mark.
std::expected<FittedMesh, std::string> fit_mesh_into_size(std::span<const std::uint8_t> old_body, std::size_t old_size,
                                                          std::span<const std::string> names, std::size_t sides,
                                                          const RingRebuild& rebuild, std::uint64_t body_offset) {
  const auto old_mesh = read_static_mesh(old_body, names);
  if (!old_mesh) return fail(display_mesh_error(old_mesh.error()));
  const std::size_t old_lines = old_mesh->wireframe.size() / 2;
  // Taken from the old body at its old place, because the mark has to be made anew from this
  // length once the block has moved.
  const std::optional<std::uint64_t> payload = payload_at_place(old_body, *old_mesh, body_offset);

  // The rebuild gives the same mesh every time, so it runs once and only the dropped lines vary.
  StaticMeshRecord rebuilt = *old_mesh;
  const auto summary = rebuild(rebuilt, sides);
  if (!summary) return fail(display_mesh_error(summary.error()));
  const std::size_t rebuilt_lines = rebuilt.wireframe.size() / 2;

  // The second bound keeps rebuilt_lines - k from wrapping below zero; at k = rebuilt_lines the
  // wireframe is empty.
  for (std::size_t k = 0; k <= old_lines && k <= rebuilt_lines; ++k) {
    StaticMeshRecord trial = rebuilt;
    // Two entries make one line, so the list is cut from its end in pairs and no half line
    // remains.
    trial.wireframe.resize(2 * (rebuilt_lines - k));
    Bytes body = write_static_mesh(trial);
    if (body.size() > old_size) continue;

    // Reading the body back proves that it parses and gives the length of its tail block, from
    // which the block's new start follows.
    const auto again = read_static_mesh(body, names);
    if (!again) return fail(fmt::format("Selbstpruefung: {}", display_mesh_error(again.error())));
    // Must be worked out before the padding. With 980 bytes written, a 40 byte block and an
    // old_size of 1000, the block starts at 940; after the resize the same sum would give 960.
    const std::size_t block_at = body.size() - again->rest.size();
    body.resize(old_size, 0);
    // The zeros extend the tail block, which now starts elsewhere in the body than before: its
    // skip mark is made for its new place, or the game would jump to the old one.
    if (payload) {
      // The span reaches to the end of the body, zeros included, and is edited in place. The
      // position passed along is the one in the package, not in the body.
      auto marked = fix_skip_mark(std::span(body).subspan(block_at), body_offset + block_at, *payload);
      if (!marked) return fail(fmt::format("Selbstpruefung: {}", marked.error()));
    }
    return FittedMesh{std::move(body), summary->sides_before, summary->sides_after,
                      old_mesh->vertices.size(), trial.vertices.size(), rebuilt_lines - k};
  }
  return fail(fmt::format("{} Seiten passen nicht in {} B, auch nicht ohne Drahtgitter", sides, old_size));
}

// Works on a copy and leaves package_bytes as they are, since the check at the end needs them for
// comparison. The first job that fails ends the whole run, so a half changed package is never
// returned.
std::expected<GeometryStages, std::string> change_geometry_stages(std::span<const std::uint8_t> package_bytes,
                                                                  const BuildContext& context) {
  const auto package = parse_package(package_bytes);
  if (!package) return fail(debug_package_error(package.error()));
  if (nothing_chosen(context)) return fail("Nichts ausgewaehlt");
  if (context.variant >= 2) return fail("Diese Modellstufe braucht den Containerneubau");

  GeometryStages result{Bytes(package_bytes.begin(), package_bytes.end()), {}};
  std::set<std::size_t> changed;
  if (context.variant == 1) {
    for (const FrameJob& job : frame_jobs(context)) {
      if (auto done = rebuild_frame(job, *package, result.package, changed, result.report); !done) {
        return fail(std::move(done.error()));
      }
    }
  }
  // Runs even when no job changed anything; `changed` is then empty and every export has to match
  // byte for byte.
  auto checked = check_against_old(package_bytes, *package, result.package, changed);
  if (!checked) return fail(std::move(checked.error()));
  result.report.push_back(std::move(*checked));
  return result;
}

std::expected<void, std::string> write_torvel_marker(const BuildGame& game, const BuildContext& context) {
  // The bracket count only applies from variant 2 on. Calls from fast_path_patch therefore write
  // 0, as change_geometry_stages has refused those variants by then.
  const std::uint64_t bracket = context.variant >= 2 ? context.bracket_segments : 0;
  const std::string text = fmt::format("SCCT Torvel\nZiel: {}\nSeiten: {}\nVisier: {}\nQuelle: {}\n",
                                       path_to_utf8(game.ingredients_obj), context.rifle_sides, bracket,
                                       path_to_utf8(game.container));
  FileOps& files = game.file_ops();
  // A view of the text without a copy, so `text` has to live until the write is done. The
  // terminating null is not part of it.
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  if (const std::error_code error = replace_file(files, game.system / "scct-torvel.txt", bytes)) {
    return fail(files.error_text(error));
  }
  return {};
}

std::expected<std::vector<std::string>, std::string> fast_path_patch(const BuildGame& game,
                                                                     const BuildContext& context) {
  // Both refusals come before the undo, so a refused request changes nothing on disk.
  if (auto idle = refuse_while_game_runs(game); !idle) return fail(std::move(idle.error()));
  if (auto plain = refuse_more_than_sides(context); !plain) return fail(std::move(plain.error()));
  FileOps& files = game.file_ops();
  std::vector<std::string> report{fmt::format("Spiel: {}", path_to_utf8(game.root))};
  // Has to come before the directory is read, so that the offset, size and bytes used below
  // describe the container after the undo.
  if (auto undone = undo_earlier_container_changes(game, report); !undone) return fail(std::move(undone.error()));

  const auto archive = read_umd_directory(game.container);
  if (!archive) return fail(display_archive_error(archive.error()));
  const UmdEntry* entry = package_entry(*archive);
  if (entry == nullptr) return fail(fmt::format("{} steht nicht im Container", kPackageName));
  // The bytes come from a lookup separate from `entry`; the size comparison further down ties the
  // two together before the write.
  const auto old_bytes = read_container_entry(*archive, kPackageName);
  if (!old_bytes) return fail(old_bytes.error());
  auto stages = change_geometry_stages(*old_bytes, context);
  if (!stages) return fail(std::move(stages.error()));
  report.insert(report.end(), stages->report.begin(), stages->report.end());

  // The bytes go exactly where the entry's old bytes stand: checked before anything is written.
  if (stages->package.size() != old_bytes->size() || old_bytes->size() != entry->size) {
    return fail("Groesse stimmt nicht -- abgebrochen");
  }
  // Compares by subtraction, so that offset plus size cannot overflow; the first test keeps the
  // subtraction from wrapping. In a file of 1000 B, an entry of 300 B at 800 is refused because
  // 800 > 700.
  if (entry->size > archive->file_size || entry->offset > archive->file_size - entry->size) {
    return fail(fmt::format("{} liegt nicht ganz im Container -- abgebrochen", entry->name));
  }

  const std::filesystem::path record = game.system / "paket.bak";
  // The record has to be complete before the container is written: it holds the place and the
  // bytes about to be overwritten. If it cannot be written, the run ends without the patch.
  if (const std::error_code error = replace_file(files, record, patch_record(entry->offset, *old_bytes))) {
    (void)files.remove_file(record);  // a record cut short would only be a leftover
    return fail(backup_step_text(files.error_text(error)));
  }
  // If this write fails, the record stays in place, so the old bytes are still on disk.
  if (const std::error_code error = files.write_at(game.container, entry->offset, stages->package)) {
    return fail(files.error_text(error));
  }

  const auto after = read_umd_directory(game.container);
  if (!after) return fail(display_archive_error(after.error()));
  // Overwriting in place can alter neither the number of entries nor the file length, so a
  // difference in either stops the run.
  if (after->entries.size() != archive->entries.size() || after->file_size != archive->file_size) {
    return fail("Container hat sich unerwartet veraendert");
  }
  report.push_back(fmt::format("Container: {} B an Offset {} ersetzt, Datei unveraendert {} B", stages->package.size(),
                               entry->offset, after->file_size));

  std::error_code ec;
  // symlink_status does not follow links, so a link whose target is gone is found too. With the
  // error code it does not throw, and a status that cannot be read counts as no file.
  if (std::filesystem::exists(std::filesystem::symlink_status(game.ingredients_obj, ec))) {
    (void)files.remove_file(game.ingredients_obj);
    report.emplace_back("Lose Datei im Suchpfad entfernt -- es wird nur der Container geaendert");
  }
  (void)write_torvel_marker(game, context);  // the marker never fails the build

  // Comes after the write, so a failure here is reported while the patched container and the
  // record both remain.
  auto checked = check_from_container(game, context);
  if (!checked) return fail(std::move(checked.error()));
  report.push_back(std::move(*checked));
  return report;
}

}  // namespace bs
