#include "spindel/lanthorn_links.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <expected>
#include <string_view>
#include <vector>

#include "hudbackup/hud_backup.h"
#include "lanthorn/leftovers.h"
#include "lanthorn/undo.h"
#include "report/reader_detail.h"
#include "platform/platform.h"
#include "spindel/game_paths.h"
#include "spindel/link_words.h"
#include "text/utf8.h"
#include "upkg/package.h"

namespace bs {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view kContainerBackup = "SCCT Lanthorn's backup of original parts of System\\dynamic-pc.umd";

// What a file of the older tool holds when it is what its name says, or why it is not (an empty
// `usable` text: it is). Read through the link's target by its own path: a read harms nothing.
struct LinkedHolding {
  std::string what;         // "SCCT Lanthorn's backup of ..."
  std::string not_usable;   // why the file is not that; empty when it is
  bool undo_deletes = false;  // the undo only deletes what stands there (no original behind it)
};

LinkedHolding linked_package_backup(const Bytes& bytes) {
  LinkedHolding holding{std::string(kContainerBackup), {}, false};
  if (const auto parsed = parse_package(bytes); !parsed) {
    holding.not_usable = english_detail(debug_package_error(parsed.error()));
  }
  return holding;
}

LinkedHolding linked_picture_backup(const Bytes& bytes) {
  LinkedHolding holding{std::string(kContainerBackup), {}, false};
  if (auto entries = read_hud_backup(bytes); !entries) holding.not_usable = english_detail(entries.error());
  return holding;
}

LinkedHolding linked_patch_record(const Bytes& bytes) {
  LinkedHolding holding{"SCCT Lanthorn's record of original bytes of System\\dynamic-pc.umd", {}, false};
  if (bytes.size() <= 8) holding.not_usable = "it holds no bytes to put back";
  return holding;
}

LinkedHolding linked_marker(const Bytes& bytes) {
  LinkedHolding holding{"SCCT Lanthorn's marker of its loose file Data\\StaticMeshes\\Ingredients_Obj.usx", {}, false};
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!torvel_marker_target(text)) holding.not_usable = "it is not in the marker's layout";
  return holding;
}

// What stands at a path of the undo's by its name; where the name alone does not decide it (the
// marker, the records, the backups), judged from the bytes the link leads to, read only then.
// Nothing when those bytes cannot be read.
std::expected<LinkedHolding, std::string> linked_holding(const fs::path& link, const fs::path& target) {
  const std::string name = path_to_utf8(link.filename());
  // The container is the game's own whatever it holds, and too large to read for a look.
  if (name == "dynamic-pc.umd") return LinkedHolding{"the game's own container", {}, false};
  if (name == "Ingredients_Obj.usx.vorher") {
    return LinkedHolding{"the game's own Data\\StaticMeshes\\Ingredients_Obj.usx from before SCCT Lanthorn", {}, false};
  }
  if (name == "Ingredients_Obj.usx") return LinkedHolding{"SCCT Lanthorn's own loose file", {}, true};
  if (name == "dynamic-pc.umd.neu") return LinkedHolding{"a rewritten container that was never put in place", {}, true};
  const bool marker = name == "scct-torvel.txt";
  const bool record = name == "paket.bak" || name == "silencer.bak";
  const bool picture = name == "HUD.original" || name == "Maps.original" || name == "GenLoadings.original";
  if (!marker && !record && !picture && !name.ends_with(".original")) return LinkedHolding{"the game's own file", {}, false};
  const auto bytes = platform::read_file(target);
  if (!bytes) return std::unexpected(platform::io_error_text(bytes.error()));
  if (marker) return linked_marker(*bytes);
  if (record) return linked_patch_record(*bytes);
  if (picture) return linked_picture_backup(*bytes);
  return linked_package_backup(*bytes);
}

// One link in the undo's way, worded: what it is, where it leads and the step that keeps every file.
std::string linked_trace_text(const fs::path& link) {
  const std::string at = path_to_utf8(link);
  const auto target_path = link_target(link);
  if (!target_path) return fmt::format("{} is a link that leads nowhere, so nothing is lost with it: delete the link.", at);
  const std::string target = path_to_utf8(*target_path);
  const auto copy_back = [&](std::string_view holds) {
    return fmt::format("{} is a link to {}, which {}: to keep it, delete the link itself (not {}), then copy {} to {}.",
                       at, target, holds, target, target, at);
  };
  if (!platform::leads_to_file(link)) {
    return fmt::format(
        "{} is a link to the folder {}: to keep every file in it, delete the link itself (not {}), then copy {} with "
        "everything in it to {}.",
        at, target, target, target, at);
  }
  const auto holding = linked_holding(link, *target_path);
  // What could not be read may still be the only copy of something: it is kept.
  if (!holding) return copy_back(fmt::format("could not be read to tell what it holds ({})", holding.error()));
  const auto drop = [&](std::string_view why) {
    return fmt::format("{} is a link to {}, {}, so nothing is lost with the link: delete the link itself (not {}, "
                       "which stays as it is).",
                       at, target, why, target);
  };
  if (holding->undo_deletes) return drop(fmt::format("which stands where the undo deletes {}", holding->what));
  if (!holding->not_usable.empty()) return drop(fmt::format("which is not {} ({})", holding->what, holding->not_usable));
  return copy_back(fmt::format("holds {}", holding->what));
}

// Every path the undo reads, writes, renames or deletes, as far as there is something there.
std::vector<fs::path> paths_of_the_undo(const GameFolder& game) {
  std::vector<fs::path> paths = {game.container};
  for (const std::string_view name : container_leftover_names()) {
    const fs::path path = game.system / name;
    if (platform::entry_exists(path)) paths.push_back(path);
  }
  // The loose file is the older tool's, and deleted, only while its marker is there.
  if (platform::entry_exists(game.ingredients_obj) && platform::entry_exists(game.system / "scct-torvel.txt")) {
    paths.push_back(game.ingredients_obj);
  }
  fs::path earlier = game.ingredients_obj;
  earlier += ".vorher";
  if (platform::entry_exists(earlier)) paths.push_back(earlier);
  return paths;
}

}  // namespace

std::vector<std::string> lanthorn_link_steps(const GameFolder& game) {
  std::vector<fs::path> links;
  for (const fs::path& path : paths_of_the_undo(game)) {
    const auto link = first_link_level(game.root, path);
    if (link && std::ranges::find(links, *link) == links.end()) links.push_back(*link);
  }
  std::vector<std::string> steps;
  for (const fs::path& link : links) steps.push_back(linked_trace_text(link));
  return steps;
}

std::optional<std::string> lanthorn_link_refusal(const GameFolder& game, std::string_view run_again) {
  const std::vector<std::string> items = lanthorn_link_steps(game);
  if (items.empty()) return std::nullopt;
  return fmt::format(
      "The older install could not be restored: the undo changes nothing through a link or junction. Nothing was "
      "changed. "
      "{} Then {}.",
      fmt::join(items, " "), run_again);
}

}  // namespace bs
