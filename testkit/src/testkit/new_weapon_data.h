#pragma once
// Writers of the new weapons' built-in data for tests: the high-detail pistol (BSPISTO1), the
// high-detail knife (BSMESSR1) and packed launcher sheets (BSBLATT1). Every field is a plain
// value written as it stands, so that tests can also write what the readers must refuse.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bild/rgba_image.h"
#include "testkit/files.h"

namespace bs::testkit {

// One stored triangle: per corner position x, y, z, normal x, y, z, u, v; then the group word
// and the kind byte (the pistol's part kind, the knife's kind index).
struct KitStoredTriangle {
  std::array<std::array<float, 8>, 3> corners{};
  std::uint32_t group = 0;
  std::uint8_t kind = 0;
};

struct KitStoredList {
  std::vector<KitStoredTriangle> triangles;
  std::optional<std::uint32_t> stated_count;  // written in place of the list's size when given
};

// Either weapon: the pistol writes four lists, the knife one.
struct KitWeaponData {
  std::string magic;
  std::uint32_t sheet_size = 256;
  float scale = 64;
  std::vector<KitStoredList> lists;
  Bytes trailing;          // after the last list
  std::size_t cut = 0;     // bytes taken off the end after writing
};

Bytes weapon_data_bytes(const KitWeaponData& data);

// `count` small triangles side by side along x from `x0`, each on its own corners, inside the
// sheet's texture space, all of `kind`.
std::vector<KitStoredTriangle> kit_stored_triangles(std::size_t count, float x0, std::uint8_t kind);

// Valid data: the pistol with two triangles per part (kinds 0, 1, 2 and 3 by part), the knife
// with four triangles of the kind indices 0 to 3; sheets of 256 texels.
KitWeaponData kit_pistol_data();
KitWeaponData kit_knife_data();

struct KitLauncherLevel {
  std::uint32_t width = 4;
  std::uint32_t height = 4;
  std::optional<std::uint32_t> stated_bytes;  // written in place of the data's size when given
  Bytes data;
};

struct KitLauncherSheet {
  std::string magic = "BSBLATT1";
  std::uint32_t width = 4;
  std::uint32_t height = 4;
  std::optional<std::uint32_t> stated_levels;
  std::vector<KitLauncherLevel> levels;
  Bytes trailing;
};

Bytes launcher_sheet_bytes(const KitLauncherSheet& sheet);

// The packed sheet of `image` as the sheet packer makes it (its levels down to `stop_size`).
KitLauncherSheet kit_launcher_sheet(const RgbaImage& image, bool normal_map, std::uint32_t stop_size);

}  // namespace bs::testkit
