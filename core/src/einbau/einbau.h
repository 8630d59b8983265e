#pragma once
// The content build's single entry: it takes the game and the options resolved from the user's
// selection, turns them into build passes, runs the build steps over the game's packages and
// writes every changed container entry as a loose file under the staging folder. The container
// is only read. A build without a staging folder would change the container itself; that route
// is not part of this program and is refused.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "einbau/build_context.h"
#include "einbau/env_lookup.h"

namespace bs {

// The paths of a validated game folder that the content build reads and writes.
struct BuildGame {
  std::filesystem::path root;
  std::filesystem::path container;        // <system>\dynamic-pc.umd
  std::filesystem::path system;           // <root>\System
  std::filesystem::path static_meshes;    // <root>\Data\StaticMeshes
  std::filesystem::path ingredients_obj;  // <root>\Data\StaticMeshes\Ingredients_Obj.usx
  std::optional<std::filesystem::path> staging;  // where the loose files go
  // How the build reads developer variables and where its diagnostic lines go (the outfit fit,
  // the goggles' probe); by default no variable is set and every line is dropped.
  EnvLookup env = no_env_variable;
  DiagnosticSink diagnostics = drop_diagnostic_line;
};

// The game with its staging folder replaced by `staging`.
BuildGame with_staging_folder(BuildGame game, std::filesystem::path staging);

// A finished build: the report lines in build order (the first "Spiel: {}", the last
// "LOSE: {}" naming the loose files joined by "|") and the same loose files as a list: the
// container entry names as the directory spells them, each written under the staging folder at
// that relative path. Callers take the list, never the text of the last line.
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

// A single pass: "Nichts ausgewaehlt" when it asks for nothing, else the build of that pass.
ContentBuildResult choose_build_route(const BuildGame& game, BuildContext context);

// The build of one pass, over a copy of it as the base.
ContentBuildResult einbau_single(const BuildGame& game, BuildContext context);

// The build itself (build_steps.cpp): the passes in order over the base context, both consumed.
ContentBuildResult einbau_main(const BuildGame& game, std::vector<BuildContext> passes, BuildContext base);

}  // namespace bs
