#pragma once
// The content build's single entry: it takes the game and the options resolved from the user's
// selection, turns them into build passes, runs the build steps over the game's packages and
// writes every changed container entry as a loose file under the staging folder; the container
// is only read. A game without a staging folder takes the routes that change the container
// itself: the fast path patches Ingredients_Obj.usx in place (fast_path.h), the container route
// rewrites the container with backups and a verified swap (container_route.h). The program never
// hands the build such a game; the routes serve the library's own callers.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bausatz/build_context.h"
#include "bausatz/build_game.h"

namespace bs {

// A finished build: the report lines in build order (the first "Spiel: {}", the last
// "LOSE: {}" naming the loose files joined by "|") and the same loose files as a list: the
// container entry names as the directory spells them, each written under the staging folder at
// that relative path. Callers take the list, never the text of the last line. A build that
// changed the container itself writes no loose file: its report ends with its check from the
// container and the list is empty.
struct BuiltContent {
  std::vector<std::string> report;
  std::vector<std::string> loose_files;
};

// A finished build, or the one text of the first failure (the report gathered so far is dropped).
using ContentBuildResult = std::expected<BuiltContent, std::string>;

// Whether one pass asks for no content at all.
bool nothing_chosen(const BuildContext& context);

// The entry: the options' build passes, then either the route of a single pass or the build of
// all passes over one base context.
ContentBuildResult einbau_install(const BuildGame& game, const BuildOptions& options);

// Whether a pass changes the weapon meshes and nothing else: no new weapons, stages, sheets,
// Sam, goggles, outfits or pictures, and the variant 0 or 1.
bool touches_only_weapon_meshes(const BuildContext& context);

// A single pass: "Nichts ausgewaehlt" when it asks for nothing. Without a staging folder a pass
// that touches only the weapon meshes takes the fast path when a trial run of its geometry stages
// on the container's Ingredients_Obj.usx succeeds; every other pass is the build of that pass.
ContentBuildResult choose_build_route(const BuildGame& game, BuildContext context);

// The build of one pass, over a copy of it as the base.
ContentBuildResult einbau_single(const BuildGame& game, BuildContext context);

// The build itself (build_steps.cpp): the passes in order over the base context, both consumed.
ContentBuildResult einbau_main(const BuildGame& game, std::vector<BuildContext> passes, BuildContext base);

}  // namespace bs
