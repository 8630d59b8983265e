#pragma once
// The game folder a content build works on: the paths it reads and writes, how it reads
// developer variables and where its diagnostic lines go, whether the game runs, and how the
// routes that write the container change the game's files.

#include <filesystem>
#include <functional>
#include <optional>

#include "bausatz/env_lookup.h"
#include "loose/file_ops.h"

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
  // Whether the game is running. The routes that write the container ask it before their first
  // write and refuse while it runs; without a probe they refuse as if it ran, so a caller that
  // cannot tell never has the container changed under the game.
  std::function<bool()> game_running;
  // How the build changes the game's files (the loose files in the staging folder, and the
  // routes that write the container); none: the file system.
  FileOps* files = nullptr;

  FileOps& file_ops() const { return files != nullptr ? *files : real_file_ops(); }
};

// The game with its staging folder replaced by `staging`.
BuildGame with_staging_folder(BuildGame game, std::filesystem::path staging);

}  // namespace bs
