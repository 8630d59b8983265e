#include "platform/platform.h"
#include "platform/shell.h"

#include <gtest/gtest.h>

#include <algorithm>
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

  // The replacing write goes through a temporary file of its own: what stands at the old
  // temporary name (a file, a folder) is somebody's and stays as it is.
  const fs::path target = dir.path() / "x.ini";
  testkit::write_text(target, "old");
  ASSERT_FALSE(platform::write_file_replacing(target, testkit::bytes_of("replaced")));
  EXPECT_EQ(testkit::read_text(target), "replaced");
  EXPECT_EQ(testkit::read_text(path), "new bytes");
  EXPECT_TRUE(platform::leftover_temp_files(target).empty());
}

// The tool's temporary names: the target's name with its extension replaced by ".bs", eight
// hexadecimal digits and ".bs-tmp". Only names of exactly that pattern count as the tool's.
TEST(TempFiles, OnlyTheToolsOwnPatternIsRecognised) {
  const fs::path target = fs::path("game") / "System" / "d3d9.dll";
  EXPECT_EQ(platform::temp_path_for(target, 0x1f0c93a2), fs::path("game") / "System" / "d3d9.bs1f0c93a2.bs-tmp");
  EXPECT_EQ(platform::temp_path_for(fs::path("a") / "README", 0), fs::path("a") / "README.bs00000000.bs-tmp");
  const fs::path system = target.parent_path();
  for (const char* ours : {"d3d9.bs1f0c93a2.bs-tmp", "D3D9.bs00000000.bs-tmp"}) {
    EXPECT_TRUE(platform::is_temp_path_for(target, system / ours)) << ours;
  }
  for (const char* theirs : {"d3d9.bs-tmp", "d3d9.bs1F0C93A2.bs-tmp", "d3d9.bs1f0c93a.bs-tmp", "d3d9.bs1f0c93a2.tmp",
                             "d3d9.xx1f0c93a2.bs-tmp", "d3d9.dll.bs1f0c93a2.bs-tmp", "dsound.bs1f0c93a2.bs-tmp",
                             "xd3d9.bs1f0c93a2.bs-tmp"}) {
    EXPECT_FALSE(platform::is_temp_path_for(target, system / theirs)) << theirs;
  }
  EXPECT_FALSE(platform::is_temp_path_for(target, fs::path("other") / "d3d9.bs1f0c93a2.bs-tmp"));
}

// A name that is taken is passed over; any other failure ends the attempt at once and names the
// path it was at; each file made has a name of its own.
TEST(TempFiles, CreatedNewUnderAFreeName) {
  testkit::TempDir dir("temp-files");
  const fs::path target = dir.path() / "d3d9.dll";
  int calls = 0;
  const auto taken_twice = platform::create_temp_file(target, [&](const fs::path& path) {
    if (++calls <= 2) return std::make_error_code(std::errc::file_exists);
    return platform::write_new_file(path, testkit::bytes_of("x"));
  });
  ASSERT_TRUE(taken_twice);
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(platform::is_temp_path_for(target, *taken_twice));
  const auto second = platform::create_temp_file(
      target, [](const fs::path& path) { return platform::write_new_file(path, testkit::bytes_of("y")); });
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *taken_twice);
  auto leftovers = platform::leftover_temp_files(target);
  std::ranges::sort(leftovers);
  std::vector<fs::path> made = {*taken_twice, *second};
  std::ranges::sort(made);
  EXPECT_EQ(leftovers, made);

  const auto full = platform::create_temp_file(target, [&](const fs::path&) {
    return std::make_error_code(std::errc::no_space_on_device);
  });
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().error, std::errc::no_space_on_device);
  EXPECT_TRUE(platform::is_temp_path_for(target, full.error().path));
  EXPECT_TRUE(platform::is_taken_error(platform::write_new_file(*second, testkit::bytes_of("z"))));
}

TEST(Processes, ThisOneExistsAndAnUnusedIdDoesNot) {
  EXPECT_TRUE(platform::process_exists(platform::current_process_id()));
  EXPECT_FALSE(platform::process_exists(0xFFFFFFF0ul));
}

TEST(RemoveEmptyFolder, RemovesOnlyAnEmptyFolder) {
  testkit::TempDir dir("tree");
  fs::create_directory(dir.path() / "empty");
  EXPECT_FALSE(platform::remove_empty_folder(dir.path() / "empty"));
  testkit::write_text(dir.path() / "full" / "x", "x");
  EXPECT_TRUE(platform::remove_empty_folder(dir.path() / "full"));
  EXPECT_TRUE(platform::remove_empty_folder(dir.path() / "full" / "x")) << "a file is no folder";
  EXPECT_TRUE(fs::exists(dir.path() / "full" / "x"));
}

}  // namespace
}  // namespace bs
