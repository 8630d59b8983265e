#pragma once
// The working state of one content build, all in memory and owned by the build: the current
// bytes of the four packages the steps change (each absent until a step first changes it), the
// other changed packages, the Sam models of the chosen suits, the picture files with what they
// replace, and the report.
// The container's directory is read once, at the first entry read, and shared by every later
// read of the build.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "einbau/einbau.h"
#include "hudbackup/hud_backup.h"
#include "loose/loose_files.h"
#include "umd/umd_archive.h"

namespace bs {

using PackageBytes = std::vector<std::uint8_t>;

class BuildState {
 public:
  explicit BuildState(const BuildGame& game) : game_(game) {}

  const BuildGame& game() const { return game_; }

  // The container's directory, read at the first call; a failure is the container error's text.
  std::expected<const UmdArchive*, std::string> directory();

  // The bytes of the first entry whose stored name ends with `name` (byte-exact suffix).
  std::expected<PackageBytes, std::string> read_entry(std::string_view name);

  // The bytes of the one entry named `name` or ending in a path with that name (ASCII case
  // ignored).
  std::expected<PackageBytes, std::string> read_entry_named(std::string_view name);

  std::optional<PackageBytes> ingredients_obj;  // Ingredients_Obj.usx
  std::optional<PackageBytes> ingredients_tex;  // Ingredients_Tex.utx
  std::optional<PackageBytes> esam;             // ESam.ukx
  std::optional<PackageBytes> esam_tex;         // ESam_TEX.utx
  std::vector<LooseFile> other_packages;        // in the order of their last change

  std::vector<std::string> sam_models;  // the models the chosen suits replaced
  std::vector<LooseFile> hud_files;
  std::vector<LooseFile> map_files;
  std::vector<LooseFile> loading_files;
  // What the picture files replace, as the container holds it: the container route's backups.
  std::vector<HudBackupEntry> hud_originals;
  std::vector<HudBackupEntry> map_originals;
  std::vector<HudBackupEntry> loading_originals;
  std::vector<std::string> report;

  // Appends a builder's lines in the order it gave them.
  void add_lines(std::vector<std::string> lines);

  // The current bytes of Ingredients_Tex.utx, read from the container when no step has changed it
  // yet.
  std::expected<PackageBytes*, std::string> current_tex();

  // The files to write: the other changed packages, the four packages that were changed (by their
  // short names), then the HUD files, the mission pictures and the loading pictures.
  std::vector<LooseFile> take_loose_files();

 private:
  const BuildGame& game_;
  std::optional<UmdArchive> directory_;
};

}  // namespace bs
