#include "spindel/displaced_fixes.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "enhanced/enhanced_scct.h"
#include "game/game_folder.h"
#include "platform/platform.h"
#include "spindel/program_name.h"
#include "spindel/spindle_mark.h"
#include "text/utf8.h"

namespace bs {

namespace {

namespace fs = std::filesystem;

// The names under which an ASI loader is loaded by the game from System, the spindle's places
// among them: a loader under any of them that stays where it is keeps loading the plugins.
constexpr std::array<std::string_view, 12> kAsiLoaderNames = {
    "dinput8.dll", "dsound.dll", "d3d9.dll",  "d3d8.dll",    "ddraw.dll",  "dinput.dll",
    "winmm.dll",   "version.dll", "xlive.dll", "wininet.dll", "winhttp.dll", "msacm32.dll"};

bool is_asi_plugin_name(const fs::path& path) {
  const std::string name = path_to_utf8(path.filename());
  return name.size() > 4 && iequals_ascii(std::string_view(name).substr(name.size() - 4), ".asi");
}

// Whether the file is an ASI loader: the Ultimate ASI Loader exports IsUltimateASILoader, and a
// loader's version resource names it so.
bool is_asi_loader(const fs::path& file, std::string_view program) {
  return is_ultimate_asi_loader(file) || ascii_lower(program).find("asi loader") != std::string::npos;
}

// The plugins an ASI loader in System loads: System\*.asi, System\scripts\*.asi and
// System\plugins\*.asi, but for the spindle's own plugin and Enhanced SCCT's, which load their
// own compatible way.
std::vector<std::string> loader_plugins(const fs::path& root) {
  std::vector<std::string> plugins;
  for (const std::string_view folder : {"System", "System\\scripts", "System\\plugins"}) {
    const auto at = manifest_entry_path(root, folder);
    if (!at || !platform::is_folder(*at)) continue;
    std::vector<std::string> here;
    for (const fs::path& entry : platform::list_folder(*at)) {
      if (!is_asi_plugin_name(entry) || !platform::is_file(entry)) continue;
      const std::string name = path_to_utf8(entry.filename());
      if (iequals_ascii(name, "BriscaSpindle.asi") || iequals_ascii(name, "EnhancedSCCT.asi")) continue;
      here.push_back(fmt::format("{}\\{}", folder, name));
    }
    std::ranges::sort(here, [](const std::string& a, const std::string& b) { return ascii_lower(a) < ascii_lower(b); });
    plugins.insert(plugins.end(), here.begin(), here.end());
  }
  return plugins;
}

// Whether an ASI loader stays in System beside the fixes: one under a loader's name whose place
// none of them takes.
bool loader_stays(const fs::path& root, std::span<const DisplacedFix> fixes) {
  for (const std::string_view name : kAsiLoaderNames) {
    const std::string rel = fmt::format("System\\{}", name);
    if (std::ranges::any_of(fixes, [&](const DisplacedFix& fix) { return same_entry(fix.path, rel); })) continue;
    const auto file = manifest_entry_path(root, rel);
    if (file && platform::is_file(*file) && is_asi_loader(*file, program_name_of(*file).value_or(""))) return true;
  }
  return false;
}

// One fix, named from the file whose bytes are its own (where it stands, or its backup).
struct NamedFix {
  DisplacedFix fix;
  bool asi_loader = false;
};

NamedFix displaced_fix_named_by(const std::string& rel, const fs::path& file) {
  DisplacedFix fix{.path = rel, .program = program_name_of(file).value_or(""), .plugins = {}};
  const bool loader = is_asi_loader(file, fix.program);
  return {std::move(fix), loader};
}

// The fixes, the plugins with the first that is an ASI loader, whatever its name: the game loads
// them through it, and goes without them while the spindle stands in its place, unless another
// loader stays.
std::vector<DisplacedFix> with_their_plugins(const fs::path& root, std::vector<NamedFix> named) {
  std::vector<DisplacedFix> fixes;
  for (NamedFix& one : named) fixes.push_back(std::move(one.fix));
  const auto loader = std::ranges::find_if(named, &NamedFix::asi_loader);
  if (loader != named.end() && !loader_stays(root, fixes)) {
    fixes[static_cast<std::size_t>(loader - named.begin())].plugins = loader_plugins(root);
  }
  return fixes;
}

}  // namespace

std::vector<DisplacedFix> fixes_the_install_displaces(const fs::path& root, std::span<const std::string> replaced) {
  std::vector<NamedFix> fixes;
  for (const std::string& rel : replaced) {
    const auto file = manifest_entry_path(root, rel);
    if (!file || !platform::is_file(*file)) continue;
    fixes.push_back(displaced_fix_named_by(rel, *file));
  }
  return with_their_plugins(root, std::move(fixes));
}

std::vector<DisplacedFix> fixes_the_spindle_displaces(const fs::path& root, const InstallManifest& manifest,
                                                      std::span<const std::string> spindle_here) {
  std::vector<NamedFix> fixes;
  for (const ManifestFile& entry : manifest.files) {
    if (entry.origin != FileOrigin::replaced) continue;
    if (std::ranges::none_of(spindle_here, [&](const std::string& here) { return same_entry(here, entry.path); })) {
      continue;
    }
    const auto file = manifest_entry_path(root, entry.path);
    if (!file) continue;
    const fs::path backup = backup_folder(root) / file->filename();
    // Only an original that waits there is put back; a spindle file in its name is none.
    if (!platform::is_file(backup) || spindle_mark_of(backup)) continue;
    fixes.push_back(displaced_fix_named_by(entry.path, backup));
  }
  return with_their_plugins(root, std::move(fixes));
}

std::vector<DisplacedFix> fixes_the_install_took(const fs::path& root, const InstallManifest& manifest) {
  std::vector<std::string> written;
  for (const ManifestFile& file : manifest.files) written.push_back(file.path);
  return fixes_the_spindle_displaces(root, manifest, written);
}

std::string displaced_fix_words(const DisplacedFix& fix) {
  // The name is the file's own claim, set in quotes: it names the program, not what it does here.
  std::string words = path_with_program_name(fix.path, fix.program);
  if (!fix.plugins.empty()) {
    words += fmt::format(" with the plugin{} it loads, {}", fix.plugins.size() == 1 ? "" : "s",
                         fmt::join(fix.plugins, ", "));
  }
  return words;
}

std::string displaced_fixes_plan(std::span<const DisplacedFix> fixes) {
  std::vector<std::string> items;
  for (const DisplacedFix& fix : fixes) items.push_back(displaced_fix_words(fix));
  const std::string_view them = fixes.size() == 1 ? "it" : "them";
  return fmt::format("{} - the game runs without {} while this version of the spindle is installed; --uninstall puts "
                     "{} back.",
                     fmt::join(items, "; "), them, them);
}

std::optional<std::string> displaced_fixes_note(std::span<const DisplacedFix> fixes) {
  if (fixes.empty()) return std::nullopt;
  std::vector<std::string> items;
  for (const DisplacedFix& fix : fixes) items.push_back(displaced_fix_words(fix));
  const bool one = fixes.size() == 1;
  const bool plugins = std::ranges::any_of(fixes, [](const DisplacedFix& fix) { return !fix.plugins.empty(); });
  return fmt::format("While this version of the spindle is installed the game runs without {}, since the spindle "
                     "hands every call to Windows' own DLLs. {} in System\\BriscaSpindle\\backup{}; --uninstall puts "
                     "{} back.",
                     fmt::join(items, "; "), one ? "The file it replaced waits" : "The files it replaced wait",
                     plugins ? " (the plugins stay where they are, not loaded)" : "", one ? "it" : "them");
}

}  // namespace bs
