#pragma once
// The mission map and loading pictures: each chosen picture replaces a DDS picture of the
// container, in the old picture's format on the old file's header. No layout names these
// pictures, so none is patched. Works in memory; the container is only read.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bausatz/build_context.h"
#include "hud/sheet_rebuild.h"
#include "umd/umd_archive.h"

namespace bs {

struct MissionImage {
  std::string name;    // picture "maps/<name>.png"; entry "Data\Magma\DataPC\Textures\<folder>\<name>.dds"
  std::string folder;  // "GenLoadings" or "Maps"
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

namespace maps {
// The 69 pictures that may be replaced, in the order in which they are built and reported:
// two loading pictures per mission, then the map pictures in three groups.
const std::vector<MissionImage>& ERSETZT();
}  // namespace maps

// Builds a new DDS file for every row of maps::ERSETZT whose folder is one of `folders` and that
// has a picture "maps/<name>.png" in the set, with one level in the original's format. Every
// picture of the set must name a row (of any folder), or the call fails before anything is read;
// a row without a picture is skipped; a row whose entry is missing from the container is an error.
std::expected<SheetInstallResult, std::string> build_mission_images(const UmdArchive& archive,
                                                                    std::span<const AssetItem> pictures,
                                                                    std::span<const std::string_view> folders);

// The same over another table (tests run a few rows).
std::expected<SheetInstallResult, std::string> build_mission_images_from(const UmdArchive& archive,
                                                                         std::span<const AssetItem> pictures,
                                                                         std::span<const std::string_view> folders,
                                                                         std::span<const MissionImage> table);

}  // namespace bs
