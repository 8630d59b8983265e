#include "elevation/write_probe.h"

#include <gtest/gtest.h>

#include "spindel/faulty_file_ops.h"
#include "testkit/files.h"
#include "testkit/game_folder.h"
#include "testkit/temp_dir.h"
#include "text/utf8.h"

namespace bs {
namespace {

class WriteProbe : public ::testing::Test {
 protected:
  // Real file operations, except that creating the test file in `denied_folder` fails.
  WriteProbeOps ops(std::string denied_folder, bool elevated, std::error_code error = access_denied_error()) {
    WriteProbeOps o = process_write_probe_ops();
    const auto real_create = o.create_new_file;
    o.create_new_file = [=, this](const std::filesystem::path& path) {
      ++created_;
      if (path.parent_path().filename() == denied_folder) return error;
      return real_create(path);
    };
    o.is_elevated = [elevated] { return elevated; };
    o.process_id = 77;
    return o;
  }
  std::string game() const { return path_to_utf8(root_); }

  testkit::TempDir temp_;
  std::filesystem::path root_ = testkit::make_game_folder(temp_.path() / "game");
  int created_ = 0;
};

TEST_F(WriteProbe, WritableFoldersNeedNoHelperAndKeepNoTestFile) {
  std::filesystem::create_directories(root_ / "System" / "BriscaSpindle");
  EXPECT_EQ(probe_write_access(game(), false, ops("", false)), false);
  EXPECT_EQ(created_, 2);
  EXPECT_FALSE(std::filesystem::exists(root_ / "System" / "bs-write-test-77.tmp"));
  EXPECT_FALSE(std::filesystem::exists(root_ / "System" / "BriscaSpindle" / "bs-write-test-77.tmp"));
  EXPECT_EQ(probe_write_access(game(), false), false);
}

TEST_F(WriteProbe, ADeniedToolFolderNeedsTheHelper) {
  std::filesystem::create_directories(root_ / "System" / "BriscaSpindle");
  EXPECT_EQ(probe_write_access(game(), false, ops("BriscaSpindle", false)), true);
  EXPECT_EQ(probe_write_access(game(), false, ops("System", false)), true);
  EXPECT_EQ(created_, 3);  // the second probe stopped at System
}

TEST_F(WriteProbe, ARemovalWithNothingInstalledNeedsNothing) {
  EXPECT_EQ(probe_write_access(game(), true, ops("System", false)), false);
  EXPECT_EQ(created_, 0);
  EXPECT_EQ(probe_write_access(game(), false, ops("System", false)), true);
}

TEST_F(WriteProbe, AToolFolderRemovedDuringTheProbeIsPassedOver) {
  const std::filesystem::path tool = root_ / "System" / "BriscaSpindle";
  std::filesystem::create_directories(tool);
  WriteProbeOps o = ops("", false);
  const auto real_create = o.create_new_file;
  o.create_new_file = [=](const std::filesystem::path& path) {
    if (path.parent_path() == tool) std::filesystem::remove_all(tool);  // a removal gets there first
    return real_create(path);
  };
  EXPECT_EQ(probe_write_access(game(), false, o), false);
  EXPECT_FALSE(std::filesystem::exists(root_ / "System" / "bs-write-test-77.tmp"));

  // The System folder itself gone is still an error.
  o.create_new_file = [=, this](const std::filesystem::path& path) {
    std::filesystem::remove_all(root_ / "System");
    return real_create(path);
  };
  EXPECT_FALSE(probe_write_access(game(), false, o).has_value());
}

// A probe killed before it deleted its test file left it behind: the next probe knows it by its
// name and removes it where it has write access, but never the test file of a probe still
// running, nor a file of another name.
TEST_F(WriteProbe, TestFilesOfProbesThatDiedAreRemoved) {
  const std::filesystem::path system = root_ / "System";
  const std::filesystem::path tool = system / "BriscaSpindle";
  for (const auto& [folder, name] : std::initializer_list<std::pair<std::filesystem::path, std::string>>{
           {system, "bs-write-test-4001.tmp"},      // a process that died
           {tool, "bs-write-test-4002.tmp"},        // a process that died
           {system, "bs-write-test-4003.tmp"},      // a process still probing
           {system, "bs-write-test-x.tmp"},         // not a probe's name
           {system, "bs-write-test-4001.tmp.txt"},  // not a probe's name
       }) {
    testkit::write_text(folder / name, "probe");
  }
  WriteProbeOps o = ops("", false);
  o.process_exists = [](unsigned long id) { return id == 4003; };
  EXPECT_EQ(stale_write_probes(system, o), std::vector<std::filesystem::path>{system / "bs-write-test-4001.tmp"});
  EXPECT_EQ(probe_write_access(game(), false, o), false);
  EXPECT_FALSE(std::filesystem::exists(system / "bs-write-test-4001.tmp"));
  EXPECT_FALSE(std::filesystem::exists(tool / "bs-write-test-4002.tmp"));
  for (const char* kept : {"bs-write-test-4003.tmp", "bs-write-test-x.tmp", "bs-write-test-4001.tmp.txt"}) {
    EXPECT_TRUE(std::filesystem::exists(system / kept)) << kept;
  }

  // A removal with nothing installed still clears System of them.
  testkit::write_text(system / "bs-write-test-4001.tmp", "probe");
  std::filesystem::remove_all(tool);
  EXPECT_EQ(probe_write_access(game(), true, o), false);
  EXPECT_FALSE(std::filesystem::exists(system / "bs-write-test-4001.tmp"));

  // A test file of this process's own name that stays in the way was left by an earlier process
  // of the same id: after a moment it goes, and the probe passes.
  testkit::write_text(system / "bs-write-test-77.tmp", "probe");
  int pauses = 0;
  o.pause = [&] { ++pauses; };
  EXPECT_EQ(probe_write_access(game(), false, o), false);
  EXPECT_GT(pauses, 0);
  EXPECT_FALSE(std::filesystem::exists(system / "bs-write-test-77.tmp"));
}

TEST(WriteProbeNames, TheProcessIdIsReadFromTheName) {
  EXPECT_EQ(write_probe_name(1234), "bs-write-test-1234.tmp");
  EXPECT_EQ(write_probe_process("bs-write-test-1234.tmp"), 1234ul);
  for (const char* other : {"bs-write-test-.tmp", "bs-write-test-12a.tmp", "bs-write-test-1234.TMP",
                            "bs-write-test-99999999999.tmp", "bs-write-test--1.tmp", "x-bs-write-test-1.tmp"}) {
    EXPECT_EQ(write_probe_process(other), std::nullopt) << other;
  }
}

TEST_F(WriteProbe, Messages) {
  const std::string system = path_to_utf8(root_ / "System");
  EXPECT_EQ(probe_write_access(game(), false, ops("System", true)),
            std::unexpected(system + " cannot be written, even with administrator rights. Check the permissions of the "
                                     "folder. Nothing was changed."));
  EXPECT_EQ(probe_write_access(game(), false, ops("System", false, disk_full_error())),
            std::unexpected("The game folder could not be checked for write access: " + system + ": the disk is full."));
  WriteProbeOps stuck = ops("", false);
  stuck.remove_file = [](const std::filesystem::path&) { return access_denied_error(); };
  EXPECT_EQ(probe_write_access(game(), false, stuck),
            std::unexpected("The write test file could not be removed again: " +
                            path_to_utf8(root_ / "System" / "bs-write-test-77.tmp") +
                            ": access denied. Close programs that use the game folder and check its permissions."));
  // A folder under the test file's name is no probe of ours: it is named, and left alone.
  const std::filesystem::path in_the_way = root_ / "System" / "bs-write-test-77.tmp";
  std::filesystem::remove(in_the_way);  // the test file the stuck removal above left
  std::filesystem::create_directory(in_the_way);
  EXPECT_EQ(probe_write_access(game(), false, ops("", false)),
            std::unexpected("The game folder could not be checked for write access: " + path_to_utf8(in_the_way) +
                            " is in the way of the write test. Remove it, then try again."));
  EXPECT_TRUE(std::filesystem::is_directory(in_the_way));
  std::filesystem::remove(in_the_way);
  const std::string nowhere = path_to_utf8(temp_.path() / "nowhere");
  EXPECT_EQ(probe_write_access(nowhere, false, ops("", false)),
            std::unexpected("No Splinter Cell Chaos Theory was found in " + nowhere +
                            ". Pick the game folder (it contains System\\splintercell3.exe)."));
}

}  // namespace
}  // namespace bs
