#pragma once
// How long the game folder's path may be for the tool's next steps to finish there. Windows
// opens no path longer than `kMaxPathLength`, so every path the tool writes or removes below the
// game folder limits the folder's own path: the install's own files (with their backups and
// temporary names), the content a build writes (under its temporary names in the staging
// folder, then in the content folder), and every entry the install manifest lists, which the
// next build and the removal must reach. Every refusal of a game folder whose path is too long
// names the one length that lets all of them finish, so that the first message's advice is
// also the last one needed.

#include <array>
#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "spindel/manifest.h"
#include "spindel/spindle_files.h"

namespace bs {

// The container entries a build writes as loose files: the weapons' packages and Sam's.
inline constexpr std::array<std::string_view, 2> kWeaponPackages = {"Data\\StaticMeshes\\Ingredients_Obj.usx",
                                                                    "Data\\Textures\\Ingredients_Tex.utx"};
inline constexpr std::array<std::string_view, 2> kSamPackages = {"Data\\Animations\\ESam.ukx",
                                                                 "Data\\Textures\\ESam_TEX.utx"};

// Every path an install into the game folder `root` may create, whichever way it goes (normal or
// beside an ASI loader) and whatever stands in the game: the lock file, the tool, backup and
// plugins folders, the manifest and the settings files, each spindle file and its backup, and the
// temporary file of each of these files.
std::vector<std::filesystem::path> install_paths(const std::filesystem::path& root,
                                                 std::span<const SpindleFile> files);

// The longest path a build writes for the entry: in the staging folder under its temporary
// name, or in the content folder.
std::filesystem::path longest_content_path(const std::filesystem::path& root, std::string_view entry);

// The longest path the game folder may have, each counted as `fitting_root_length` counts it.
struct PathRoom {
  // For every step: the install's files, the content of any choice, what the manifest lists.
  std::size_t all = 0;
  // The same without the content a build writes: enough for an install that builds none and for
  // the removal.
  std::size_t without_content = 0;
};

// The room below `root` for the spindle files `files` and the manifest's entries (none without
// a manifest). An entry that no game folder could hold, or that is not a plain relative path, is
// refused for what it is, never counted here.
PathRoom path_room(const std::filesystem::path& root, std::span<const SpindleFile> files,
                   const InstallManifest* manifest);

// The same for this program's spindle files and the manifest the game folder holds now.
PathRoom path_room(const std::filesystem::path& root);

}  // namespace bs
