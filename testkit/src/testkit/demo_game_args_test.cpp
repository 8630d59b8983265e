#include "testkit/demo_game_args.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bs::testkit {
namespace {

TEST(DemoGameArgs, TakesOneFolderAndLanthornAndRefusesEveryOtherOption) {
  struct Case {
    std::vector<std::string_view> args;
    std::optional<std::string_view> folder;  // nothing: refused
    bool lanthorn = false;
    std::string_view marker_root = {};
  };
  const Case cases[] = {
      {{"demo/game"}, "demo/game", false},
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
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_demo_game_args(c.args);
    const std::string shown = c.args.empty() ? "(none)" : std::string(c.args.front());
    ASSERT_EQ(parsed.has_value(), c.folder.has_value()) << shown << " (" << c.args.size() << " arguments)";
    if (!parsed) continue;
    EXPECT_EQ(parsed->folder, std::filesystem::path(*c.folder)) << shown;
    EXPECT_EQ(parsed->lanthorn, c.lanthorn) << shown;
    EXPECT_EQ(parsed->marker_root, c.marker_root) << shown;
  }
}

}  // namespace
}  // namespace bs::testkit
