#include "spindel/unlisted.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>

#include "game/game_folder.h"
#include "platform/platform.h"
#include "spindel/file_ops.h"
#include "spindel/game_paths.h"
#include "spindel/manifest.h"
#include "text/utf8.h"

namespace bs {

namespace {

// Every place an install of any way (normal or beside an ASI loader) writes a DLL to.
constexpr std::array<std::string_view, 5> kInstallTargets = {"System\\d3d9.dll", "System\\dinput8.dll",
                                                             "System\\dsound.dll", "System\\dsoal-aldrv.dll",
                                                             "System\\plugins\\BriscaSpindle.asi"};

// Whether the original kept as `backup` still stands unchanged in the game: a file of the same
// name where an install puts the spindle's files holds the same bytes.
bool still_in_place(const std::filesystem::path& root, const std::filesystem::path& backup) {
  for (const std::string_view target : kInstallTargets) {
    const std::filesystem::path path = join_path(root, target);
    if (!iequals_ascii(path_to_utf8(path.filename()), path_to_utf8(backup.filename()))) continue;
    if (check_no_link_below(root, path) || !platform::is_file(path)) continue;
    if (same_bytes(backup, path, platform_file_ops())) return true;
  }
  return false;
}

}  // namespace

UnlistedSpindle find_unlisted_spindle(const std::filesystem::path& root, std::span<const std::string> spindle_digests) {
  UnlistedSpindle found;
  for (const std::string_view target : kInstallTargets) {
    const std::filesystem::path path = join_path(root, target);
    if (check_no_link_below(root, path) || !platform::is_file(path)) continue;
    const auto digest = file_sha256_hex(path);
    if (digest && std::ranges::find(spindle_digests, *digest) != spindle_digests.end()) {
      found.files.emplace_back(target);
    }
  }
  const std::filesystem::path backups = backup_folder(root);
  if (!check_no_link_below(root, backups) && platform::is_folder(backups)) {
    for (const std::filesystem::path& entry : platform::list_folder(backups)) {
      if (!platform::is_file(entry)) continue;
      std::string name = path_to_utf8(entry.filename());
      if (name.ends_with(".bs-tmp")) continue;  // half made by a run cut short, never an original
      (still_in_place(root, entry) ? found.copies : found.backups).push_back(std::move(name));
    }
    std::ranges::sort(found.backups);
    std::ranges::sort(found.copies);
  }
  return found;
}

std::optional<std::string> unlisted_spindle_message(const std::filesystem::path& root, const UnlistedSpindle& found) {
  if (found.files.empty() && found.backups.empty()) return std::nullopt;
  std::string what;
  if (!found.files.empty()) what = fmt::format("the spindle's files are in this game ({})", fmt::join(found.files, ", "));
  if (!found.backups.empty()) {
    if (!what.empty()) what += " and ";
    what += fmt::format("originals wait in {} ({})", path_to_utf8(backup_folder(root)), fmt::join(found.backups, ", "));
  }
  return fmt::format(
      "No install manifest was found in {}, but {}. Run --install once: it records these files and takes the backups "
      "as the originals. Then --uninstall removes the spindle and puts every original back.",
      path_to_utf8(tool_folder(root)), what);
}

}  // namespace bs
