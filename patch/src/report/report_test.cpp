#include "report/report.h"

#include <gtest/gtest.h>

#include "json/json.h"
#include "spindel/spindel_fixture_test.h"
#include "testkit/files.h"
#include "testkit/game_folder.h"
#include "text/utf8.h"

namespace bs {
namespace {

namespace fs = std::filesystem;

using FindGamesJson = spindel_test::GameFixture;

TEST_F(FindGamesJson, ListsCandidatesWithTheirMembersInOrder) {
  install();
  const std::vector<GameCandidate> list = {{root_, "steam://rungameid/13570", "steam"}};
  EXPECT_EQ(game_candidates_json(list, status_services()),
            "[{\"pfad\":" + json_escape(path_to_utf8(root_)) +
                ",\"quelle\":\"steam\",\"installiert\":\"2.01\",\"spiel_laeuft\":false,"
                "\"start\":\"steam://rungameid/13570\"}]");
  EXPECT_EQ(game_candidates_json({}, status_services()), "[]");
}

// "installiert" is the manifest's version, as launchers read it, whatever the spindle's verdict
// (a tool folder copied from another game, another program's DLL over the spindle's); only a
// folder without a manifest, or with one that names no version, gives null.
TEST_F(FindGamesJson, InstalledIsTheManifestsVersion) {
  install();
  const fs::path installed = root_;
  // A tool folder copied from that game into another one that has none of the spindle's files.
  const fs::path copied = testkit::make_game_folder(temp_.path() / "copied");
  fs::copy(tool_folder(installed), tool_folder(copied), fs::copy_options::recursive);
  // A manifest without a version.
  const fs::path no_version = testkit::make_game_folder(temp_.path() / "no version");
  testkit::write_text(manifest_path(no_version), "[install]\r\nversion=\r\n");
  // Another program's DLL over the spindle's: not whole.
  root_ = testkit::make_game_folder(temp_.path() / "taken");
  install();
  put("System\\d3d9.dll", "another program's d3d9");
  const fs::path taken = root_;
  const fs::path bare = testkit::make_game_folder(temp_.path() / "bare");

  const StatusServices services = status_services();
  for (const fs::path& root : {installed, copied, taken}) {
    SCOPED_TRACE(path_to_utf8(root));
    EXPECT_EQ(installed_version_json(root, services), "\"2.01\"");
  }
  for (const fs::path& root : {no_version, bare, temp_.path() / "no game"}) {
    SCOPED_TRACE(path_to_utf8(root));
    EXPECT_EQ(installed_version_json(root, services), "null");
  }
}

}  // namespace
}  // namespace bs
