#pragma once
// A new weapon made from data built into the program, as the rest of the content build sees it:
// it installs its parts into the weapons' package, names its sheets, bakes one sheet at a time
// and hands over its extra sheets. The high-detail rifle is the one such weapon.
//
// A source is made once per build, never changed afterwards and shared through a reference-counted
// handle by the installer, the builders of the package rebuild and the sheet-packing threads,
// which may call `bake_sheet` at the same time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "neuwaffen/hd_rifle_data.h"
#include "neuwaffen/mesh_sheet_baker.h"
#include "textur/sheet.h"
#include "waffen/mesh_package_rebuild.h"

namespace bs {

class WeaponSource;
using WeaponSourceHandle = std::shared_ptr<const WeaponSource>;

// The texture names of one sheet: D, N, S.
using SheetNameTriple = std::array<std::string, 3>;

class WeaponSource {
 public:
  virtual ~WeaponSource() = default;

  // Rebuilds the weapon's meshes in `package`. `self` is a handle to this source: every builder
  // of the rebuild keeps the source alive through one until the rebuild ends.
  virtual std::expected<RebuiltPackage, std::string> install(WeaponSourceHandle self,
                                                             std::span<const std::uint8_t> package) const = 0;

  // One triple of texture names per sheet, in sheet order.
  virtual std::vector<SheetNameTriple> sheet_names() const = 0;

  // The sheets D, N and S of one sheet index; an index past the last sheet is refused.
  virtual std::expected<BakedSheets, std::string> bake_sheet(std::size_t index) const = 0;

  // The side of the square sheets of one sheet index (0 past the last sheet), so that the sheet
  // packing can plan a bake's memory before it starts.
  virtual std::uint32_t sheet_edge(std::size_t index) const = 0;

  // Sheets that come ready rather than baked.
  virtual std::vector<Sheet> reflex_sheets() const = 0;
};

// The high-detail rifle from its data (BSGEWDA1) in `finish` (0..4), which takes the place of the
// finish the data carries. Fails with "rifle: there is no finish number {}" before the data is
// read, or "The rifle in high detail could not be read: {}".
std::expected<WeaponSourceHandle, std::string> new_rifle_source(std::span<const std::uint8_t> data,
                                                                std::uint8_t finish);

// Three texture names per sheet in sheet order: the sheet's name followed by "_D", "_N", "_S".
std::vector<std::string> rifle_sheet_names(const RifleData& rifle);

}  // namespace bs
