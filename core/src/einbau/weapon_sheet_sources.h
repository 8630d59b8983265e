#pragma once
// Where the weapon texture atlas gets its sheets from: the three sheets of a new-design pistol
// (the service pistol from the user's pictures and the game's current sheets, or the FiveSeven
// from its pictures, with its frame marking), and the weapon sheets stored as PNG pictures in the
// embedded Double Agent bundle ("blatt/<sheet>.png", "blatt/<sheet>.<skin>.png").

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bausatz/build_context.h"
#include "textur/sheet.h"

namespace bs {

// FN57_SAM_D, FN57_SAM_N and FN57_SAM_S of the pistol of a pass with variant 4 (the FiveSeven,
// from the embedded FiveSeven files when there are some, else from service_ordner; the texture
// package is not read) or any other variant (the service pistol from service_ordner over the
// game's current sheets in `texture_package`). Errors: "Neuentwurf braucht service_ordner
// (PBR-Bilder)", "FiveSeven braucht service_ordner oder eingebettete Daten", the package's
// error in debug form, and the texts of the sheet loader and the sheet and geometry builders.
std::expected<std::vector<Sheet>, std::string> build_new_design_sheets(const BuildContext& context,
                                                                       std::span<const std::uint8_t> texture_package);

// The bundle's sheet pictures of the weapons asked for (names beginning with "FN57" belong to
// the pistol, "FN2000" to the rifle, "Knife" to the knife): the plain pictures in bundle order,
// then for skin 1, 2 or 3 (camo, arctic, white) that skin's pictures, each replacing the plain
// sheet of its name or appended. Pictures of skipped sheets are never decoded; a picture that
// does not decode ends the call with the decoder's text.
std::expected<std::vector<Sheet>, std::string> load_bundle_weapon_sheets(std::span<const AssetItem> bundle, bool rifle,
                                                                         bool pistol, bool knife, std::uint8_t skin);

// "Name.word" with word camo, arctic, white or standard after the last dot: (Name, word).
std::optional<std::pair<std::string_view, std::string_view>> split_extension(std::string_view stem);

}  // namespace bs
