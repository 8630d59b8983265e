#pragma once
// The command line of bs_make_demo_game: one folder and, optionally, --double-agent <folder>
// (where the synthetic Double Agent goes), or --lanthorn with --marker-root <text> (the game
// folder as the marker names it) and --restored-list <file> (where the digests of the game as it
// must be once the older tool's traces are undone go). Anything else that begins with "-" is an
// option the tool does not know, so "--help" never becomes a folder that is emptied and written.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace bs::testkit {

struct DemoGameArgs {
  std::filesystem::path folder;
  std::filesystem::path double_agent;  // empty: none written
  bool lanthorn = false;
  std::string marker_root;             // empty: the folder as given
  std::filesystem::path restored_list;  // empty: none written
};

// The arguments after the program's name; nothing when they are not exactly one folder (a name
// that does not begin with "-") and each option at most once with its value (one that does not
// begin with "-"), in any order: --double-agent only without --lanthorn, --marker-root and
// --restored-list only beside it. Neither of the two folders may lie in the other (both are
// emptied before they are written).
std::optional<DemoGameArgs> parse_demo_game_args(std::span<const std::string_view> args);

}  // namespace bs::testkit
