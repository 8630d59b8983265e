// A look that changes nothing (a listing, what an entry is, a read, a search for a name) never
// makes a removal by another run fail: the window refreshes its status and works out its plans
// while a command-line run removes the spindle from the same game.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "fileio/checked_entry.h"
#include "testkit/temp_dir.h"

namespace bs::checked {
namespace {

namespace fs = std::filesystem;

TEST(CheckedLooks, NeverStopARemoval) {
  testkit::TempDir dir("looks");
  const fs::path root = dir.path() / "game";
  const fs::path tool = root / "tool";
  const fs::path backup = tool / "backup";
  const fs::path file = backup / "d3d9.dll";
  ASSERT_FALSE(create_folder({}, root));
  const std::uint8_t bytes[] = {'M', 'Z'};

  // Every look of the views, over and over, on the folders and the file the removal takes out.
  // (A thread that ends with the test, also where an assertion returns early.)
  std::jthread looker([&](std::stop_token stop) {
    while (!stop.stop_requested()) {
      (void)list(root, backup);
      (void)list(root, tool);
      (void)hidden_at(root, backup / "gone.dll");
      (void)kind_of(root, file);
      (void)read_file(root, file);
      (void)open_file(root, file, Access::attributes);
      (void)shown_facts(backup);
      (void)folder_identity(backup);
      (void)checked::last_write_time(file);
      std::this_thread::yield();
    }
  });
  // Rounds of the removal's steps while the looks go on: each must succeed as if alone.
  std::string failed;
  for (int round = 0; round < 100 && failed.empty(); ++round) {
    ASSERT_FALSE(create_folder(root, tool));
    ASSERT_FALSE(create_folder(root, backup));
    ASSERT_FALSE(write_new_file(root, file, bytes));
    for (const auto& [path, what] : {std::pair{file, Removal::file}, std::pair{backup, Removal::empty_folder},
                                     std::pair{tool, Removal::empty_folder}}) {
      if (const std::error_code error = checked::remove(root, path, what)) {
        failed = "round " + std::to_string(round) + ": " + path.string() + ": " + error.message();
        break;
      }
    }
  }
  looker.request_stop();
  looker.join();
  EXPECT_EQ(failed, "");
}

}  // namespace
}  // namespace bs::checked
