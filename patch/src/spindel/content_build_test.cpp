#include "spindel/content_build.h"
#include "spindel/lanthorn_removal.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>

#include "lanthorn/leftovers.h"
#include "sha256/sha256.h"
#include "spindel/faulty_file_ops.h"
#include "spindel/manifest.h"
#include "spindel/spindel_fixture_test.h"
#include "spindel/uninstall.h"
#include "testkit/files.h"
#include "testkit/game_folder.h"
#include "testkit/temp_dir.h"
#include "text/utf8.h"

namespace bs {
namespace {

namespace fs = std::filesystem;
using testkit::game_path;

// A content build that writes chosen files into the staging folder and reports them.
struct FakeBuild {
  std::vector<std::pair<std::string, std::string>> files;  // entry name, text
  std::optional<std::vector<std::string>> loose;          // default: the files' names
  std::optional<std::string> error;
  int runs = 0;
};

std::expected<fs::path, std::string> fake_join_entry_path(const fs::path& base, std::string_view name) {
  if (name.empty() || name.front() == '\\' || name.front() == '/' || name.find(':') != std::string_view::npos ||
      name.find("..") != std::string_view::npos) {
    return std::unexpected(fmt::format("{}: not a plain relative path", name));
  }
  return join_path(base, name);
}

class ContentBuild : public testing::Test {
 protected:
  ContentBuild() : root_(testkit::make_game_folder(dir_.path() / "SCCT")) {
    pristine_ = testkit::snapshot_tree(root_);
    fs::create_directories(tool_folder(root_));
    services_.original_umd = OriginalUmd{fs::file_size(root_ / "System" / "dynamic-pc.umd"),
                                         digest_text(*sha256_file(root_ / "System" / "dynamic-pc.umd"))};
    services_.enhanced_present = [this](const fs::path&) { return enhanced_; };
    services_.list_leftovers = [this](const fs::path&) {
      ++leftover_checks_;
      return leftovers_;
    };
    services_.has_container_backups = [](const fs::path&) { return false; };
    services_.check_free_space = [this](const fs::path&, std::uint64_t bytes, std::string_view purpose)
        -> std::expected<void, std::string> {
      free_space_asked_.push_back(fmt::format("{} {}", bytes, purpose));
      return {};
    };
    services_.run_content_build = [this](const GameFolder& game) -> ContentBuildResult {
      ++build_.runs;
      EXPECT_EQ(game.staging, staging_folder(root_));
      if (build_.error) return std::unexpected(*build_.error);
      std::vector<std::string> names;
      for (const auto& [entry, text] : build_.files) {
        testkit::write_text(join_path(*game.staging, entry), text);
        names.push_back(entry);
      }
      // The last line is for people; the installer takes the list.
      return BuiltContent{{"Spiel: fertig", "LOSE: (names)"}, build_.loose.value_or(names)};
    };
    services_.join_entry_path = fake_join_entry_path;
    auto no_step = [](const GameFolder&, const std::optional<OriginalUmd>&) -> std::expected<ReportLines, std::string> { return ReportLines{}; };
    services_.undo_container_rebuild = no_step;
    services_.undo_fast_path_patch = no_step;
    services_.restore_delivery_state = no_step;
  }

  void install(std::vector<std::string> content = {}, std::vector<std::string> content_dirs = {}) {
    InstallManifest manifest;
    manifest.version = "2.01";
    manifest.content = std::move(content);
    manifest.content_dirs = std::move(content_dirs);
    ASSERT_TRUE(write_install_manifest(manifest, root_).has_value());
  }

  std::expected<ReportLines, BuildFailure> build(bool anything = true) {
    return build_content(root_, ContentRequest{anything, false}, services_);
  }

  std::vector<std::string> manifest_content() { return read_install_manifest(root_).value().content; }

  // An install whose earlier build put three files into the content folder, one of them in a
  // folder of its own; the build that follows has one of another name, two of the same names
  // and one in a folder of its own.
  void install_earlier_content() {
    fs::create_directories(tool_folder(root_));
    install();
    build_.files = {{"Data\\a.utx", "A1"}, {"Data\\Old\\o.utx", "O1"}, {"Data\\Sam\\ESam.ukx", "S1"}};
    const auto first = build();
    ASSERT_TRUE(first.has_value()) << error_text_or_running(first.error());
    build_.files = {{"Data\\a.utx", "A2"}, {"Data\\Sam\\ESam.ukx", "S2"}, {"Data\\New\\n.dds", "N2"}};
  }

  // The removal, which must leave the game as it was before anything was installed.
  void uninstall_to_pristine() {
    const auto removed = spindel_test::planned_removal(path_to_utf8(root_), UninstallOptions{});
    ASSERT_TRUE(removed.has_value()) << removed.error().value_or("running");
    EXPECT_EQ(testkit::snapshot_diff(pristine_, testkit::snapshot_tree(root_)), "");
  }

  testkit::TempDir dir_{"content-build"};
  fs::path root_;
  testkit::TreeSnapshot pristine_;
  ContentBuildServices services_;
  FakeBuild build_;
  bool enhanced_ = false;
  std::vector<std::string> leftovers_;
  int leftover_checks_ = 0;
  std::vector<std::string> free_space_asked_;
};

const std::string kOld = "System\\BriscaSpindle\\content\\Data\\Old\\old.utx";

TEST_F(ContentBuild, MovesEachLooseFileIntoTheContentFolderAndRecordsIt) {
  install({kOld}, {"System\\BriscaSpindle\\content", "System\\BriscaSpindle\\content\\Data",
                   "System\\BriscaSpindle\\content\\Data\\Old"});
  testkit::write_text(game_path(root_, kOld), "old");
  testkit::write_text(game_path(staging_folder(root_), "stale.txt"), "from a crashed run");
  build_.files = {{"Data\\Textures\\a.utx", "A"}, {"Data/Maps/b.dds", "B"}};

  const auto notes = build();
  ASSERT_TRUE(notes.has_value()) << error_text_or_running(notes.error());
  EXPECT_EQ(*notes, (ReportLines{"Spiel: fertig", "LOSE: (names)",
                                 "2 loose content file(s) installed"}));
  EXPECT_EQ(testkit::read_text(game_path(content_folder(root_), "Data\\Textures\\a.utx")), "A");
  EXPECT_EQ(testkit::read_text(game_path(content_folder(root_), "Data\\Maps\\b.dds")), "B");
  EXPECT_FALSE(fs::exists(game_path(root_, kOld)));
  EXPECT_FALSE(fs::exists(game_path(root_, "System\\BriscaSpindle\\content\\Data\\Old")));
  EXPECT_FALSE(fs::exists(staging_folder(root_)));
  const InstallManifest manifest = read_install_manifest(root_).value();
  EXPECT_EQ(manifest.content, (std::vector<std::string>{"System\\BriscaSpindle\\content\\Data\\Textures\\a.utx",
                                                        "System\\BriscaSpindle\\content\\Data\\Maps\\b.dds"}));
  EXPECT_EQ(manifest.content_dirs,
            (std::vector<std::string>{"System\\BriscaSpindle\\content", "System\\BriscaSpindle\\content\\Data",
                                      "System\\BriscaSpindle\\content\\Data\\Textures",
                                      "System\\BriscaSpindle\\content\\Data\\Maps"}));
  EXPECT_EQ(free_space_asked_, (std::vector<std::string>{"268435456 to build the content"}));
}

// A file in the content folder that the manifest does not list is the user's: the build stops
// before anything is moved or recorded, and the earlier content stays.
TEST_F(ContentBuild, ATargetThatAlreadyExistsStopsTheBuildBeforeAnythingMoves) {
  install({kOld});
  testkit::write_text(game_path(root_, kOld), "old");
  build_.files = {{"Data\\a.utx", "A"}, {"Data\\b.utx", "B"}};
  testkit::write_text(game_path(content_folder(root_), "Data\\b.utx"), "someone else's");

  const auto notes = build();
  ASSERT_FALSE(notes.has_value());
  const fs::path target = game_path(content_folder(root_), "Data\\b.utx");
  EXPECT_EQ(error_text_or_running(notes.error()),
            path_to_utf8(target) +
                " stands where this build puts its file, with other bytes than this version builds there, and no "
                "record says who wrote it: it counts as yours and stays as it is. Move it out of "
                "System\\BriscaSpindle\\content (keep it if you need it), then run --install again.");
  EXPECT_EQ(testkit::read_text(target), "someone else's");
  EXPECT_FALSE(fs::exists(game_path(content_folder(root_), "Data\\a.utx")));
  EXPECT_EQ(testkit::read_text(game_path(root_, kOld)), "old");
  EXPECT_EQ(manifest_content(), std::vector<std::string>{kOld});
  EXPECT_FALSE(fs::exists(staging_folder(root_)));
}

// Every failure while the new content takes the place of the earlier one (an earlier file in use
// by another program, a full disk for the manifest, the holding folder or a new folder, a new
// file refused) ends with the earlier content installed and listed exactly as before, byte for
// byte, and the removal afterwards gives the game back as it was.
TEST_F(ContentBuild, AFailedSwapLeavesTheEarlierContentAsItWas) {
  using Op = FaultyFileOps::Op;
  const auto ending = [](std::string name) {
    return [name](const fs::path& p) { return path_to_utf8(p.filename()).ends_with(name); };
  };
  const auto at = [this](std::string_view rel) { return path_to_utf8(game_path(content_folder(root_), rel)); };
  const std::string manifest_failure =
      "The install manifest could not be written to " + path_to_utf8(manifest_path(root_)) + ": the disk is full.";
  struct Row {
    std::string name;
    std::function<void(FaultyFileOps&)> arrange;
    std::string message;
  };
  const std::vector<Row> rows = {
      {"an earlier file in use", [&](FaultyFileOps& f) { f.fail(Op::rename, ending("ESam.ukx"), in_use_error()); },
       "The old content file could not be removed: " + at("Data\\Sam\\ESam.ukx") +
           ": the file is in use by another program."},
      {"a full disk for the manifest before the first move",
       [](FaultyFileOps& f) { f.fail(Op::write, FaultyFileOps::temp_of("install.ini"), disk_full_error()); },
       manifest_failure},
      {"a full disk for the manifest that makes the new content the installed one",
       [](FaultyFileOps& f) { f.fail(Op::write, FaultyFileOps::temp_of("install.ini"), disk_full_error(), 2); },
       manifest_failure},
      {"a full disk for the holding folder",
       [](FaultyFileOps& f) {
         f.fail(Op::create_folders, FaultyFileOps::named("previous-content"), disk_full_error());
       },
       "The folder could not be created: " + path_to_utf8(staging_folder(root_) / "previous-content") +
           ": the disk is full."},
      {"a full disk for a new folder",
       [](FaultyFileOps& f) { f.fail(Op::create_directory, FaultyFileOps::named("New"), disk_full_error()); },
       "The folder could not be created: " + at("Data\\New") + ": the disk is full."},
      {"a new file refused",
       [](FaultyFileOps& f) { f.fail(Op::rename, FaultyFileOps::named("n.dds"), access_denied_error()); },
       "The content file could not be put in place: " + at("Data\\New\\n.dds") +
           ": access denied. Close programs that use the game folder and check its permissions."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    install_earlier_content();
    const testkit::TreeSnapshot installed = testkit::snapshot_tree(root_);
    FaultyFileOps faulty;
    row.arrange(faulty);
    services_.files = &faulty;
    const auto notes = build();
    services_.files = nullptr;
    ASSERT_FALSE(notes.has_value());
    EXPECT_EQ(notes.error().message, row.message);
    EXPECT_EQ(testkit::snapshot_diff(installed, testkit::snapshot_tree(root_)), "");
    uninstall_to_pristine();
    if (HasFailure()) return;
  }
}

// When even the way back fails (an earlier file cannot go back to its place), the earlier file
// stays listed as held: the message says so, the next build puts it back first (here one that
// fails itself, leaving the earlier content exactly as it was), and the removal takes it away.
TEST_F(ContentBuild, AWayBackThatFailsIsFinishedByTheNextBuild) {
  using Op = FaultyFileOps::Op;
  install_earlier_content();
  const testkit::TreeSnapshot installed = testkit::snapshot_tree(root_);
  FaultyFileOps faulty;
  faulty.fail(Op::rename, FaultyFileOps::named("n.dds"), access_denied_error());
  // The first rename onto ESam.ukx puts the new one in place, the second would put the earlier back.
  faulty.fail(Op::rename, FaultyFileOps::named("ESam.ukx"), in_use_error(), 2);
  services_.files = &faulty;
  const auto notes = build();
  services_.files = nullptr;
  ASSERT_FALSE(notes.has_value());
  const fs::path sam = game_path(content_folder(root_), "Data\\Sam\\ESam.ukx");
  EXPECT_EQ(notes.error().message,
            "The content file could not be put in place: " +
                path_to_utf8(game_path(content_folder(root_), "Data\\New\\n.dds")) +
                ": access denied. Close programs that use the game folder and check its permissions. The content "
                "installed before could not be put back in full: The earlier content file could not be put back: " +
                path_to_utf8(sam) +
                ": the file is in use by another program. Install again to put it back, or uninstall.");
  EXPECT_FALSE(fs::exists(sam));
  const InstallManifest held = read_install_manifest(root_).value();
  EXPECT_EQ(held.content_held, (std::vector<std::string>{"System\\BriscaSpindle\\content\\Data\\a.utx",
                                                         "System\\BriscaSpindle\\content\\Data\\Old\\o.utx",
                                                         "System\\BriscaSpindle\\content\\Data\\Sam\\ESam.ukx"}));

  build_.error = "Kontrolle: kaputt";
  const auto next = build();
  ASSERT_FALSE(next.has_value());
  EXPECT_EQ(next.error().message, "Kontrolle: kaputt");
  EXPECT_EQ(testkit::snapshot_diff(installed, testkit::snapshot_tree(root_)), "");
  uninstall_to_pristine();
}

// Earlier files set aside wait in folders of a hundred each. When the way back fails for the
// last of 150, the manifest keeps them all listed as held and the next build puts every one back
// from where it waits, also files of one name from different folders; one that an earlier version
// set aside in the holding folder itself comes back the same way.
TEST_F(ContentBuild, EarlierFilesSetAsideComeBackFromEveryFolderTheyWaitIn) {
  using Op = FaultyFileOps::Op;
  std::vector<std::string> earlier;
  for (int i = 0; i < 150; ++i) {
    earlier.push_back(fmt::format("System\\BriscaSpindle\\content\\Data\\{}\\f{:03}.utx", i % 2 ? "A" : "B", i / 2));
  }
  fs::create_directories(tool_folder(root_));
  install(earlier, {"System\\BriscaSpindle\\content", "System\\BriscaSpindle\\content\\Data",
                    "System\\BriscaSpindle\\content\\Data\\A", "System\\BriscaSpindle\\content\\Data\\B"});
  for (const std::string& rel : earlier) testkit::write_text(game_path(root_, rel), rel);
  const testkit::TreeSnapshot installed = testkit::snapshot_tree(root_);

  build_.files = {{"Data\\New\\n.dds", "N2"}};
  FaultyFileOps faulty;
  faulty.fail(Op::rename, FaultyFileOps::named("n.dds"), access_denied_error());
  // The last file set aside (in the second folder of the holding folder) cannot go back.
  faulty.fail(Op::rename, [](const fs::path& p) { return p.filename() == "f074.utx" && p.parent_path().filename() == "A"; },
              in_use_error());
  services_.files = &faulty;
  ASSERT_FALSE(build().has_value());
  services_.files = nullptr;
  EXPECT_TRUE(fs::is_regular_file(staging_folder(root_) / "previous-content" / "2" / "150-f074.utx"));
  EXPECT_EQ(read_install_manifest(root_).value().content_held, earlier);

  build_.error = "Kontrolle: kaputt";
  ASSERT_FALSE(build().has_value());
  EXPECT_EQ(testkit::snapshot_diff(installed, testkit::snapshot_tree(root_)), "");

  // Set aside by an earlier version, in the holding folder itself.
  InstallManifest flat = read_install_manifest(root_).value();
  flat.content_held = earlier;
  ASSERT_TRUE(write_install_manifest(flat, root_).has_value());
  fs::create_directories(staging_folder(root_) / "previous-content");
  fs::rename(game_path(root_, earlier[1]), staging_folder(root_) / "previous-content" / "2-f000.utx");
  ASSERT_FALSE(build().has_value());
  EXPECT_EQ(testkit::snapshot_diff(installed, testkit::snapshot_tree(root_)), "");
  uninstall_to_pristine();
}

// A file at a place the manifest lists is the tool's, also when a build that was cut short put
// it there without getting further: the next build replaces it.
TEST_F(ContentBuild, AListedFileInTheWayIsTheToolsOwn) {
  install({"System\\BriscaSpindle\\content\\Data\\Sam\\ESam.ukx"});
  testkit::write_text(game_path(content_folder(root_), "Data\\Sam\\ESam.ukx"), "from a cut-short build");
  build_.files = {{"Data\\Sam\\ESam.ukx", "S2"}};
  const auto notes = build();
  ASSERT_TRUE(notes.has_value()) << error_text_or_running(notes.error());
  EXPECT_EQ(testkit::read_text(game_path(content_folder(root_), "Data\\Sam\\ESam.ukx")), "S2");
  EXPECT_EQ(manifest_content(), std::vector<std::string>{"System\\BriscaSpindle\\content\\Data\\Sam\\ESam.ukx"});
  EXPECT_FALSE(fs::exists(staging_folder(root_)));
}

// The reasons a user can act on read alike in the installer's own messages and in those of the
// loose-file writer.
TEST(ContentBuildTexts, TheLooseFileWriterWordsReasonsAsTheInstallerDoes) {
  for (const std::error_code error : {disk_full_error(), in_use_error(), access_denied_error()}) {
    EXPECT_EQ(describe_io_error("x", "y", error), "x y: " + file_error_reason(platform_file_ops(), error) + ".");
  }
}

TEST_F(ContentBuild, AFailedBuildLeavesThePreviousContent) {
  install({kOld});
  testkit::write_text(game_path(root_, kOld), "old");
  build_.error = "Kontrolle: kaputt";

  const auto notes = build();
  ASSERT_FALSE(notes.has_value());
  EXPECT_EQ(notes.error().message, "Kontrolle: kaputt");
  EXPECT_EQ(testkit::read_text(game_path(root_, kOld)), "old");
  EXPECT_EQ(manifest_content(), std::vector<std::string>{kOld});
  EXPECT_FALSE(fs::exists(staging_folder(root_)));
}

TEST_F(ContentBuild, NothingToBuildRemovesThePreviousContentWithoutAnyCheck) {
  install({kOld});
  testkit::write_text(game_path(root_, kOld), "old");
  leftovers_ = {"paket.bak"};
  services_.original_umd.reset();

  const auto notes = build(false);
  ASSERT_TRUE(notes.has_value()) << error_text_or_running(notes.error());
  EXPECT_EQ(*notes, ReportLines{std::string(kNoContentNote)});
  EXPECT_FALSE(fs::exists(game_path(root_, kOld)));
  EXPECT_TRUE(manifest_content().empty());
  EXPECT_EQ(build_.runs, 0);
  EXPECT_EQ(leftover_checks_, 0);
  EXPECT_TRUE(free_space_asked_.empty());
  EXPECT_FALSE(fs::exists(staging_folder(root_)));
}

TEST_F(ContentBuild, RefusesBeforeBuilding) {
  // No manifest: the staging folder is not touched.
  testkit::write_text(game_path(staging_folder(root_), "x"), "x");
  auto notes = build();
  EXPECT_EQ(notes.error().message, "Install the spindle first; the content needs it to be loaded by the game.");
  EXPECT_TRUE(fs::exists(staging_folder(root_)));

  install();
  leftovers_ = {"scct-torvel.txt", "HUD.original"};
  notes = build();
  EXPECT_EQ(notes.error().message,
            "An older SCCT Lanthorn install is still in this game (scct-torvel.txt, HUD.original). Restore the "
            "original first.");
  leftovers_.clear();

  services_.original_umd->sha256[0] = services_.original_umd->sha256[0] == '0' ? '1' : '0';
  notes = build();
  EXPECT_TRUE(notes.error().message->starts_with("System\\dynamic-pc.umd is not the known original"));
  EXPECT_EQ(build_.runs, 0);

  notes = build_content(dir_.path() / "nowhere", ContentRequest{true, false}, services_);
  EXPECT_EQ(notes.error().message, "No Splinter Cell Chaos Theory was found in " +
                                       path_to_utf8(dir_.path() / "nowhere") +
                                       ". Pick the game folder (it contains System\\splintercell3.exe).");
  EXPECT_FALSE(fs::exists(staging_folder(root_)));
}

// The manifest is a file anyone can edit: old content entries that are no content file of this
// tool are never deleted; each gets a note, and the build goes on.
TEST_F(ContentBuild, DamagedOldContentEntriesAreLeftAloneWithANote) {
  testkit::write_text(dir_.path() / "precious.txt", "keep");
  testkit::write_text(game_path(root_, "System\\d3d9.dll"), "the game's d3d9");
  testkit::write_text(game_path(content_folder(root_), "Data\\Sub\\kept.utx"), "inside the folder");
  install({"..\\precious.txt", "System\\C:\\precious.txt", "System\\d3d9.dll",
           "System\\BriscaSpindle\\content\\Data\\Sub", kOld});
  testkit::write_text(game_path(root_, kOld), "old");

  const auto notes = build(false);
  ASSERT_TRUE(notes.has_value()) << error_text_or_running(notes.error());
  EXPECT_EQ(*notes, (ReportLines{"..\\precious.txt: not a path inside the game folder, left alone",
                                 "System\\C:\\precious.txt: not a path inside the game folder, left alone",
                                 "System\\d3d9.dll: not a content file of this tool, left alone",
                                 "System\\BriscaSpindle\\content\\Data\\Sub: a folder, not a content file, left alone",
                                 std::string(kNoContentNote)}));
  EXPECT_EQ(testkit::read_text(dir_.path() / "precious.txt"), "keep");
  EXPECT_EQ(testkit::read_text(game_path(root_, "System\\d3d9.dll")), "the game's d3d9");
  EXPECT_EQ(testkit::read_text(game_path(content_folder(root_), "Data\\Sub\\kept.utx")), "inside the folder");
  EXPECT_FALSE(fs::exists(game_path(root_, kOld)));
  EXPECT_TRUE(manifest_content().empty());
}

// A loose file whose place in the content folder is longer than Windows can open fails before
// anything is moved or a folder is made.
TEST_F(ContentBuild, ATooLongTargetFailsWithoutLeavingFolders) {
  install();
  const std::string entry = "Data\\Deep\\" + std::string(250, 'a') + ".utx";
  build_.files = {{"Data\\b.utx", "B"}};
  build_.loose = {"Data\\b.utx", entry};
  const auto notes = build();
  ASSERT_FALSE(notes.has_value());
  EXPECT_EQ(notes.error().message, "The content file could not be put in place: " +
                                       path_to_utf8(join_path(content_folder(root_), entry)) +
                                       ": the path is longer than Windows allows.");
  EXPECT_FALSE(fs::exists(game_path(content_folder(root_), "Data")));
  EXPECT_TRUE(manifest_content().empty());
}

TEST_F(ContentBuild, AnEmptyLastLooseNameFails) {
  install();
  build_.files = {{"Data\\a.utx", "A"}};
  build_.loose = {"Data\\a.utx", ""};
  const auto notes = build();
  ASSERT_FALSE(notes.has_value());
  EXPECT_EQ(notes.error().message, ": not a plain relative path");
  EXPECT_TRUE(manifest_content().empty());
  EXPECT_FALSE(fs::exists(content_folder(root_)));
}

TEST_F(ContentBuild, CopiesEnhancedLayoutsWithTheNewSheetSizes) {
  install();
  enhanced_ = true;
  testkit::write_text(game_path(root_, "System\\Enhanced\\Data\\Magma\\DataPC\\hud.mgm"),
                      "<FILE>Textures\\HUD\\alarm.dds</FILE><REGION>0 0 256 256</REGION>");
  std::string dds = "DDS ";
  dds += std::string("\x7c\0\0\0\x07\x10\0\0", 8);
  dds += std::string("\0\x01\0\0\0\x02\0\0", 8);  // height 256, width 512
  build_.files = {{"Data\\Magma\\DataPC\\Textures\\HUD\\alarm.dds", dds}};

  const auto notes = build_content(root_, ContentRequest{true, true}, services_);
  ASSERT_TRUE(notes.has_value()) << error_text_or_running(notes.error());
  EXPECT_EQ(notes->at(2), "1 layout(s) of Enhanced SCCT copied with the new sheet sizes");
  EXPECT_EQ(notes->at(3),
            "HUD skin: drawn in Enhanced SCCT's widescreen HUD and menus. Apply again after an Enhanced SCCT update.");
  EXPECT_EQ(notes->back(), "2 loose content file(s) installed");
  EXPECT_EQ(testkit::read_text(game_path(content_folder(root_), "Data\\Magma\\DataPC\\hud.mgm")),
            "<FILE>Textures\\HUD\\alarm.dds</FILE><REGION>0 0 512 256</REGION>");

  // A sheet that is not a DDS file.
  build_.files = {{"Data\\Magma\\DataPC\\x.dds", "not a sheet"}};
  const auto failed = build();
  EXPECT_EQ(failed.error().message, "The layouts of Enhanced SCCT could not be prepared: " +
                                        path_to_utf8(game_path(staging_folder(root_), "Data\\Magma\\DataPC\\x.dds")) +
                                        ": not a DDS sheet");
  EXPECT_FALSE(fs::exists(staging_folder(root_)));
}

TEST_F(ContentBuild, ChecksTheOriginalContainerBySizeAndDigest) {
  const fs::path umd = root_ / "System" / "dynamic-pc.umd";
  EXPECT_TRUE(check_original_umd(umd, services_.original_umd).has_value());
  OriginalUmd other = *services_.original_umd;
  other.size = *other.size + 1;
  EXPECT_TRUE(check_original_umd(umd, other).error().starts_with("System\\dynamic-pc.umd is not the known original"));
  EXPECT_TRUE(check_original_umd(umd, std::nullopt).error().starts_with("System\\dynamic-pc.umd is not"));

  // Without a known size the digest alone decides, with the same texts.
  other = OriginalUmd{std::nullopt, services_.original_umd->sha256};
  EXPECT_TRUE(check_original_umd(umd, other).has_value());
  other.sha256[0] = other.sha256[0] == '0' ? '1' : '0';
  EXPECT_EQ(check_original_umd(umd, other).error(), check_original_umd(umd, std::nullopt).error());
  EXPECT_TRUE(check_original_umd(root_ / "System" / "missing.umd", other)
                  .error()
                  .starts_with("The game file could not be read: "));
  EXPECT_TRUE(check_original_umd(root_ / "System" / "missing.umd", services_.original_umd)
                  .error()
                  .starts_with("The game file could not be read: "));
}

// A container that is not the known original stops the build with what is built only from it
// and the remedy of the copy's release, which the game search is asked for only then; a copy the
// search does not find gets both.
TEST_F(ContentBuild, AContainerThatIsNotTheOriginalIsToldForTheCopysRelease) {
  install();
  const std::string what = "System\\dynamic-pc.umd is not the known original of game version 1.05 (the Steam "
                           "release), so no content is built on it: this version builds the Double Agent pistol, "
                           "rifle, knife and goggles only from that file. The spindle does not depend on it. ";
  const struct {
    std::optional<std::string> store;
    std::string remedy;
  } cases[] = {
      {"steam", "Verify the game files in Steam (this puts the original back), then install again."},
      {"retail",
       "This is the disc (retail) release, from which this version builds no content; the spindle and its settings "
       "are installed all the same. Only if another tool changed that file: repair the game with its installer or "
       "its store, then install again."},
      {std::nullopt,
       "On the Steam release, verify the game files in Steam (this puts the original back), then install again. On "
       "another release this version builds no content."},
  };
  int asked = 0;
  services_.game_store = [&](const fs::path& root) {
    EXPECT_EQ(root, root_);
    ++asked;
    return cases[asked - 1].store;
  };
  ASSERT_TRUE(build().has_value());
  EXPECT_EQ(asked, 0) << "the known original: the search is not asked";
  services_.original_umd->sha256 = std::string(64, '0');
  for (const auto& c : cases) {
    const auto refused = build();
    ASSERT_FALSE(refused.has_value()) << c.store.value_or("none");
    EXPECT_EQ(refused.error().message, what + c.remedy);
  }
  EXPECT_EQ(build_.runs, 1);
}

// The build's own failure reaches the installer as its message, and its staging folder goes.
TEST_F(ContentBuild, TheContentBuildsFailureIsTheInstallersFailure) {
  install();
  GameFolder game = *locate_game_folder(root_);
  game.staging = staging_folder(root_);
  const auto options = [] {
    BuildOptions o;
    o.context.hud_pictures = std::make_shared<const std::vector<AssetItem>>();
    return std::expected<BuildOptions, std::string>(o);
  };
  services_.run_content_build = [&](const GameFolder& g) { return run_content_build(g, options); };
  const auto notes = build();
  ASSERT_FALSE(notes.has_value());
  EXPECT_EQ(notes.error().message, "HUD gewuenscht, aber kein Blatt ersetzt -- Buendel oder Liste stimmt nicht");
  EXPECT_FALSE(fs::exists(staging_folder(root_)));
  EXPECT_EQ(run_content_build(game, [] { return std::expected<BuildOptions, std::string>(BuildOptions{}); }).error(),
            "Nichts ausgewaehlt");
  EXPECT_EQ(run_content_build(game, [] {
              return std::expected<BuildOptions, std::string>(std::unexpected(std::string("not part of this build")));
            }).error(),
            "not part of this build");
  // A selection is resolved before the build runs; its refusal is the build's failure.
  Selection sam{};
  sam[kRowSam] = kWeaponHighDetail;
  EXPECT_EQ(run_content_build(game, sam, std::nullopt).error(),
            "Sam in high detail cannot keep the game's own goggles: the rebuilt model has none. Nothing was built.");
}

// The program never hands the build a game without a staging folder: a choice that the library
// would patch into the container is refused before it is resolved, and the container stays.
TEST_F(ContentBuild, AGameWithoutStagingFolderIsRefusedBeforeAnyBuild) {
  GameFolder game = *locate_game_folder(root_);
  ASSERT_FALSE(game.staging);
  const testkit::Bytes container = testkit::read_file(game.container);
  bool resolved = false;
  const auto options = [&] {
    resolved = true;
    BuildOptions o;
    o.context.hud_pictures = std::make_shared<const std::vector<AssetItem>>();
    return std::expected<BuildOptions, std::string>(o);
  };
  EXPECT_EQ(run_content_build(game, options).error(), "No staging folder was given for the loose files");
  EXPECT_FALSE(resolved);
  EXPECT_EQ(testkit::read_file(game.container), container);
  EXPECT_EQ(list_container_leftovers(game.system), std::vector<std::string>{});
}

TEST(ContentBuildTexts, RunningAndJoinedMessages) {
  EXPECT_EQ(error_text_or_running(BuildFailure{}), "The game is still running. Close it and try again.");
  EXPECT_EQ(join_message_and_error("a", "b"), "a: b");
}

TEST_F(ContentBuild, RemovesTheOlderToolsInstall) {
  auto removed = remove_lanthorn_install(root_, services_);
  EXPECT_EQ(removed.value().note, "No older SCCT Lanthorn install was found; there was nothing to restore.");

  leftovers_ = {"paket.bak"};
  services_.undo_fast_path_patch = [this](const GameFolder&, const std::optional<OriginalUmd>&) -> std::expected<ReportLines, std::string> {
    leftovers_.clear();
    return ReportLines{"Waffen sind wieder normal gross."};
  };
  removed = remove_lanthorn_install(root_, services_);
  EXPECT_EQ(removed.value().note,
            "The older SCCT Lanthorn install was removed (paket.bak); dynamic-pc.umd is the original again.");

  leftovers_ = {"HUD.original"};
  services_.has_container_backups = [](const fs::path&) { return true; };
  services_.undo_container_rebuild = [](const GameFolder&, const std::optional<OriginalUmd>&) -> std::expected<ReportLines, std::string> {
    return std::unexpected(std::string("Tabellenfehler: x"));
  };
  removed = remove_lanthorn_install(root_, services_);
  EXPECT_EQ(removed.error().message, "The older install could not be restored: its directory does not read: x");
  EXPECT_EQ(free_space_asked_.back(),
            fmt::format("{} to restore the original game file", *services_.original_umd->size + 67108864));
  // Without the original's size the container's present size stands for it.
  services_.original_umd->size.reset();
  (void)remove_lanthorn_install(root_, services_);
  EXPECT_EQ(free_space_asked_.back(), fmt::format("{} to restore the original game file",
                                                  fs::file_size(root_ / "System" / "dynamic-pc.umd") + 67108864));

  services_.undo_container_rebuild = services_.restore_delivery_state;
  services_.undo_fast_path_patch = services_.restore_delivery_state;
  removed = remove_lanthorn_install(root_, services_);
  EXPECT_EQ(removed.error().message,
            "The older install was restored only in part; these files are still there: HUD.original. Something the "
            "tool cannot see may stand in their way (under Wine a broken link): remove them by hand. Then install "
            "again.");
}

}  // namespace
}  // namespace bs
