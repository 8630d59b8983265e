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

}  // namespace

std::vector<std::string> list_container_leftovers(const std::filesystem::path& system_folder) {
  std::vector<std::string> names;
  for (const std::string_view name : kLeftovers) {
    if (present(system_folder / name)) names.emplace_back(name);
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
