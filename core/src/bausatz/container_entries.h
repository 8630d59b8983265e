#pragma once
// Small, exact lookups of the content build: the bytes of a named container entry, whether a
// prebuilt stage's target names a package, the distinct targets of a stage and how many loose
// files are DDS sheets. Each states its own name rule, because the callers rely on them as they
// are: a byte-exact suffix for the build's package reads, ASCII case ignored elsewhere.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bausatz/build_context.h"
#include "bausatz/build_game.h"
#include "loose/loose_files.h"
#include "stages/prebuilt_stage.h"
#include "umd/umd_archive.h"

namespace bs {

// The bytes of the first entry (directory order) of the game's container whose stored name ends
// with `name`, byte for byte: case matters, and any prefix matches, so "Ingredients_Obj.usx" finds
// "Data\StaticMeshes\Ingredients_Obj.usx". The directory is read anew on every call. Errors: the
// container's display text ("E/A-Fehler: {}", ...), "{} steht nicht im Container", or the
// system's text when the entry cannot be read.
std::expected<std::vector<std::uint8_t>, std::string> read_container_entry(const BuildGame& game,
                                                                          std::string_view name);

// The same from a directory read once: a build that takes several entries reads the container's
// directory once and shares it.
std::expected<std::vector<std::uint8_t>, std::string> read_container_entry(const UmdArchive& archive,
                                                                          std::string_view name);

// Whether `a` names `b`: equal after ASCII lower-casing, or `a` ends with "\" or "/" followed by
// `b`. Callers that accept either spelling call it both ways round.
inline bool entry_name_matches(std::string_view a, std::string_view b) { return prebuilt_name_matches(a, b); }

// The stage's target names without repeats (ASCII case ignored); the first spelling and the order
// of first appearance are kept.
std::vector<std::string> unique_names_ignore_case(const PrebuiltStage& stage);

// How many of the files' names end with ".dds", ASCII case ignored.
std::size_t count_dds_names(std::span<const LooseFile> files);

}  // namespace bs
