#include "spindel/game_paths.h"

#include <gtest/gtest.h>

namespace bs {
namespace {

// "Below the game folder" by the text alone: both paths must begin the same way (a drive-relative
// "C:" has nothing below it that starts at "C:\"), then the root's levels come first.
TEST(LiesBelow, ComparesTheBeginningsAndThenTheLevels) {
  const struct {
    const char* root;
    const char* path;
    bool below;
  } rows[] = {
      {"/games/scct", "/games/scct/System/d3d9.dll", true},
      {"/games/scct", "/games/scct", false},
      {"/games/scct", "/games/scct/System/../..", false},
      {"/games/scct", "/games/other/System", false},
      {"games/scct", "/games/scct/System", false},
      {"games/scct", "games/scct/System", true},
#ifdef _WIN32
      {"C:", "C:\\System\\BriscaSpindle", false},
      {"C:", "C:System\\BriscaSpindle", true},
      {"C:\\Games\\SCCT", "C:\\Games\\SCCT\\System", true},
      {"C:\\Games\\SCCT", "D:\\Games\\SCCT\\System", false},
      {"C:\\Games\\SCCT", "\\Games\\SCCT\\System", false},
#endif
  };
  for (const auto& row : rows) {
    EXPECT_EQ(lies_below(row.root, row.path), row.below) << row.root << " | " << row.path;
  }
}

}  // namespace
}  // namespace bs
