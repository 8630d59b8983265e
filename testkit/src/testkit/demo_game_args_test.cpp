/*
 * Runs parse_demo_game_args over a table of argument lists and compares the outcome with each row.
 * A row without a folder expects a refusal, and its other columns are then not looked at.
 */
#include "testkit/demo_game_args.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bs::testkit {
namespace {

TEST(DemoGameArgs, TakesOneFolderAndItsOptionsAndRefusesEveryOtherArgument) {
  struct Case {
    std::vector<std::string_view> args;
    std::optional<std::string_view> folder;  // nothing: refused
    bool lanthorn = false;
    // An empty text in this column or the next two expects the field to stay empty, as it does
    // when the option is not given.
    std::string_view marker_root = {};
    std::string_view double_agent = {};
    std::string_view restored_list = {};
  };
  // Rows stop at the last column that matters and take the defaults for the rest. A {} inside a
  // row only fills the gap up to a later column, as in the --restored-list row, which skips
  // marker_root and double_agent.
  const Case cases[] = {
      {{"demo/game"}, "demo/game"},
      {{"demo/game", "--lanthorn"}, "demo/game", true},
      {{"--lanthorn", "demo/game"}, "demo/game", true},
      {{"--help"}, std::nullopt},
      {{"-h"}, std::nullopt},
      {{"demo/game", "--help"}, std::nullopt},
      {{"demo/game", "--lanthorn", "--lanthorn"}, std::nullopt},
      {{"demo/game", "other"}, std::nullopt},
      {{"--lanthorn"}, std::nullopt},
      {{""}, std::nullopt},
      {{"demo/game", "--lanthorn", "--marker-root", "Z:\\demo\\game"}, "demo/game", true, "Z:\\demo\\game"},
      {{"--marker-root", "Z:\\g", "--lanthorn", "demo/game"}, "demo/game", true, "Z:\\g"},
      {{"demo/game", "--marker-root", "Z:\\g"}, std::nullopt},
      {{"demo/game", "--lanthorn", "--marker-root"}, std::nullopt},
      {{"demo/game", "--lanthorn", "--marker-root", "--restored-list", "r.txt"}, std::nullopt},
      {{"demo/game", "--lanthorn", "--restored-list", "r.txt"}, "demo/game", true, {}, {}, "r.txt"},
      {{"demo/game", "--restored-list", "r.txt"}, std::nullopt},
      {{"demo/game", "--lanthorn", "--restored-list", "a", "--restored-list", "b"}, std::nullopt},
      {{"demo/game", "--double-agent", "demo/da"}, "demo/game", false, {}, "demo/da"},
      {{"--double-agent", "demo/da", "demo/game"}, "demo/game", false, {}, "demo/da"},
      {{"demo/game", "--double-agent"}, std::nullopt},
      {{"demo/game", "--double-agent", "--lanthorn"}, std::nullopt},
      {{"demo/game", "--lanthorn", "--double-agent", "demo/da"}, std::nullopt},
      {{"demo/game", "--double-agent", "a", "--double-agent", "b"}, std::nullopt},
      // Both folders are emptied first: neither may hold the other.
      {{"demo/game", "--double-agent", "demo/game"}, std::nullopt},
      {{"demo/game", "--double-agent", "demo/./game/"}, std::nullopt},
      {{"demo/game", "--double-agent", "demo/game/SCDA"}, std::nullopt},
      {{"demo/game", "--double-agent", "demo"}, std::nullopt},
      {{"demo/game", "--double-agent", "demo/game-da"}, "demo/game", false, {}, "demo/game-da"},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_demo_game_args(c.args);
    // All rows share one test, so the joined arguments are what names the failing row in a
    // message.
    std::string shown;
    for (const std::string_view arg : c.args) shown += std::string(arg) + " ";
    // ASSERT ends the test at the first row that is wrongly accepted or refused. Past this line
    // the result and c.folder either both hold a value or both lack one, which the dereferences
    // below depend on.
    ASSERT_EQ(parsed.has_value(), c.folder.has_value()) << "arguments: " << shown;
    if (!parsed) continue;
    // The folder is expected as it was given: the parser normalises paths only for its nesting
    // check and stores the argument's own text. EXPECT lets the remaining fields and rows be
    // compared after a mismatch.
    EXPECT_EQ(parsed->folder, std::filesystem::path(*c.folder)) << shown;
    EXPECT_EQ(parsed->lanthorn, c.lanthorn) << shown;
    EXPECT_EQ(parsed->marker_root, c.marker_root) << shown;
    EXPECT_EQ(parsed->double_agent, std::filesystem::path(c.double_agent)) << shown;
    EXPECT_EQ(parsed->restored_list, std::filesystem::path(c.restored_list)) << shown;
  }
}

}  // namespace
}  // namespace bs::testkit
