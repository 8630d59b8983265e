#include "lanthorn/leftovers.h"

#include <array>
#include <string_view>
#include <system_error>

namespace bs {

namespace {

constexpr std::array<std::string_view, 11> kLeftovers = {
    "scct-torvel.txt",  "Ingredients_Obj.usx.original", "Ingredients_Tex.utx.original", "ESam.ukx.original",
    "ESam_TEX.utx.original", "HUD.original",            "Maps.original",                "GenLoadings.original",
    "paket.bak",        "silencer.bak",                 "dynamic-pc.umd.neu"};

// The two texture package backups are restored with the others but do not by themselves call
// for the free space of a rewritten container.
constexpr std::array<std::string_view, 5> kContainerBackups = {
    "Ingredients_Obj.usx.original", "ESam.ukx.original", "HUD.original", "Maps.original", "GenLoadings.original"};

bool present(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec) && !ec;
}

// Whether anything stands at the path, a link counted itself.
bool entry_present(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec)) && !ec;
}

// The name under which a stranded earlier loose file is listed, relative to the game folder.
constexpr std::string_view kStrandedEarlier = "Data\\StaticMeshes\\Ingredients_Obj.usx.vorher";

}  // namespace

std::span<const std::string_view> container_leftover_names() { return kLeftovers; }

LooseFileTrace loose_file_trace(const std::filesystem::path& static_meshes, bool marker_ours) {
  const bool loose = entry_present(static_meshes / "Ingredients_Obj.usx");
  const bool earlier = entry_present(static_meshes / "Ingredients_Obj.usx.vorher");
  if (loose && marker_ours) return LooseFileTrace::marked;
  if (earlier && !loose) return LooseFileTrace::earlier_alone;
  if (earlier) return LooseFileTrace::undecided;
  return LooseFileTrace::none;
}

std::vector<std::string> list_container_leftovers(const std::filesystem::path& system_folder) {
  std::vector<std::string> names;
  for (const std::string_view name : kLeftovers) {
    if (present(system_folder / name)) names.emplace_back(name);
  }
  // The file that stood at the older tool's loose file before it: alone, an undo stopped after it
  // had deleted the older tool's file and its marker, and the next run's rename puts it back;
  // beside a loose file without a marker, nothing tells which one is the game's own.
  const std::filesystem::path meshes = system_folder.parent_path() / "Data" / "StaticMeshes";
  const LooseFileTrace trace = loose_file_trace(meshes, present(system_folder / "scct-torvel.txt"));
  if (trace == LooseFileTrace::earlier_alone || trace == LooseFileTrace::undecided) {
    names.emplace_back(kStrandedEarlier);
  }
  return names;
}

bool has_container_backups(const std::filesystem::path& system_folder) {
  for (const std::string_view name : kContainerBackups) {
    if (present(system_folder / name)) return true;
  }
  return false;
}

}  // namespace bs
