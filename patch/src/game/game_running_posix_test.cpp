/*
 * Starts copies of a real program from two game folders and checks that the running check tells
 * the folders apart and also answers through a symbolic link to one of them.
 */
#include <gtest/gtest.h>

#include "game/game_folder.h"
#include "game/game_running_fixture_test.h"
#include "platform/platform.h"
#include "testkit/temp_dir.h"

namespace bs {
namespace {

namespace fs = std::filesystem;

using game_running_test::becomes;
using game_running_test::make_runnable_game;

TEST(GameRunningPosix, FindsThisFoldersProgramOnlyAndThroughLinks) {
  testkit::TempDir dir("running");
  const fs::path root = make_runnable_game(dir.path() / "SCCT");
  const fs::path other = make_runnable_game(dir.path() / "Other");
  fs::create_directory_symlink(root, dir.path() / "Link");
  EXPECT_FALSE(is_game_running(root));

  // The other folder's copy is up before this folder is asked about, so the negative answer below
  // is given while a rival process runs.
  auto other_game = platform::ChildProcess::start(game_exe_path(other));
  ASSERT_TRUE(other_game.has_value());
  EXPECT_TRUE(becomes(true, other));
  EXPECT_FALSE(is_game_running(root)) << "a copy in another folder is not this game";

  auto game = platform::ChildProcess::start(game_exe_path(root));
  ASSERT_TRUE(game.has_value());
  EXPECT_TRUE(becomes(true, root));
  EXPECT_TRUE(is_game_running(dir.path() / "Link"));

  game->kill_and_wait();
  EXPECT_TRUE(becomes(false, root));
  EXPECT_TRUE(is_game_running(other));
}

}  // namespace
}  // namespace bs
