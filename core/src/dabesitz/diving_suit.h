#pragma once
// Sam's outfit insertion: every chosen Double Agent outfit is fitted onto the Sam models of its
// suit slot in ESam.ukx, the materials each outfit covers are gathered into one group per
// outfit, and every group gets its own diffuse, normal and specular sheets in ESam_TEX.utx.
// Combinations in which one material would have to show two outfits, or would also be seen on a
// model that keeps its old look, are refused. Everything happens in memory on copies: the bytes
// the caller gives are never changed.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "bausatz/build_context.h"
#include "bausatz/env_lookup.h"

namespace bs {

// The new ESam.ukx, the new ESam_TEX.utx and the report lines, in this order.
struct DivingSuitResult {
  std::vector<std::uint8_t> esam;
  std::vector<std::uint8_t> esam_tex;
  std::vector<std::string> report;
};

// Fits the outfit of every pair onto its slot's models (slot A: SamA, then Sam_Naked; B to D:
// SamB to SamD), reading the skin blocks "haut/<skin>" and sheet pictures "hautblatt/..." from
// `bundle`. `sheet_side` is the side of the diffuse and normal sheets (the SPIDER outfit always
// takes 4096). `env` and `diagnostics` reach the fit. Returns the first failure's text.
std::expected<DivingSuitResult, std::string> insert_diving_suit(std::span<const std::uint8_t> esam_ukx,
                                                                std::span<const std::uint8_t> esam_tex,
                                                                std::span<const OutfitPair> pairs,
                                                                std::span<const AssetItem> bundle,
                                                                std::uint32_t sheet_side, const EnvLookup& env,
                                                                const DiagnosticSink& diagnostics);

}  // namespace bs
