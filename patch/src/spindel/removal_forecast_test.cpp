// What the removal will do, told before it starts: for each state of a game folder the forecast
// names the refusal or the entries it leaves, with the removal's own step, and the removal that
// follows does exactly that (refuses with that message and changes nothing, or keeps exactly those
// entries in the manifest and names each step in its message, or ends with ok).

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <functional>
#include <string>
#include <vector>

#include "game/game_folder.h"
#include "platform/platform.h"
#include "spindel/install.h"
#include "spindel/manifest.h"
#include "spindel/removal_forecast.h"
#include "spindel/spindel_fixture_test.h"
#include "spindel/uninstall.h"
#include "testkit/links.h"

namespace bs {
namespace {

namespace fs = std::filesystem;
using spindel_test::snapshot;
using spindel_test::snapshot_diff;

class RemovalForecastTable : public spindel_test::GameFixture {
 protected:
  // The spindle installed in another copy of the game beside this one, over that copy's own
  // d3d9.dll and dsound.dll, and its tool folder copied into this game.
  void copy_tool_folder_of_another_game(bool own_dlls) {
    const fs::path here = root_;
    root_ = testkit::make_game_folder(here.parent_path() / "other copy");
    put("System\\d3d9.dll", "the other copy's d3d9");
    put("System\\dsound.dll", "the other copy's dsound");
    ASSERT_TRUE(install_spindle_files(game(), files_));
    const fs::path other_tool = tool_folder(root_);
    root_ = here;
    if (own_dlls) {
      put("System\\d3d9.dll", "this game's d3d9");
      put("System\\dsound.dll", "this game's dsound");
    }
    fs::copy(other_tool, tool_folder(root_), fs::copy_options::recursive);
  }
};

TEST_F(RemovalForecastTable, TellsWhatTheRemovalThenDoes) {
  struct Row {
    const char* name;
    std::function<void()> set_up;
    bool refuses;
    std::vector<std::string> left;  // the entries the removal leaves, in the manifest's order
    bool unlisted = false;          // whether it names files of the spindle the manifest does not list
  };
  // A link where the system makes them: the row is passed by where it cannot.
  bool no_links = false;
  const auto linked = [&](const fs::path& target, const fs::path& link) {
    no_links = static_cast<bool>(testkit::make_link(target, link)) || !platform::is_link(link);
  };
  // The install manifest's line for `rel` edited in place.
  const auto edit_line = [this](std::string_view rel, const std::string& from, const std::string& to) {
    std::string manifest = testkit::read_text(manifest_path(root_));
    const std::size_t line = manifest.find(std::string(rel) + "=");
    ASSERT_NE(line, std::string::npos) << manifest;
    const std::size_t end = manifest.find('\n', line);
    const std::size_t at = manifest.find(from, line);
    ASSERT_LT(at, end) << manifest;
    manifest.replace(at, from.size(), to);
    testkit::write_text(manifest_path(root_), manifest);
  };
  const auto installed_over_own = [this] {
    put("System\\d3d9.dll", "the game's d3d9");
    put("System\\dsound.dll", "the game's dsound");
    ASSERT_TRUE(install_spindle_files(game(), files_));
  };
  const Row rows[] = {
      {"never installed", [] {}, false, {}},
      {"installed over the game's own DLLs", installed_over_own, false, {}},
      {"another program's d3d9.dll over the spindle's",
       [&] {
         installed_over_own();
         put("System\\d3d9.dll", "another program's d3d9");
       },
       false,
       {"System\\d3d9.dll"}},
      {"the backup of dsound.dll deleted",
       [&] {
         installed_over_own();
         fs::remove(at("System\\BriscaSpindle\\backup\\dsound.dll"));
       },
       false,
       {"System\\dsound.dll"}},
      {"another game's tool folder copied over this game's own DLLs",
       [this] { copy_tool_folder_of_another_game(true); }, false, {"System\\d3d9.dll", "System\\dsound.dll"}},
      {"another game's tool folder copied into a game without DLLs of its own",
       [this] { copy_tool_folder_of_another_game(false); }, false, {"System\\d3d9.dll", "System\\dsound.dll"}},
      {"a folder where the spindle's d3d9.dll was",
       [&] {
         installed_over_own();
         fs::remove(at("System\\d3d9.dll"));
         fs::create_directory(at("System\\d3d9.dll"));
       },
       false,
       {"System\\d3d9.dll"}},
      {"a link where the backup of dsound.dll was, leading to another file",
       [&] {
         installed_over_own();
         put("elsewhere.dll", "not the original");
         fs::remove(at("System\\BriscaSpindle\\backup\\dsound.dll"));
         linked(at("elsewhere.dll"), at("System\\BriscaSpindle\\backup\\dsound.dll"));
       },
       false,
       {"System\\dsound.dll"}},
      {"a damaged line for dsound.dll",
       [&] {
         installed_over_own();
         edit_line("System\\dsound.dll", "replaced", "moved");
       },
       false,
       {"System\\dsound.dll"}},
      {"a manifest that does not list dsound.dll",
       [&] {
         installed_over_own();
         std::string manifest = testkit::read_text(manifest_path(root_));
         const std::size_t line = manifest.find("System\\dsound.dll=");
         ASSERT_NE(line, std::string::npos);
         manifest.erase(line, manifest.find('\n', line) + 1 - line);
         testkit::write_text(manifest_path(root_), manifest);
       },
       false,
       {},
       true},
      {"the manifest lost after an install",
       [&] {
         installed_over_own();
         fs::remove(manifest_path(root_));
       },
       true,
       {}},
      {"the manifest lost after an install where the game had no DLLs",
       [this] {
         ASSERT_TRUE(install_spindle_files(game(), files_));
         fs::remove(manifest_path(root_));
       },
       true,
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testkit::TempDir fresh;
    root_ = testkit::make_game_folder(fresh.path() / "game");
    no_links = false;
    row.set_up();
    if (HasFatalFailure()) return;
    if (no_links) continue;

    const RemovalForecast forecast = forecast_removal(root_, options());
    const auto before = snapshot(root_);
    const auto removed = uninstall_from_game(game(), options());

    EXPECT_EQ(forecast.refusal.has_value(), row.refuses) << forecast.refusal.value_or("");
    if (forecast.refusal) {
      // The removal refuses with that very message and changes nothing.
      ASSERT_FALSE(removed);
      EXPECT_EQ(removed.error().value_or("running"), *forecast.refusal);
      EXPECT_TRUE(removed.error().notes.empty());
      EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
      continue;
    }
    ASSERT_EQ(forecast.left.size(), row.left.size()) << fmt::format("{}", fmt::join(forecast.left, "\n"));
    for (std::size_t i = 0; i < row.left.size(); ++i) {
      EXPECT_TRUE(forecast.left[i].starts_with(row.left[i] + ": ")) << forecast.left[i];
    }
    EXPECT_EQ(forecast.unlisted.has_value(), row.unlisted) << forecast.unlisted.value_or("");
    if (row.left.empty() && !row.unlisted) {
      EXPECT_TRUE(removed) << removed.error().value_or("running");
      continue;
    }
    // The removal stops short, names every step the forecast gave, and its manifest keeps exactly
    // those entries.
    ASSERT_FALSE(removed);
    const std::string message = removed.error().value_or("running");
    for (const std::string& left : forecast.left) EXPECT_NE(message.find(left), std::string::npos) << left << "\n" << message;
    if (forecast.unlisted) {
      EXPECT_NE(message.find(*forecast.unlisted), std::string::npos) << message;
    }
    if (row.left.empty()) continue;
    const auto kept = read_install_manifest(root_);
    ASSERT_TRUE(kept);
    std::vector<std::string> kept_paths;
    for (const ManifestFile& entry : kept->files) kept_paths.push_back(entry.path);
    EXPECT_EQ(kept_paths, row.left);
  }
}

}  // namespace
}  // namespace bs
