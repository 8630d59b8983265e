#pragma once
// The Double Agent goggles painted onto Sam's goggles materials in ESam_TEX.utx: for each plan
// entry (one Sam model's goggles material and free island) a copy of the material's three
// textures (Base, Normal, SpecularMask) with the Double Agent sheet (D, N, S) pasted onto the
// island, the diffuse first matched in brightness to the old goggles. The copies are appended as
// new Texture exports named "<texture>_DAI" ("<texture>_DA" without an island, replacing the
// whole picture), the materials are pointed at them, and the package's texture jump marks are
// brought up to date and checked. Works on the bytes it is given, in memory.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "bild/uv_raster.h"
#include "samkopf/goggles_island.h"
#include "textur/sheet.h"

namespace bs {

struct GogglesBuildResult {
  std::vector<std::uint8_t> bytes;  // the new ESam_TEX.utx
  std::vector<std::string> report;
};

// The new ESam_TEX.utx, or the first failure's text; the given bytes are never changed. `sheets`
// are taken by position (D, N, S; their names are not used); `housing` are the Double Agent
// housing's triangles on the D sheet. Plan entries whose materials show the same three textures
// and have the same island share one set of copies. Two different composites that would get the
// same name (two islands on one texture, or one texture in two channels) keep the first under
// that name; each later one gets the first free name with a number behind it ("X_DAI2",
// "X_DAI3", ...), new to the package and to the copies made before it.
std::expected<GogglesBuildResult, std::string> build_da_goggles(std::span<const std::uint8_t> esam_tex,
                                                                std::span<const Sheet> sheets,
                                                                std::span<const GogglesIsland> plan,
                                                                std::span<const UvTriangle> housing);

}  // namespace bs
