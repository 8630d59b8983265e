// The read-only flag never stops the tool: an install over read-only files of the tool's, and a
// removal of them, finish in one run, whatever Explorer's Read-only box marked (files of the
// tool's, the game's originals, or the whole game folder), and every flag the user set stays on
// what stays in the game.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "fileio/checked_entry.h"
#include "platform/platform.h"
#include "spindel/install.h"
#include "spindel/manifest.h"
#include "spindel/spindel_fixture_test.h"
#include "spindel/uninstall.h"

namespace bs {
namespace {

namespace fs = std::filesystem;
using spindel_test::snapshot;
using spindel_test::snapshot_diff;
using Strings = std::vector<std::string>;

class ReadOnly : public spindel_test::GameFixture {
 protected:
  ~ReadOnly() override { clear_flags(); }

  UninstallOptions removal() const {
    UninstallOptions o = options();
    o.other_copies = [](const fs::path&) { return OtherCopies{}; };
    o.user_data_dir = temp_.path() / "user";
    return o;
  }

  void flag(std::string_view rel) const { ASSERT_FALSE(checked::set_read_only({}, at(rel), true)) << rel; }
  bool flagged(const fs::path& path) const {
    const auto read_only = checked::read_only({}, path);
    return read_only && *read_only;
  }

  // Every file and folder below the game folder, deepest first, as the game folder's own
  // Read-only box marks them (Windows marks only the files; Wine's folders keep no flag).
  std::vector<fs::path> everything() const {
    std::vector<fs::path> all;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) all.push_back(entry.path());
    std::ranges::sort(all, std::greater<>());
    return all;
  }

  // So that the temporary folder can go.
  void clear_flags() const {
    if (!fs::exists(root_)) return;
    (void)checked::set_read_only({}, root_, false);
    for (const fs::path& path : everything()) (void)checked::set_read_only({}, path, false);
  }

  static constexpr std::string_view kContent = "System\\BriscaSpindle\\content\\Data\\Textures\\ESam_TEX.utx";
};

// Each row marks something read-only and removes everything, once as it is and once after an
// install over it (new spindle files replace the marked ones): each ends in one run, the game is
// as before the first install, and every flag the user set stays on what stays.
TEST_F(ReadOnly, NothingOfTheToolsIsKeptInByAReadOnlyFlag) {
  const Strings dlls = {"System\\d3d9.dll", "System\\dinput8.dll", "System\\dsound.dll", "System\\dsoal-aldrv.dll"};
  const Strings backups = {"System\\BriscaSpindle\\backup\\d3d9.dll", "System\\BriscaSpindle\\backup\\dsound.dll"};
  const Strings settings = {"System\\BriscaSpindle\\BriscaSpindle.ini", "System\\BriscaSpindle\\launcher.ini",
                            "System\\BriscaSpindle\\install.ini"};
  struct Row {
    const char* name;
    std::function<void()> plant;  // after the install
    std::function<void()> before_install = [] {};
  };
  const auto flag_all = [&](const Strings& rels) {
    return [&, rels] {
      for (const std::string& rel : rels) flag(rel);
    };
  };
  const Row rows[] = {
      {"the content read-only", flag_all({std::string(kContent)})},
      {"the spindle's DLLs read-only", flag_all(dlls)},
      {"the backups read-only", flag_all(backups)},
      {"the settings and the manifest read-only", flag_all(settings)},
      {"the whole game folder read-only",
       [&] {
         for (const fs::path& path : everything()) ASSERT_FALSE(checked::set_read_only({}, path, true)) << path;
       }},
      {"an original that was read-only", [] {}, [&] { flag("System\\dsound.dll"); }},
  };
  for (int run = 0; run < 2 * static_cast<int>(std::size(rows)); ++run) {
    const Row& row = rows[run / 2];
    const bool install_over = run % 2 == 1;
    SCOPED_TRACE(fmt::format("{}{}", row.name, install_over ? ", installed over" : ""));
    clear_flags();
    fs::remove_all(root_);
    testkit::make_game_folder(root_);
    set_payloads("spindle ");
    put("System\\d3d9.dll", "the game's d3d9");
    put("System\\dsound.dll", "the game's dsound");
    row.before_install();
    const auto before = snapshot(root_);
    // What the user marked read-only and stays in the game keeps its flag.
    std::vector<fs::path> kept_flagged;
    for (const fs::path& path : everything()) {
      if (flagged(path)) kept_flagged.push_back(path);
    }
    install();
    add_content(kContent);
    put("System\\BriscaSpindle\\BriscaSpindle.ini", "[Display]\r\n");
    put("System\\BriscaSpindle\\launcher.ini", "[launcher]\r\n");
    row.plant();
    if (HasFatalFailure()) return;
    // So do the game's own files and folders that the row marked (a file of the spindle's in a
    // place of the game's gives way to the original, which has its own flag).
    const auto now = snapshot(root_);
    for (const fs::path& path : everything()) {
      const auto was = before.find(manifest_relative_path(root_, path));
      if (was != before.end() && now.at(was->first) == was->second && flagged(path)) kept_flagged.push_back(path);
    }

    if (install_over) {
      set_payloads("new spindle ");
      const auto installed = install_spindle_files(game(), files_);
      EXPECT_TRUE(installed) << installed.error().value_or("the game is running");
      for (const std::string& dll : dlls) EXPECT_EQ(text(dll), "new spindle " + dll.substr(dll.rfind('\\') + 1));
    }

    const auto removed = uninstall_from_game(game(), removal());
    if (!removed) {
      ADD_FAILURE() << removed.error().value_or("the game is running");
      continue;
    }
    EXPECT_EQ(std::ranges::count(*removed, "settings removed"), 1) << fmt::format("{}", fmt::join(*removed, "\n"));
    EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
    for (const fs::path& path : kept_flagged) EXPECT_TRUE(flagged(path)) << path;
  }
}

}  // namespace
}  // namespace bs
