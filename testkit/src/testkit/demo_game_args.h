#pragma once
// The command line of bs_make_demo_game: one folder and, optionally, --lanthorn with
// --marker-root <text> (the game folder as the marker names it). Anything else that begins with
// "-" is an option the tool does not know, so "--help" never becomes a folder that is emptied
// and written.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace bs::testkit {

struct DemoGameArgs {
  std::filesystem::path folder;
  bool lanthorn = false;
  std::string marker_root;  // empty: the folder as given
};

// The arguments after the program's name; nothing when they are not exactly one folder (a name
// that does not begin with "-"), at most one "--lanthorn" and at most one "--marker-root" with
// its text (only beside --lanthorn), in any order.
std::optional<DemoGameArgs> parse_demo_game_args(std::span<const std::string_view> args);

}  // namespace bs::testkit
