/*
 * Writes weapon data and launcher sheets field by field into a byte buffer, and makes valid
 * samples to start from. Counts and sizes come from the real contents unless a stated value
 * replaces them, so a test can take a valid sample, change one field and get a file broken in just
 * that place.
 */
#include "testkit/new_weapon_data.h"

#include <algorithm>

#include "neuwaffen/sheet_packing.h"
#include "testkit/static_mesh_kit.h"

namespace bs::testkit {

Bytes weapon_data_bytes(const KitWeaponData& data) {
  Bytes out(data.magic.begin(), data.magic.end());
  put_u32(out, data.sheet_size);
  put_f32(out, data.scale);
  for (const KitStoredList& list : data.lists) {
    // A stated count changes only this number; the triangles that follow are still all written, so
    // the two can disagree.
    put_u32(out, list.stated_count.value_or(static_cast<std::uint32_t>(list.triangles.size())));
    for (const KitStoredTriangle& t : list.triangles) {
      for (const auto& corner : t.corners)
        for (const float f : corner) put_f32(out, f);
      put_u32(out, t.group);
      // The kind is a single byte with no padding after it, so a triangle takes 3 * 8 * 4 + 4 + 1
      // = 101 bytes.
      out.push_back(t.kind);
    }
  }
  out.insert(out.end(), data.trailing.begin(), data.trailing.end());
  // The cut comes last and so eats the trailing bytes first. The min keeps the size from wrapping
  // below zero: a cut longer than the data leaves an empty buffer.
  out.resize(out.size() - std::min(data.cut, out.size()));
  return out;
}

std::vector<KitStoredTriangle> kit_stored_triangles(std::size_t count, float x0, std::uint8_t kind) {
  std::vector<KitStoredTriangle> triangles;
  for (std::size_t i = 0; i < count; ++i) {
    // Triangles are 0.5 wide and 1 apart, so they never touch. In the sheet, i % 7 keeps u at 0.77
    // or less and the far corner at 0.87; triangle 7 gets the coordinates of triangle 0 again.
    const float x = x0 + static_cast<float>(i);
    // Islands of about 1/8 of the sheet along the diagonal, one per triangle.
    const float u = 0.05f + 0.12f * static_cast<float>(i % 7);
    KitStoredTriangle t;
    t.corners[0] = {x, 0, 0, 0, 0, 1, u, u};
    t.corners[1] = {x + 0.5f, 0, 0, 0, 0, 1, u + 0.1f, u};
    t.corners[2] = {x, 0.5f, 0, 0, 0, 1, u, u + 0.1f};
    t.group = static_cast<std::uint32_t>(i);
    t.kind = kind;
    triangles.push_back(t);
  }
  return triangles;
}

KitWeaponData kit_pistol_data() {
  KitWeaponData data{"BSPISTO1", 256, 64, {}, {}, 0};
  for (std::uint8_t part = 0; part < 4; ++part) {
    // The parts start at x 0, 10, 20 and 30, and the group numbers begin again at 0 in each list.
    data.lists.push_back({kit_stored_triangles(2, 10.0f * part, part), std::nullopt});
  }
  return data;
}

KitWeaponData kit_knife_data() {
  KitWeaponData data{"BSMESSR1", 256, 64, {}, {}, 0};
  KitStoredList list;
  for (std::uint8_t index = 0; index < 4; ++index) {
    auto one = kit_stored_triangles(1, 2.0f * index, index);
    // A list of one triangle has group 0, so the group is set here to keep the four apart in the
    // joined list.
    one[0].group = index;
    list.triangles.push_back(one[0]);
  }
  data.lists.push_back(std::move(list));
  return data;
}

Bytes launcher_sheet_bytes(const KitLauncherSheet& sheet) {
  Bytes out(sheet.magic.begin(), sheet.magic.end());
  put_u32(out, sheet.width);
  put_u32(out, sheet.height);
  put_u32(out, sheet.stated_levels.value_or(static_cast<std::uint32_t>(sheet.levels.size())));
  for (const KitLauncherLevel& level : sheet.levels) {
    put_u32(out, level.width);
    put_u32(out, level.height);
    put_u32(out, level.stated_bytes.value_or(static_cast<std::uint32_t>(level.data.size())));
    out.insert(out.end(), level.data.begin(), level.data.end());
  }
  out.insert(out.end(), sheet.trailing.begin(), sheet.trailing.end());
  return out;
}

KitLauncherSheet kit_launcher_sheet(const RgbaImage& image, bool normal_map, std::uint32_t stop_size) {
  KitLauncherSheet sheet;
  sheet.width = image.width;
  sheet.height = image.height;
  for (const TextureMip& mip : build_sheet_mips(image, normal_map, stop_size)) {
    // No stated size is given, so launcher_sheet_bytes writes each level's real data length.
    sheet.levels.push_back({mip.usize, mip.vsize, std::nullopt, mip.data});
  }
  return sheet;
}

}  // namespace bs::testkit
