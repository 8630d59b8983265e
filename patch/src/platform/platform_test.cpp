#include "platform/platform.h"
#include "platform/shell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "testkit/files.h"
#include "testkit/temp_dir.h"

namespace bs {
namespace {

namespace fs = std::filesystem;

TEST(FileDialog, FilterListEndsWithTwoNuls) {
  using namespace std::string_literals;
  EXPECT_EQ(platform::file_dialog_filter("SplinterCell4.exe", "SplinterCell4.exe"),
            "SplinterCell4.exe\0SplinterCell4.exe\0All files\0*.*\0\0"s);
}

TEST(FileLock, ASecondLockIsRefusedUntilTheFirstIsReleased) {
  testkit::TempDir dir("lock");
  const fs::path path = dir.path() / "game.lock";
  {
    auto first = platform::FileLock::acquire(path);
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_TRUE(fs::exists(path));
    const auto second = platform::FileLock::acquire(path);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), std::errc::device_or_resource_busy);

    // A moved lock is still held, and only once.
    platform::FileLock moved = std::move(*first);
    EXPECT_FALSE(platform::FileLock::acquire(path));
  }
  EXPECT_FALSE(fs::exists(path)) << "the lock file goes with the lock";
  EXPECT_TRUE(platform::FileLock::acquire(path));
}

// Runs that take the lock at the same moment: whoever made the lock file holds it, so the file
// always goes with the last lock and never stays behind in the game folder.
TEST(FileLock, RunsRacingForTheLockLeaveNoFileBehind) {
  testkit::TempDir dir("lock");
  const fs::path path = dir.path() / "game.lock";
  std::atomic<int> held{0};
  const auto race = [&] {
    for (int round = 0; round < 2000; ++round) {
      if (auto lock = platform::FileLock::acquire(path)) ++held;
    }
  };
  std::thread other(race);
  race();
  other.join();
  EXPECT_GT(held.load(), 0);
  EXPECT_FALSE(fs::exists(path));
}

// A file that stood at the lock's place before (even a read-only one) is somebody's: the lock
// holds it as it is and never deletes it; another run is still refused while it is held.
TEST(FileLock, AFileThatWasThereBeforeStays) {
  testkit::TempDir dir("lock");
  const fs::path path = dir.path() / "game.lock";
  testkit::write_text(path, "someone's file");
  ASSERT_FALSE(platform::set_read_only(path, true));
  {
    auto held = platform::FileLock::acquire(path);
    ASSERT_TRUE(held) << held.error().message();
    const auto second = platform::FileLock::acquire(path);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), std::errc::device_or_resource_busy);
  }
  EXPECT_EQ(testkit::read_text(path), "someone's file");
  EXPECT_TRUE(platform::is_read_only(path));
  EXPECT_TRUE(platform::FileLock::acquire(path));
  EXPECT_TRUE(fs::exists(path));
  (void)platform::set_read_only(path, false);
}

// A temporary file is made new: whatever stands in its place is never written into.
TEST(NewFiles, NothingStandingAtThePathIsWrittenInto) {
  testkit::TempDir dir("new-file");
  const fs::path path = dir.path() / "x.bs-tmp";
  const testkit::Bytes bytes = testkit::bytes_of("new bytes");
  ASSERT_FALSE(platform::write_new_file(path, bytes));
  EXPECT_EQ(testkit::read_text(path), "new bytes");
  EXPECT_TRUE(platform::write_new_file(path, testkit::bytes_of("other")));
  EXPECT_EQ(testkit::read_text(path), "new bytes");
  fs::create_directory(dir.path() / "folder.bs-tmp");
  EXPECT_TRUE(platform::write_new_file(dir.path() / "folder.bs-tmp", bytes));

  // The replacing write clears a leftover temporary file of an interrupted run first.
  const fs::path target = dir.path() / "x.ini";
  testkit::write_text(target, "old");
  ASSERT_FALSE(platform::write_file_replacing(target, testkit::bytes_of("replaced")));
  EXPECT_EQ(testkit::read_text(target), "replaced");
  EXPECT_FALSE(fs::exists(path));
}

TEST(RemoveTree, RemovesAFolderWithEverythingInItOrASingleFile) {
  testkit::TempDir dir("tree");
  testkit::write_text(dir.path() / "a" / "b" / "c.txt", "c");
  testkit::write_text(dir.path() / "a" / "d.txt", "d");
  testkit::write_text(dir.path() / "e.txt", "e");
  platform::remove_tree(dir.path() / "a");
  platform::remove_tree(dir.path() / "e.txt");
  platform::remove_tree(dir.path() / "missing");
  EXPECT_TRUE(fs::is_empty(dir.path()));

  fs::create_directory(dir.path() / "empty");
  EXPECT_FALSE(platform::remove_empty_folder(dir.path() / "empty"));
  testkit::write_text(dir.path() / "full" / "x", "x");
  EXPECT_TRUE(platform::remove_empty_folder(dir.path() / "full"));
  EXPECT_TRUE(platform::remove_empty_folder(dir.path() / "full" / "x")) << "a file is no folder";
  EXPECT_TRUE(fs::exists(dir.path() / "full" / "x"));
}

}  // namespace
}  // namespace bs
