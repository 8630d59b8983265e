/*
 * Finishes a build by rewriting the game's container instead of writing loose files.
 * finish_in_container notes what changed, takes the files out of the state, saves the originals,
 * has the container rewritten and reads the result back; the first failure ends it. The backups
 * have to come before the rewrite, since most of them are read from the container. einbau_main
 * calls the running-game check and the undo of earlier changes before its first entry read, so the
 * build starts from the container as the undo left it.
 */
#include "einbau/container_route.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <span>
#include <string_view>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "bausatz/container_entries.h"
#include "bausatz/container_rewrite.h"
#include "bausatz/error_texts.h"
#include "einbau/fast_path.h"
#include "einbau/game_running.h"
#include "hud/hud_sheets.h"
#include "hud/magma_layout.h"
#include "lanthorn/leftovers.h"
#include "lanthorn/undo.h"
#include "skelett/lod_mesh.h"
#include "skelett/skin_stream.h"
#include "text/utf8.h"
#include "upkg/package.h"

namespace bs {
namespace {

namespace fs = std::filesystem;
using Step = std::expected<void, std::string>;

// std::unexpected converts to any expected with a string error, so helpers returning Step and
// functions returning ContentBuildResult can both use this.
std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// Whether anything stands at the path, a link counting itself.
bool present(const fs::path& path) {
  // symlink_status looks at the link itself, so a dangling link counts as present and
  // write_backups leaves it alone. A path whose status can't be read counts as absent.
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec)) && !ec;
}

// What the build changed, noted before its files are taken out of the state.
struct Changes {
  // The order matches kPackageBackups, since write_backups uses one index for both.
  std::array<bool, 4> packages{};  // Ingredients_Obj.usx, Ingredients_Tex.utx, ESam.ukx, ESam_TEX.utx
  std::vector<std::string> others;
  std::size_t hud = 0;       // HUD sheets and layouts
  std::size_t pictures = 0;  // mission and loading pictures
  // The order matches kPictureBackups, again because of a shared index.
  std::array<std::vector<HudBackupEntry>, 3> originals;  // HUD, mission pictures, loading pictures
};

// Has to run before take_loose_files, which resets the package optionals and clears the lists;
// afterwards every package would look unchanged and get no backup. The originals are moved out of
// the state here, so a second call would find none.
Changes note_changes(BuildState& state) {
  Changes changes;
  changes.packages = {state.ingredients_obj.has_value(), state.ingredients_tex.has_value(), state.esam.has_value(),
                      state.esam_tex.has_value()};
  for (const LooseFile& file : state.other_packages) changes.others.push_back(file.name);
  changes.hud = state.hud_files.size();
  changes.pictures = state.map_files.size() + state.loading_files.size();
  changes.originals = {std::move(state.hud_originals), std::move(state.map_originals),
                       std::move(state.loading_originals)};
  return changes;
}

// One package's backup: where it goes, which entry supplies it and how success and failure are
// worded. The function pointers let a single loop in write_backups serve all rows.
struct PackageBackup {
  fs::path (*path)(const BuildGame&);
  std::string_view entry;
  std::string_view saved;  // the report line's start
  std::string (*error_text)(std::string_view error);
};

// Ingredients_Obj.usx has to stay first: write_backups recognises it by index 0 and takes its
// bytes from original_obj instead of reading the entry.
constexpr std::array<PackageBackup, 4> kPackageBackups = {{
    {obj_backup_path, "Ingredients_Obj.usx", "Originalpaket gesichert", backup_step_text},
    {tex_backup_path, "Ingredients_Tex.utx", "Texturpaket gesichert", texture_backup_error_text},
    {sam_backup_path, "ESam.ukx", "Sam-Paket gesichert", sam_backup_error_text},
    {sam_tex_backup_path, "ESam_TEX.utx", "Sam-Texturpaket gesichert", sam_texture_backup_error_text},
}};

struct PictureBackup {
  fs::path (*path)(const BuildGame&);
  std::string_view label;  // "HUD", or the picture set's name
};

// Row i goes with Changes::originals[i]; reordering only one of the two would save a picture set
// under another set's path.
constexpr std::array<PictureBackup, 3> kPictureBackups = {{
    {hud_backup_path, "HUD"},
    {maps_backup_path, "Missionsbilder"},
    {loadings_backup_path, "Ladebilder"},
}};

// The backups of everything the build changed that has none yet; an existing backup keeps the
// state before the first change. Ingredients_Obj.usx is saved as the build read it at its start,
// the other packages as the container holds them (it has not been changed yet).
Step write_backups(BuildState& state, const Changes& changes, const PackageBytes& original_obj) {
  const BuildGame& game = state.game();
  FileOps& files = game.file_ops();
  for (std::size_t i = 0; i < kPackageBackups.size(); ++i) {
    const PackageBackup& backup = kPackageBackups[i];
    const fs::path path = backup.path(game);
    if (!changes.packages[i] || present(path)) continue;
    PackageBytes read;
    if (i > 0) {
      auto entry = state.read_entry(backup.entry);
      if (!entry) return fail(std::move(entry.error()));
      read = std::move(*entry);
    }
    // A reference avoids copying a whole package. `read` is declared in the same iteration, so it
    // lives as long as `bytes` does.
    const PackageBytes& bytes = i == 0 ? original_obj : read;
    // A failure here ends the build before the container is rewritten. Backups written earlier in
    // the loop stay on disk.
    if (const std::error_code error = files.write_new_file(path, bytes)) {
      return fail(backup.error_text(files.error_text(error)));
    }
    state.report.push_back(fmt::format("{}: {} ({} B)", backup.saved, path_to_utf8(path), bytes.size()));
  }
  for (std::size_t i = 0; i < kPictureBackups.size(); ++i) {
    const PictureBackup& backup = kPictureBackups[i];
    const fs::path path = backup.path(game);
    const std::vector<HudBackupEntry>& originals = changes.originals[i];
    if (originals.empty() || present(path)) continue;
    auto bytes = write_hud_backup(originals);
    // Two kinds of failure meet below: packing the originals gives a text, writing them gives an
    // error code. The write is tried only after packing succeeded, so `bytes` tells which of the
    // two the message has to quote.
    std::error_code error;
    if (bytes) error = files.write_new_file(path, *bytes);
    if (!bytes || error) {
      return fail(set_backup_error_text(backup.label, bytes ? files.error_text(error) : bytes.error()));
    }
    state.report.push_back(fmt::format("{} gesichert: {} ({} Blaetter)", backup.label, path_to_utf8(path), originals.size()));
  }
  return {};
}

// Every file stands in the container with its bytes: the entry of the same name (ASCII case
// ignored) holds them exactly.
Step confirm_entries(const UmdArchive& archive, std::span<const LooseFile> files) {
  for (const LooseFile& file : files) {
    const auto index = find_entry_by_full_name(archive, file.name);
    if (!index) return fail(fmt::format("Kontrolle: {} steht nicht mehr im Container", file.name));
    const auto bytes = read_umd_entry(archive, archive.entries[*index]);
    if (!bytes) return fail(check_named_error_text(file.name, display_archive_error(bytes.error())));
    if (*bytes != file.bytes) {
      // The sizes are only a hint for the reader: the comparison covers the content, so both
      // numbers can be equal in this message.
      return fail(fmt::format("Kontrolle: {} kam anders an ({} statt {} B)", file.name, bytes->size(), file.bytes.size()));
    }
  }
  return {};
}

// The HUD files hold layouts as well as sheets, so the full entry path is compared rather than a
// bare sheet name.
bool replaced_row(std::span<const LooseFile> hud_files, std::string_view entry) {
  return std::ranges::any_of(hud_files, [&](const LooseFile& file) { return iequals_ascii(file.name, entry); });
}

// Every layout the container holds announces the new size of each replaced sheet. Rows that kept
// their sheet keep the size the game gave them and are not looked at.
Step confirm_layouts(const UmdArchive& archive, std::span<const LooseFile> hud_files) {
  for (const std::string_view layout : hud::LAYOUTS) {
    const auto index = find_entry_by_full_name(archive, layout);
    // A layout the container lacks is passed over, as is one that doesn't parse below; an entry
    // that is there but can't be read is a failure.
    if (!index) continue;
    const auto bytes = read_umd_entry(archive, archive.entries[*index]);
    if (!bytes) return fail(check_named_error_text(layout, display_archive_error(bytes.error())));
    const auto sheets = read_magma_layout(*bytes);
    if (!sheets) continue;
    for (const HudSheet& row : hud::VERBESSERT) {
      const std::string entry = fmt::format("Data\\Magma\\DataPC\\Textures\\HUD\\{}.dds", row.name);
      if (!replaced_row(hud_files, entry)) continue;
      const std::string wanted = ascii_lower(entry);
      // A layout may name a sheet by a shorter path, so its name only has to be the end of the
      // entry's. For a row named abc, a sheet called HUD\ABC.dds matches, since both sides are
      // lower-cased first. The first match decides.
      const auto sheet = std::ranges::find_if(
          *sheets, [&](const MagmaSheet& s) { return wanted.ends_with(ascii_lower(s.name)); });
      // A layout that doesn't list this sheet has no size to compare.
      if (sheet == sheets->end()) continue;
      if (sheet->width != row.width || sheet->height != row.height) {
        return fail(fmt::format("Kontrolle: {} traegt fuer {} noch {}x{}", layout, sheet->name, sheet->width,
                                sheet->height));
      }
    }
  }
  return {};
}

// Works down from the package to the export, its mesh and the skin stream, each parsed from the
// one before, so the first layer that fails decides the message. The bytes come from the
// container, not from the state, whose copy was already handed over.
Step confirm_sam(const BuildGame& game, std::vector<std::string>& report) {
  const auto bytes = read_container_entry(game, "ESam.ukx");
  if (!bytes) return fail(bytes.error());
  const auto package = parse_package(*bytes);
  if (!package) return fail(debug_package_error(package.error()));
  const auto sam = std::ranges::find(package->exports, std::string_view("SamA"), &ExportEntry::object_name);
  if (sam == package->exports.end()) return fail("Kontrolle: SamA fehlt");
  const auto data = export_data(*sam, *bytes);
  if (!data) return fail("Kontrolle: SamA ohne Daten");
  const auto mesh = read_lod_mesh(*data, package->names);
  if (!mesh) return fail(check_error_text(debug_mesh_error(mesh.error())));
  const auto stream = find_skin_vertex_stream(*data, *mesh);
  if (!stream) return fail("Kontrolle: SamA ohne Renderteil");
  report.push_back(fmt::format("Kontrolle aus dem Container: SamA hat {} Rendervertices", stream->vertices.size()));
  // The goggles add render vertices of their own beyond the body's wedges.
  if (stream->vertices.size() <= mesh->wedges.size()) return fail("Kontrolle: SamA traegt noch die alte Brille");
  return {};
}

// Reads the changed entries back from the rewritten container.
Step check_from_container(BuildState& state, const BuildContext& base, std::span<const LooseFile> files,
                          const Changes& changes, const PackageBytes& original_obj) {
  const BuildGame& game = state.game();
  // Relies on take_loose_files putting the HUD files and then the pictures at the end. With 9
  // files, 4 of them HUD and 3 pictures, pictures_at is 6, the HUD files are 2 to 5 and the
  // pictures 6 to 8.
  const std::size_t pictures_at = files.size() - changes.pictures;
  const auto hud_files = files.subspan(pictures_at - changes.hud, changes.hud);
  const auto picture_files = files.subspan(pictures_at);
  if (!hud_files.empty() || !picture_files.empty()) {
    // Read afresh from disk: the directory cached in the state was read before the rewrite and
    // describes the old container.
    const auto archive = read_umd_directory(game.container);
    if (!archive) return fail(display_archive_error(archive.error()));
    if (!hud_files.empty()) {
      if (auto ok = confirm_entries(*archive, hud_files); !ok) return ok;
      if (auto ok = confirm_layouts(*archive, hud_files); !ok) return ok;
      std::vector<std::string_view> names;
      for (const LooseFile& file : hud_files) names.push_back(file.name);
      state.report.push_back(fmt::format("HUD im Container bestaetigt: {}", fmt::join(names, ", ")));
    }
    if (!picture_files.empty()) {
      if (auto ok = confirm_entries(*archive, picture_files); !ok) return ok;
      state.report.push_back(fmt::format("Missions- und Ladebilder im Container bestaetigt: {} Blatt/Blaetter",
                                         picture_files.size()));
    }
  }

  // Runs in every build on this route, even when this package was not among the replaced files.
  const auto obj = read_container_entry(game, "Ingredients_Obj.usx");
  if (!obj) return fail(obj.error());
  const auto now = parse_package(*obj);
  if (!now) return fail(debug_package_error(now.error()));
  const auto before = parse_package(original_obj);
  if (!before) return fail(debug_package_error(before.error()));
  // Only the number of exports has to agree with the package read at the start; its size may
  // change.
  if (now->exports.size() != before->exports.size()) return fail("Kontrolle: Objektzahl stimmt nicht");
  state.report.push_back(
      fmt::format("Kontrolle aus dem Container: Paket {} B, {} Objekte", obj->size(), now->exports.size()));

  // confirm_sam refuses a mesh without the extra render vertices, so it is asked only when the
  // build was to install the high-detail Sam.
  if (base.sam_high_detail != 0) return confirm_sam(game, state.report);
  return {};
}

}  // namespace

std::expected<void, std::string> refuse_while_game_runs(const BuildGame& game) {
  // Without a callback the game counts as running, so the build refuses rather than guesses. The
  // test for the callback has to come first, because the second operand calls it.
  if (!game.game_running || game.game_running()) return fail(std::string(kGameRunningMessage));
  return {};
}

std::expected<void, std::string> undo_earlier_container_changes(const BuildGame& game,
                                                                std::vector<std::string>& report) {
  FileOps& files = game.file_ops();
  // Only the undo of a rebuild depends on backups being there; unhiding the entry is tried either
  // way, and its failure ends the build as well.
  if (has_container_backups(game.system)) {
    report.emplace_back("Frueheren Containerneubau zuruecknehmen\u2026");
    auto lines = undo_container_rebuild(game, files);
    if (!lines) return fail(std::move(lines.error()));
    report.insert(report.end(), lines->begin(), lines->end());
  }
  return unhide_container_entry(game, report, files);
}

ContentBuildResult finish_in_container(BuildState& state, const BuildContext& base, const PackageBytes& original_obj) {
  const BuildGame& game = state.game();
  const Changes changes = note_changes(state);
  const std::vector<LooseFile> files = state.take_loose_files();
  if (files.empty()) return fail("Nichts zu tauschen");
  // An entry without a backup could never be put back by the undo: the container stays as it is.
  if (!changes.others.empty()) {
    // Filled when a prebuilt stage changes a package outside the four in kPackageBackups. One such
    // package refuses the whole build, before the first backup is written.
    return fail(fmt::format("Keine Sicherung fuer {} -- der Container bleibt, wie er ist", fmt::join(changes.others, ", ")));
  }
  if (auto saved = write_backups(state, changes, original_obj); !saved) return fail(std::move(saved.error()));

  std::vector<ContainerReplacement> replacements;
  // Nothing is moved out of `files`, because check_from_container compares the same bytes after
  // the rewrite.
  for (const LooseFile& file : files) replacements.push_back({file.name, file.bytes});
  if (auto rewritten = rewrite_container_verified(game.container, replacements, state.report, game.file_ops());
      !rewritten) {
    return fail(std::move(rewritten.error()));
  }
  // By now the container has been rewritten, and a failed check doesn't take that back here; the
  // backups stay in place for an undo.
  if (auto checked = check_from_container(state, base, files, changes, original_obj); !checked) {
    return fail(std::move(checked.error()));
  }
  (void)write_torvel_marker(game, base);  // the marker never fails the build
  // The empty second member is the list of loose files, which write_and_check fills on the staging
  // route; here there are none.
  return BuiltContent{std::move(state.report), {}};
}

}  // namespace bs
