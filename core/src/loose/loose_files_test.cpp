/*
 * Tests the writing of loose files in temporary folders, first with stored names given directly,
 * then with names looked up in a small container built for the test. Failures come from
 * FailingFileOps, whose counters choose which call fails, and the tests then look at the message,
 * the files left behind and the report. The last part checks the wording of file errors, on which
 * the messages of the failure tests depend.
 */
#include "loose/loose_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "testkit/failing_file_ops.h"
#include "testkit/files.h"
#include "testkit/temp_dir.h"
#include "testkit/umd_builder.h"
#include "text/utf8.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::bytes_of;

// The expected reason for a refused operation, shared by the rename and folder tests and the table
// of error codes below.
constexpr std::string_view kDenied = "access denied. Close programs that use the game folder and check its permissions";

// Lists regular files by relative path and leaves folders out. Sorted, because a directory
// iterator promises no order. The iterator throws for a folder that does not exist, so tests that
// expect no staging folder ask for its existence instead.
std::vector<std::filesystem::path> files_under(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
    if (item.is_regular_file()) found.push_back(std::filesystem::relative(item.path(), folder));
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Three built files and the stored names they go to, paired by index. The names inside the files
// differ from the stored ones on purpose: write_loose_files_as takes its paths from the stored
// list.
struct WriteFixture {
  testkit::TempDir dir{"loose"};
  std::vector<LooseFile> files = {
      {"Ingredients_Obj.usx", Bytes(1000, 0x11)},
      {"Maps\\m01.dds", bytes_of("DDS map")},
      {"Data/HUD/hud.dds", bytes_of("DDS hud")},
  };
  std::vector<std::string> stored = {"Data\\StaticMeshes\\Ingredients_Obj.usx", "Data\\Maps\\m01.dds",
                                     "Data\\HUD\\hud.dds"};
  std::vector<std::string> report;
};

TEST(WriteLooseFiles, WritesEachFileAtItsStoredPathAndReports) {
  WriteFixture f;
  // An older, longer file stands at one target; the new content must replace it without leaving a
  // tail of the old.
  testkit::write_file(testkit::game_path(f.dir.path(), "Data\\Maps\\m01.dds"), bytes_of("old content, longer"));
  ASSERT_TRUE(write_loose_files_as(real_file_ops(), f.dir.path(), f.files, f.stored, f.report));
  EXPECT_EQ(testkit::read_file(testkit::game_path(f.dir.path(), "Data\\StaticMeshes\\Ingredients_Obj.usx")),
            f.files[0].bytes);
  EXPECT_EQ(testkit::read_file(testkit::game_path(f.dir.path(), "Data\\Maps\\m01.dds")), bytes_of("DDS map"));
  EXPECT_EQ(f.report, (std::vector<std::string>{"Lose Datei: Data\\StaticMeshes\\Ingredients_Obj.usx (1000 B)",
                                                "Lose Datei: Data\\Maps\\m01.dds (7 B)",
                                                "Lose Datei: Data\\HUD\\hud.dds (7 B)"}));
  // Exactly three files means that no temporary file was left beside them.
  EXPECT_EQ(files_under(f.dir.path()).size(), 3u);
}

TEST(WriteLooseFiles, WritesThroughTheTemporaryFile) {
  WriteFixture f;
  testkit::FailingFileOps ops;
  ASSERT_TRUE(write_loose_files_as(ops, f.dir.path(), f.files, f.stored, f.report));
  ASSERT_EQ(ops.written.size(), 3u);
  // The write went to the temporary path, and the ".bs-tmp" ending takes the place of ".usx"
  // instead of following it.
  EXPECT_EQ(ops.written[0], testkit::game_path(f.dir.path(), "Data\\StaticMeshes\\Ingredients_Obj.bs-tmp"));
}

TEST(WriteLooseFiles, AWriteFailingHalfWayLeavesNoTemporaryFile) {
  WriteFixture f;
  testkit::FailingFileOps ops;
  // Lets the first file through and fails the second write.
  ops.fail_write = 2;
  const auto written = write_loose_files_as(ops, f.dir.path(), f.files, f.stored, f.report);
  ASSERT_FALSE(written);
  const std::filesystem::path temp = testkit::game_path(f.dir.path(), "Data\\Maps\\m01.bs-tmp");
  // The path in the message is the temporary file's, as that is where the disk ran full.
  EXPECT_EQ(written.error(), path_to_utf8(temp) + ": the disk is full");
  EXPECT_EQ(files_under(f.dir.path()), (std::vector<std::filesystem::path>{
                                           std::filesystem::path("Data") / "StaticMeshes" / "Ingredients_Obj.usx"}));
  // The one finished file has its report line; the failed one has none.
  EXPECT_EQ(f.report.size(), 1u);
}

TEST(WriteLooseFiles, AFailedRenameLeavesNoTemporaryFile) {
  WriteFixture f;
  testkit::FailingFileOps ops;
  // The first rename fails, after the temporary file has been written in full, so this covers the
  // second place where it must be cleaned up.
  ops.fail_rename = 1;
  const auto written = write_loose_files_as(ops, f.dir.path(), f.files, f.stored, f.report);
  ASSERT_FALSE(written);
  const std::filesystem::path target = testkit::game_path(f.dir.path(), "Data\\StaticMeshes\\Ingredients_Obj.usx");
  EXPECT_EQ(written.error(), path_to_utf8(target) + ": " + std::string(kDenied));
  // Folders made on the way do not count here, since the helper lists files alone.
  EXPECT_TRUE(files_under(f.dir.path()).empty());
  EXPECT_TRUE(f.report.empty());
}

// Making the parent folder is the first disk step for a file, and its failure names that folder,
// not the file.
TEST(WriteLooseFiles, AFolderThatCannotBeMadeIsNamed) {
  WriteFixture f;
  testkit::FailingFileOps ops;
  ops.fail_create_folders = 1;
  const auto written = write_loose_files_as(ops, f.dir.path(), f.files, f.stored, f.report);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(),
            path_to_utf8(testkit::game_path(f.dir.path(), "Data\\StaticMeshes")) + ": " + std::string(kDenied));
}

TEST(WriteLooseFiles, RefusesAStoredNameOutsideTheFolder) {
  WriteFixture f;
  f.stored[1] = "..\\..\\escape.dds";
  const auto written = write_loose_files_as(real_file_ops(), f.dir.path(), f.files, f.stored, f.report);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "..\\..\\escape.dds: not a plain relative entry path");
  // Two steps up from the temporary folder is where the refused name would have landed.
  EXPECT_FALSE(std::filesystem::exists(f.dir.path().parent_path().parent_path() / "escape.dds"));
}

// A container with two entries called Map01.dds in different folders, so that this bare name is
// ambiguous. The staging folder is not created, so its absence after a call proves that nothing
// was written. The two paths are built from dir, which therefore has to be declared before them.
struct ContainerFixture {
  testkit::TempDir dir{"loose-umd"};
  std::filesystem::path container = dir.path() / "dynamic-pc.umd";
  std::filesystem::path staging = dir.path() / "staging";
  std::vector<std::string> report;

  ContainerFixture() {
    testkit::UmdBuilder umd;
    umd.add_entry("Data\\StaticMeshes\\Ingredients_Obj.usx", bytes_of("old package"));
    umd.add_entry("Data\\Maps\\Map01.dds", bytes_of("old map"));
    umd.add_entry("Data\\Other\\Map01.dds", bytes_of("other map"));
    umd.add_entry("Data\\HUD\\hud_PC.mgb", bytes_of("layout"));
    testkit::write_file(container, umd.build());
  }
};

// One name is bare and one has part of its path, both in another letter case than the container's;
// the files still land at the stored path with the stored spelling.
TEST(WriteLooseFiles, WritesBareNamesAtTheStoredPathInTheStoredSpelling) {
  ContainerFixture f;
  const std::vector<LooseFile> files = {{"ingredients_obj.USX", bytes_of("new package")},
                                        {"hud\\HUD_pc.mgb", bytes_of("new layout")}};
  const auto stored = write_loose_files(f.container, f.staging, files, f.report);
  ASSERT_TRUE(stored.has_value()) << stored.error();
  EXPECT_EQ(*stored, (std::vector<std::string>{"Data\\StaticMeshes\\Ingredients_Obj.usx", "Data\\HUD\\hud_PC.mgb"}));
  // Sorted by the helper, so HUD comes first here, whereas the returned names above keep the order
  // of the input.
  EXPECT_EQ(files_under(f.staging), (std::vector<std::filesystem::path>{
                                        std::filesystem::path("Data") / "HUD" / "hud_PC.mgb",
                                        std::filesystem::path("Data") / "StaticMeshes" / "Ingredients_Obj.usx"}));
  EXPECT_EQ(f.report, (std::vector<std::string>{"Lose Datei: Data\\StaticMeshes\\Ingredients_Obj.usx (11 B)",
                                                "Lose Datei: Data\\HUD\\hud_PC.mgb (10 B)"}));
}

// The missing name stands between two good ones, so a writer that resolved names as it went would
// already have written the first.
TEST(WriteLooseFiles, WritesNothingWhenOneNameIsNotInTheContainer) {
  ContainerFixture f;
  const std::vector<LooseFile> files = {{"Ingredients_Obj.usx", bytes_of("a")},
                                        {"Missing.utx", bytes_of("b")},
                                        {"hud_PC.mgb", bytes_of("c")}};
  EXPECT_EQ(write_loose_files(f.container, f.staging, files, f.report).error(), "Missing.utx is not in the container");
  EXPECT_FALSE(std::filesystem::exists(f.staging));
  EXPECT_TRUE(f.report.empty());
}

// Again a good name comes first, to show that the ambiguous one is found before any write.
TEST(WriteLooseFiles, WritesNothingForAnAmbiguousName) {
  ContainerFixture f;
  const std::vector<LooseFile> files = {{"hud_PC.mgb", bytes_of("c")}, {"Map01.dds", bytes_of("d")}};
  EXPECT_EQ(write_loose_files(f.container, f.staging, files, f.report).error(),
            "Map01.dds matches more than one container entry");
  EXPECT_FALSE(std::filesystem::exists(f.staging));
}

// The file list is empty, yet the call fails: the container's directory is read before the names
// are looked at.
TEST(WriteLooseFiles, NamesAnUnreadableContainer) {
  ContainerFixture f;
  testkit::write_file(f.container, bytes_of("too short"));
  const auto stored = write_loose_files(f.container, f.staging, {}, f.report);
  ASSERT_FALSE(stored.has_value());
  EXPECT_TRUE(stored.error().starts_with("Kein Epic-Archiv: ")) << stored.error();
}

TEST(FileOpsErrorText, EndsWithTheOsErrorNumber) {
  // An error of the generic category counts as an operating-system error too and carries its
  // number.
  const std::string text = real_file_ops().error_text(std::error_code(ENOENT, std::generic_category()));
  EXPECT_TRUE(text.ends_with(" (os error " + std::to_string(ENOENT) + ")")) << text;
}

// The three reasons a user can act on read in the installer's words whichever way the system
// reports them (the C library's numbers, or Windows' own, which Wine also hands on as the C
// library's ENOSPC in the system category); every other error keeps the system's text.
TEST(FileOpsErrorText, TheReasonsAUserCanActOnReadInTheInstallersWords) {
  struct Case {
    std::error_code error;
    std::string_view reason;
  };
  // The system category holds Windows' own numbers on Windows and errno values elsewhere, so its
  // rows depend on the platform: 32 means a file in use on Windows but would be a different error
  // under errno.
  std::vector<Case> cases = {
      {{ENOSPC, std::generic_category()}, "the disk is full"},
      {{EBUSY, std::generic_category()}, "the file is in use by another program"},
      {{EACCES, std::generic_category()}, kDenied},
      {{EPERM, std::generic_category()}, kDenied},
#ifdef _WIN32
      {{112, std::system_category()}, "the disk is full"},
      {{39, std::system_category()}, "the disk is full"},
      {{28, std::system_category()}, "the disk is full"},
      {{32, std::system_category()}, "the file is in use by another program"},
      {{33, std::system_category()}, "the file is in use by another program"},
      {{5, std::system_category()}, kDenied},
#else
      {{ENOSPC, std::system_category()}, "the disk is full"},
      {{EDQUOT, std::generic_category()}, "the disk is full"},
      {{ETXTBSY, std::system_category()}, "the file is in use by another program"},
#endif
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file_error_reason(real_file_ops(), c.error), c.reason)
        << c.error.category().name() << " " << c.error.value();
  }
  // A missing file has no wording in the table, so the reason equals error_text, number included.
  const std::error_code missing(ENOENT, std::generic_category());
  EXPECT_EQ(file_error_reason(real_file_ops(), missing), real_file_ops().error_text(missing));
  // A stream error belongs to the iostream category and not to the operating system, so its plain
  // message comes back without an "(os error N)" part.
  const std::error_code other = std::make_error_code(std::io_errc::stream);
  EXPECT_EQ(file_error_reason(real_file_ops(), other), other.message());
}

}  // namespace
}  // namespace bs
