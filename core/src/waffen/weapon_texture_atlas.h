#pragma once
// Writes replacement sheets into the Texture exports of the weapon texture package
// (Ingredients_Tex.utx) that bear their names: each texture gets the new picture in its own
// format with a whole new mip chain, the package is rebuilt around the exports' new sizes, the
// texture jump marks are brought up to date and every texture of the result is read back. The
// result is that of writing the sheets one after another, rebuilding the package after each;
// where the objects' data do not overlap, the package is copied only once for all of them.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "textur/sheet.h"

namespace bs {

// The weapon sheets, in the order they are worked on (and reported) before any other name.
inline constexpr std::array<std::string_view, 26> kWeaponSheetOrder = {
    "FN57_SAM_D",             "FN57_SAM_N",             "FN57_SAM_S",
    "FN2000_SAM_Frame_D",     "FN2000_SAM_Frame_N",     "FN2000_SAM_Frame_S",
    "FN2000_SAM_Grip_D",      "FN2000_SAM_Grip_N",      "FN2000_SAM_Grip_S",
    "FN2000_SAM_Scope_MK2_D", "FN2000_SAM_Scope_MK2_N", "FN2000_SAM_Scope_MK2_S",
    "FN2000_SAM_Reflex_D",    "FN2000_SAM_Reflex_N",
    "FN2000_SAM_Launcher_D",  "FN2000_SAM_Launcher_N",  "FN2000_SAM_Launcher_S",
    "FN2000_SAM_Sniper_D",    "FN2000_SAM_Sniper_N",    "FN2000_SAM_Sniper_S",
    "FN2000_SAM_FCS_D",       "FN2000_SAM_FCS_N",       "FN2000_SAM_FCS_S",
    "FN2000_SAM_Shotgun_D",   "FN2000_SAM_Shotgun_N",   "FN2000_SAM_Shotgun_S",
};

struct AtlasResult {
  std::vector<std::uint8_t> package;
  std::vector<std::string> report;
};

// The package with every sheet written into the first export of class "Texture" named like it:
// the fixed names first, then the others in the order given; of several sheets of one name the
// first counts. A sheet named "*_N" is a normal map and is renormalised first. The sheet's
// width and height must be powers of two; the chain goes down to the side of the texture's last
// level (4 for a texture without levels). No sheets: the bytes as they are, no report.
//
// Errors end the whole call (the caller's bytes are never changed): the package errors in debug
// form, "{}: Ersatzblatt gebaut, aber das Paket hat keinen Platz dafuer", "{} liegt ausserhalb",
// "{}: {}" (a body's read error), "{}x{} ist keine Zweierpotenz", the encoder's and the body
// writer's texts, the jump mark refresh's text, in the check "{} ausserhalb" and "{}: {}" for
// every texture that does not read back, and "Textur-Sprungmarken daneben: [...]".
std::expected<AtlasResult, std::string> build_weapon_texture_atlas(std::span<const std::uint8_t> package,
                                                                   std::span<const Sheet> sheets);

}  // namespace bs
