/*
 * Puts a new rifle, pistol and knife, each of them optional, into copies of the object package and
 * the texture package and returns both with one report. The pistol and knife data are read and
 * checked first, then the meshes go in, each step working on the object package the step before it
 * left. After that the sheets become a list of jobs, which is matched with the stop sizes of the
 * game's textures, packed and written. Job, stop sizes and packed slot belong together by index,
 * so the job list must keep its order from start to end. The first error ends the run and no
 * package is returned.
 */
#include "neuwaffen/new_weapons_install.h"

#include <fmt/format.h>

#include <memory>
#include <stdexcept>

#include "neuwaffen/knife_data.h"
#include "neuwaffen/launcher_sheet.h"
#include "neuwaffen/new_weapon_textures.h"
#include "neuwaffen/pistol_data.h"
#include "neuwaffen/rifle_sheet_bake.h"
#include "text/debug_text.h"
#include "textur/jump_marks.h"
#include "waffen/mesh_package_rebuild.h"
#include "waffen/weapon_texture_atlas.h"

namespace bs {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Valid finish numbers are 0 to 4.
constexpr std::uint8_t kPistolFinishCount = 5;
// Indexed by the finish number, and its length is also the limit for that number. A new finish has
// to be added at the position of its number.
constexpr std::array<std::string_view, 3> kKnifeFinishNames = {"original", "stonewash", "schwarz"};
// The order D, N, S is a rule here: stop sizes, packed sheets and names are matched by position
// alone.
constexpr std::array<std::string_view, 3> kPistolSheetNames = {"FN57_SAM_D", "FN57_SAM_N", "FN57_SAM_S"};
constexpr std::array<std::string_view, 3> kKnifeSheetNames = {"Knife_SAM_D", "Knife_SAM_N", "Knife_SAM_S"};

// The bytes behind an optional handle; none for an absent or null one.
const Bytes* payload(const std::optional<AssetHandle>& handle) { return handle && *handle ? handle->get() : nullptr; }

// The object package as far as the step has come, and the report so far.
struct Work {
  Bytes objects;
  std::vector<std::string> report;

  // Takes over the rebuilt package only on success, so a failed rebuild leaves the objects and the
  // report as they were. Report lines are appended, which keeps those of earlier steps.
  std::expected<void, std::string> rebuild(std::vector<PartBuilder> builders) {
    auto rebuilt = rebuild_static_mesh_package(objects, std::move(builders), {});
    if (!rebuilt) return std::unexpected(std::move(rebuilt.error()));
    objects = std::move(rebuilt->package);
    report.insert(report.end(), rebuilt->report.begin(), rebuilt->report.end());
    return {};
  }
};

// Each builder holds a share of the pistol data, so it stays usable whatever the caller does with
// its own handle.
std::vector<PartBuilder> pistol_builders(const std::shared_ptr<const PistolData>& pistol) {
  std::vector<PartBuilder> builders;
  for (const std::string_view name : kPistolMeshNames) {
    push_part_builder(builders, std::string(name), [pistol, name](StaticMeshRecord& mesh) {
      return build_pistol_part_mesh(*pistol, name, mesh);
    });
  }
  return builders;
}

// The mesh is built from the raw bytes, not from the parsed KnifeData, and the builder keeps its
// own copy of them.
std::vector<PartBuilder> knife_builders(const Bytes& data) {
  std::vector<PartBuilder> builders;
  push_part_builder(builders, std::string(kKnifeMeshName),
                    [own = data](StaticMeshRecord& mesh) { return build_knife_mesh(own, mesh); });
  return builders;
}

// The knife's packed sheets as a ready set when they end where the game's knife textures end;
// none when they do not. A damaged sheet or a texture that cannot give its stop size fails.
std::expected<std::optional<PackedSheetSet>, std::string> ready_knife_sheets(std::span<const std::uint8_t> textures,
                                                                             const PayloadList& buffers) {
  const auto stops = find_texture_export(textures, sheet_names_to_owned(kKnifeSheetNames));
  if (!stops) return std::unexpected(stops.error());
  PackedSheetSet set;
  // The list must be present and hold one buffer per sheet in the order D, N, S;
  // install_new_weapons checks the presence and the count before it calls.
  for (std::size_t k = 0; k < set.size(); ++k) {
    const AssetHandle& buffer = (*buffers)[k];
    if (!buffer) return std::unexpected(std::string(kLauncherSheetDamaged));
    auto sheet = read_launcher_sheet(*buffer);
    if (!sheet) return std::unexpected(std::move(sheet.error()));
    set[k] = std::move(*sheet);
  }
  // Sheets that do not fit are no error: the empty result tells the caller to render the knife's
  // sheets instead.
  if (!packed_sheets_fit(set, *stops)) return std::nullopt;
  return set;
}

// Writes every job's three sheets into `textures`, in job order, D, N, S each.
std::expected<void, std::string> write_job_sheets(std::span<const SheetJob> jobs, const PackedSlots& slots,
                                                  Bytes& textures, std::vector<std::string>& lines) {
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    // A job either carries its finished set itself or has it in the slot of the same index after
    // packing. A job with neither ends the run.
    const PackedSheetSet* set = std::get_if<PackedSheetSet>(&jobs[j].source);
    if (!set && slots[j]) set = &*slots[j];
    if (!set) return std::unexpected(std::string("a set of sheets was not packed"));
    for (std::size_t k = 0; k < set->size(); ++k) {
      auto written = write_packed_sheet(textures, jobs[j].names[k], (*set)[k], lines);
      if (!written) return std::unexpected(std::move(written.error()));
      // Every write yields a whole new package, and the next one must start from it or the sheets
      // written before would be lost. Two jobs thus make six packages in a row.
      textures = std::move(*written);
    }
  }
  return {};
}

// Brings the jump marks behind the replaced textures up to date and checks every texture's.
std::expected<std::string, std::string> refresh_jump_marks(std::size_t size_before, Bytes& textures) {
  // Must run after the last sheet is written, because each replacement leaves the marks of the
  // textures behind it stale. A mark that is still wrong after the refresh fails the installation;
  // size_before serves the report line only.
  const auto refreshed = refresh_texture_jump_marks(textures);
  if (!refreshed) return std::unexpected(refreshed.error());
  const auto marks = check_texture_jump_marks(textures);
  if (!marks) return std::unexpected(marks.error());
  if (!marks->wrong.empty()) {
    return std::unexpected(fmt::format("Textur-Sprungmarken daneben: {}", debug_text_list(marks->wrong)));
  }
  return fmt::format("Texturpaket {} -> {} B, {} Sprungmarken nachgezogen, {} stimmen", size_before, textures.size(),
                     *refreshed, marks->right);
}

}  // namespace

std::vector<SheetJob> rifle_sheet_jobs(const WeaponSourceHandle& rifle) {
  std::vector<SheetJob> jobs;
  const std::vector<SheetNameTriple> names = rifle->sheet_names();
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Nothing is baked here, only when the renderer is called. It therefore holds the rifle handle
    // and the index by value and does not depend on this function's locals.
    SheetRenderer render = [rifle, i] {
      auto baked = rifle->bake_sheet(i);
      // The packing run turns this into its own failure text.
      if (!baked) throw std::runtime_error(baked.error());
      return sheet_images_of(std::move(*baked));
    };
    jobs.push_back({names[i], SheetRender{std::move(render), rifle->sheet_edge(i), kRifleBakeBytesPerTexel}});
  }
  return jobs;
}

std::array<std::string, 3> sheet_names_to_owned(const std::array<std::string_view, 3>& names) {
  return {std::string(names[0]), std::string(names[1]), std::string(names[2])};
}

std::expected<NewWeaponsResult, std::string> install_new_weapons(std::span<const std::uint8_t> object_package,
                                                                 std::span<const std::uint8_t> texture_package,
                                                                 const NewWeaponInputs& inputs,
                                                                 const SheetPackingOptions& packing) {
  const WeaponSourceHandle& rifle = inputs.rifle;
  const Bytes* pistol_bytes = payload(inputs.pistol_data);
  const Bytes* knife_bytes = payload(inputs.knife_data);

  std::shared_ptr<const PistolData> pistol;
  // The finish number is checked only when the weapon's data is there; for a weapon left out it is
  // ignored.
  if (pistol_bytes) {
    if (inputs.pistol_finish >= kPistolFinishCount) {
      return std::unexpected(fmt::format("pistol: there is no finish number {}", inputs.pistol_finish));
    }
    auto read = read_pistol_data(*pistol_bytes);
    if (!read) return std::unexpected(std::move(read.error()));
    pistol = std::make_shared<const PistolData>(std::move(*read));
  }
  std::shared_ptr<const KnifeData> knife;
  if (knife_bytes) {
    // Valid numbers are 0 to 2. This check also keeps the lookup of the finish name for the
    // closing report line within its table.
    if (inputs.knife_finish >= kKnifeFinishNames.size()) {
      return std::unexpected(fmt::format("knife: there is no finish number {}", inputs.knife_finish));
    }
    auto read = read_knife_data(*knife_bytes);
    if (!read) return std::unexpected(std::move(read.error()));
    knife = std::make_shared<const KnifeData>(std::move(*read));
  }

  Work work{Bytes(object_package.begin(), object_package.end()), {}};
  // The rifle has to come first: its report is assigned, not appended, and would wipe out the
  // lines of a mesh step run before it.
  if (rifle) {
    auto installed = rifle->install(rifle, work.objects);
    if (!installed) return std::unexpected(std::move(installed.error()));
    work.objects = std::move(installed->package);
    work.report = std::move(installed->report);
  }
  if (pistol) {
    if (auto done = work.rebuild(pistol_builders(pistol)); !done) return std::unexpected(std::move(done.error()));
  }
  if (knife) {
    if (auto done = work.rebuild(knife_builders(*knife_bytes)); !done) return std::unexpected(std::move(done.error()));
  }

  // The order rifle, pistol, knife set here carries through to the stop sizes, the slots, the
  // writing and the report lines.
  std::vector<SheetJob> jobs = rifle ? rifle_sheet_jobs(rifle) : std::vector<SheetJob>{};
  if (pistol) {
    SheetRenderer render = [pistol, finish = inputs.pistol_finish] { return pistol_sheet_job(*pistol, finish); };
    jobs.push_back({sheet_names_to_owned(kPistolSheetNames), SheetRender{std::move(render), pistol->sheet_size}});
  }
  std::string_view knife_suffix;
  if (knife) {
    std::optional<PackedSheetSet> ready;
    const auto& sheets = inputs.knife_sheets;
    // An absent list, or one without exactly three buffers, leads to rendering. With three buffers
    // a damaged sheet is an error and does not fall back to rendering.
    if (sheets && *sheets && (*sheets)->size() == 3) {
      auto read = ready_knife_sheets(texture_package, *sheets);
      if (!read) return std::unexpected(std::move(read.error()));
      ready = std::move(*read);
    }
    if (ready) {
      jobs.push_back({sheet_names_to_owned(kKnifeSheetNames), std::move(*ready)});
      knife_suffix = ", Blaetter fertig gepackt";
    } else {
      SheetRenderer render = [knife, finish = inputs.knife_finish] { return knife_sheet_job(*knife, finish); };
      jobs.push_back({sheet_names_to_owned(kKnifeSheetNames), SheetRender{std::move(render), knife->sheet_size}});
    }
  }

  std::vector<StopSizes> stops;
  // All textures are looked up before packing starts, so a missing or unsuitable one fails before
  // any sheet is rendered. Ready sets are looked up as well, because the stop sizes need one entry
  // per job.
  for (const SheetJob& job : jobs) {
    auto found = find_texture_export(texture_package, job.names);
    if (!found) return std::unexpected(std::move(found.error()));
    stops.push_back(*found);
  }
  const auto slots = pack_sheet_jobs(jobs, stops, packing);
  if (!slots) return std::unexpected(slots.error());

  Bytes textures(texture_package.begin(), texture_package.end());
  std::vector<std::string> sheet_lines;
  if (auto written = write_job_sheets(jobs, *slots, textures, sheet_lines); !written) {
    return std::unexpected(std::move(written.error()));
  }
  auto marks_line = refresh_jump_marks(texture_package.size(), textures);
  if (!marks_line) return std::unexpected(std::move(marks_line.error()));
  sheet_lines.push_back(std::move(*marks_line));
  work.report.insert(work.report.end(), sheet_lines.begin(), sheet_lines.end());

  // The reflex sheets are no jobs: the atlas step adds them to the package that already holds the
  // written sheets and refreshed marks, and its result replaces that package.
  if (rifle) {
    const std::vector<Sheet> reflex = rifle->reflex_sheets();
    if (!reflex.empty()) {
      auto atlas = build_weapon_texture_atlas(textures, reflex);
      if (!atlas) return std::unexpected(std::move(atlas.error()));
      textures = std::move(atlas->package);
      work.report.insert(work.report.end(), atlas->report.begin(), atlas->report.end());
    }
    // Each name triple counts as three sheets: two triples and one reflex sheet are reported as 7.
    work.report.push_back(fmt::format("Gewehr in hohem Detail eingesetzt ({} Blaetter)",
                                      3 * rifle->sheet_names().size() + reflex.size()));
  }
  if (pistol) work.report.push_back("Neue Standardpistole eingesetzt (vier Teile, drei Blaetter)");
  if (knife) {
    work.report.push_back(fmt::format("Neues Messer eingesetzt (ein Teil, drei Blaetter, Ausfuehrung {}{})",
                                      kKnifeFinishNames[inputs.knife_finish], knife_suffix));
  }
  return NewWeaponsResult{std::move(work.objects), std::move(textures), std::move(work.report)};
}

}  // namespace bs
