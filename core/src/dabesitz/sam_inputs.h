#pragma once
// The inputs that inserting a Double Agent outfit as Sam's suit gathers from Sam's package
// ESam.ukx and from the Double Agent bundle: the Sam models the chosen suits replace, the
// reference mesh SamA, the materials of Sam's other models, the outfits' skin blocks and suit
// sheets, and a model's section materials split into body and glow materials.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bausatz/build_context.h"
#include "bausatz/env_lookup.h"
#include "bild/rgba_image.h"
#include "dasam/hautblock.h"
#include "skelett/lod_mesh.h"
#include "upkg/package.h"

namespace bs {

// The Sam model names of the outfits' suits (A: SamA and Sam_Naked, B: SamB, C: SamC, D: SamD),
// each once, in order of first appearance. A suit beyond D names no model.
std::vector<std::string> sam_models_for_outfits(std::span<const OutfitPair> outfits);

// A copy of the data of the first export "SamA" of class "SkeletalMesh"; nothing when there is
// none or its data does not lie inside the package (the search ends at that export).
std::optional<std::vector<std::uint8_t>> find_reference_mesh(std::span<const std::uint8_t> package_bytes,
                                                             const Package& package);

// The sorted names (no repeats) of the materials that the package's skeletal meshes refer to,
// passing over the meshes named in `pass_over`, meshes without data or with data outside the
// package, and bodies that do not read.
std::vector<std::string> skeletal_mesh_materials(std::span<const std::uint8_t> package_bytes, const Package& package,
                                                 std::span<const std::string> pass_over);

// Whether SPY_RUND holds exactly "1".
bool spy_rund_flag(const EnvLookup& env);

// The bundle's skin block "haut/<skin>", read, with its rounding flag set for "SamSpy03" when
// spy_rund_flag says so. Errors: "{} nicht im Buendel" (the entry name) or the reader's text.
std::expected<ParsedHautblock, std::string> load_skin_block(std::span<const AssetItem> bundle, std::string_view skin,
                                                            const EnvLookup& env);

// The suit sheets D, N, S of a skin: "hautblatt/<skin>_<c>.png", else the shared
// "hautblatt/gemeinsam_<c>.png", for c = d, n, s. Errors: "{} nicht im Buendel" (the skin's own
// entry name), "{}: {}" (entry name, the PNG decoder's text).
std::expected<std::array<RgbaImage, 3>, std::string> load_skin_sheet(std::span<const AssetItem> bundle,
                                                                     std::string_view skin);

struct SectionMaterials {
  std::vector<std::string> body;  // neither glow, eye nor hair, and not left out
  std::vector<std::string> glow;  // "glow" in any letter case

  friend bool operator==(const SectionMaterials&, const SectionMaterials&) = default;
};

// The material names of the model's render sections, each list sorted without repeats. Names
// holding "eye" or "hair" (any letter case) are in neither list; `leave_out` applies to the body
// list only.
SectionMaterials section_material_names(std::span<const std::uint8_t> body, const LodMeshRecord& mesh,
                                        const Package& package, std::span<const std::string> leave_out);

// Appends to `target`, in order and whole, every text that begins with "3d:" after its leading
// white space: the outfit conversion's report lines that reach the build report carry two
// leading blanks.
void collect_3d_prefixed(std::span<const std::string> texts, std::vector<std::string>& target);

}  // namespace bs
