#include "report/report.h"

#include <gtest/gtest.h>

#include "json/json.h"
#include "testkit/files.h"
#include "testkit/game_folder.h"
#include "testkit/temp_dir.h"
#include "text/utf8.h"

namespace bs {
namespace {

TEST(FindGamesJson, ListsCandidatesWithTheirMembersInOrder) {
  testkit::TempDir dir;
  const auto root = testkit::make_game_folder(dir.path() / "Chaos Theory");
  testkit::write_text(testkit::game_path(root, "System\\BriscaSpindle\\install.ini"),
                      "[install]\r\nversion=2.01\r\n");
  const std::vector<GameCandidate> list = {{root, "steam://rungameid/13570", "steam"}};
  EXPECT_EQ(game_candidates_json(list),
            "[{\"pfad\":" + json_escape(path_to_utf8(root)) +
                ",\"quelle\":\"steam\",\"installiert\":\"2.01\",\"spiel_laeuft\":false,"
                "\"start\":\"steam://rungameid/13570\"}]");
  EXPECT_EQ(game_candidates_json({}), "[]");
}

TEST(ManifestVersionJson, NullWithoutManifestOrVersion) {
  testkit::TempDir dir;
  const auto root = testkit::make_game_folder(dir.path() / "game");
  EXPECT_EQ(manifest_version_json(root), "null");
  testkit::write_text(testkit::game_path(root, "System\\BriscaSpindle\\install.ini"), "[install]\r\nversion=\r\n");
  EXPECT_EQ(manifest_version_json(root), "null");
}

}  // namespace
}  // namespace bs
