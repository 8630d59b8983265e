// --install and --uninstall of a synthetic game with the real content build: the selection's
// content becomes loose files in the spindle's content folder, and the removal brings every
// file of the game back byte for byte.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "auswahl/selection_file.h"
#include "fileio/checked_entry.h"
#include "json/json.h"
#include "loose/loose_check.h"
#include "report/status_reply.h"
#include "sha256/sha256.h"
#include "spindel/commands.h"
#include "spindel/default_services.h"
#include "spindel/faulty_file_ops.h"
#include "spindel/game_paths.h"
#include "spindel/manifest.h"
#include "spindel/removal_plan.h"
#include "spindel/status.h"
#include "spindel/spindel_fixture_test.h"
#include "testkit/content_game.h"
#include "testkit/da_mesh_kit.h"
#include "testkit/files.h"
#include "testkit/links.h"
#include "testkit/prebuilt_writer.h"
#include "testkit/sheet_assets.h"
#include "testkit/temp_dir.h"
#include "text/utf8.h"

namespace bs {
namespace {

namespace fs = std::filesystem;
namespace tk = testkit;

class ContentInstall : public testing::Test {
 protected:
  ContentInstall() : root_(tk::make_game_folder(dir_.path() / "SCCT", tk::content_game_files())) {
    services_.status = default_status_services();
    services_.double_agent_exe = [] { return std::optional<fs::path>(); };
    services_.content_build = [this](const Selection& selection, const std::optional<fs::path>& da_folder) {
      ContentBuildServices content = default_content_build_services(selection, da_folder, *files_);
      // The synthetic container stands in for the known original.
      const fs::path container = root_ / "System" / "dynamic-pc.umd";
      content.original_umd = OriginalUmd{fs::file_size(container), digest_text(*sha256_file(container))};
      content.run_content_build = [this](const GameFolder& game) {
        return run_content_build(game, [this] { return std::expected<BuildOptions, std::string>(options_); }, *files_);
      };
      return content;
    };
    // The selection only has to ask for content; the options above say what is built.
    Selection selection{};
    selection[kRowHud] = kHudModernized;
    before_ = spindel_test::snapshot(root_);
    EXPECT_TRUE(save_selection(root_, selection));

    options_.rifle_variant = 5;
    options_.pistol_variant = 2;
    options_.context.rifle_sides = 36;
    options_.context.pistol_sides = 36;
    options_.context.bracket_segments = 64;
    options_.context.da_buendel = tk::da_part_bundle(tk::da_weapon_parts());
    options_.context.hud_pictures = tk::content_hud_pictures();
    options_.context.hud_soft = 1;
    options_.context.map_pictures = tk::content_map_pictures();
    options_.context.prebuilt_stages = std::make_shared<const std::vector<AssetItem>>(std::vector<AssetItem>{
        tk::raw_asset("sam", tk::write_prebuilt_stage(PrebuiltStage{
                                 "sam", {tk::make_prebuilt_entry("ESam.ukx", std::nullopt, tk::content_sam_package(),
                                                                 tk::content_sam_package(1))}}))});
  }

  CommandReply install() { return cmd_install(path_to_utf8(root_), std::nullopt, services_); }

  // The reply holds the note (JSON-escaped as the reply writes it).
  static void expect_note(const CommandReply& reply, std::string_view note) {
    EXPECT_EQ(reply.code, kCodeSuccess) << reply.json;
    const std::string escaped = json_escape(note);
    EXPECT_NE(reply.json.find(escaped.substr(1, escaped.size() - 2)), std::string::npos) << reply.json << "\nwanted: " << note;
  }

  void expect_verified() {
    const CommandReply verified = cmd_verify(path_to_utf8(root_), services_.status);
    EXPECT_EQ(verified.code, kCodeSuccess) << verified.json;
  }

  void expect_uninstalled() {
    const CommandReply removed = cmd_uninstall(path_to_utf8(root_), false);
    ASSERT_EQ(removed.code, kCodeSuccess) << removed.json;
    EXPECT_EQ(spindel_test::snapshot_diff(before_, spindel_test::snapshot(root_)), "");
  }

  // The build writes through these: the content build's file operations in every run below.
  FileOps* files_ = &platform_file_ops();

  tk::TempDir dir_{"content-install"};
  fs::path root_;
  InstallServices services_;
  BuildOptions options_;
  std::map<std::string, std::string> before_;
};

const std::vector<std::string> kContent = {
    "System\\BriscaSpindle\\content\\Data\\StaticMeshes\\Ingredients_Obj.usx",
    "System\\BriscaSpindle\\content\\Data\\Textures\\Ingredients_Tex.utx",
    "System\\BriscaSpindle\\content\\Data\\Animations\\ESam.ukx",
    "System\\BriscaSpindle\\content\\Data\\Magma\\DataPC\\Textures\\HUD\\alarm.dds",
    "System\\BriscaSpindle\\content\\Data\\Magma\\DataPC\\hud_PC.mgb",
    "System\\BriscaSpindle\\content\\Data\\Magma\\DataPC\\Textures\\Maps\\map_bank.dds",
};

TEST_F(ContentInstall, InstallBuildsLooseFilesAndUninstallRestoresEveryFile) {
  const CommandReply reply = install();
  ASSERT_EQ(reply.code, kCodeSuccess) << reply.json;
  EXPECT_NE(reply.json.find("\"6 loose content file(s) installed\""), std::string::npos) << reply.json;
  const InstallManifest manifest = read_install_manifest(root_).value();
  EXPECT_EQ(manifest.content, kContent);
  EXPECT_FALSE(fs::exists(staging_folder(root_)));

  // What lies in the content folder reads back as packages with right jump marks and as sheets.
  std::vector<std::string> names;
  std::vector<LooseFile> files;
  const std::string prefix = "System\\BriscaSpindle\\content\\";
  for (const std::string& entry : manifest.content) {
    names.push_back(entry.substr(prefix.size()));
    files.push_back({names.back(), tk::read_file(tk::game_path(root_, entry))});
  }
  const auto checked = check_loose_files(content_folder(root_), names, files);
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_EQ(checked->front(),
            "Lose Dateien nachgelesen: 6 Dateien bytegleich, 3 Pakete lesbar, 19 Sprungmarken stimmen, 2 DDS lesbar");
  EXPECT_EQ(files[2].bytes, tk::content_sam_package(1));
  // The game's own files stay as they were: only the content folder holds the new ones.
  EXPECT_EQ(tk::read_file(root_ / "Data" / "StaticMeshes" / "Ingredients_Obj.usx"), tk::ingredients_obj_package());
  EXPECT_EQ(tk::read_file(root_ / "System" / "dynamic-pc.umd"), tk::dynamic_pc_umd(tk::content_game_entries()));

  // A second build that fails leaves the content of the first installed.
  options_.context.map_pictures = std::make_shared<const std::vector<AssetItem>>();
  const CommandReply failed = install();
  ASSERT_EQ(failed.code, kCodeSuccess) << failed.json;
  EXPECT_NE(failed.json.find("Content not built: Missionsbilder gewuenscht, aber kein Blatt ersetzt"), std::string::npos)
      << failed.json;
  EXPECT_EQ(read_install_manifest(root_).value().content, kContent);
  for (const std::string& entry : kContent) EXPECT_TRUE(fs::exists(tk::game_path(root_, entry))) << entry;

  expect_uninstalled();
}

// A second install that meets trouble leaves the content of the first installed, listed as it
// was (--verify passes), with a note in the installer's words; the uninstall then gives the game
// back byte for byte.
TEST_F(ContentInstall, ASecondBuildThatMeetsTroubleKeepsTheFirstBuildsContent) {
  using Op = FaultyFileOps::Op;
  const fs::path content = content_folder(root_);
  const fs::path staging = staging_folder(root_);
  struct Row {
    std::string name;
    std::function<void(FaultyFileOps&)> arrange;
    std::string note;
  };
  const std::vector<Row> rows = {
      {"another program holds an earlier file open",
       [](FaultyFileOps& f) {
         // Setting it aside, the first step towards its removal, is what the other program prevents.
         f.fail(Op::rename,
                [](const fs::path& p) {
                  return p.parent_path().parent_path().filename() == "previous-content" &&
                         path_to_utf8(p.filename()).ends_with("ESam.ukx");
                },
                in_use_error());
       },
       "Content not built: The old content file could not be removed: " +
           path_to_utf8(tk::game_path(content, "Data\\Animations\\ESam.ukx")) +
           ": the file is in use by another program."},
      {"the disk fills while the build writes into the staging folder",
       [](FaultyFileOps& f) { f.fail(Op::write, FaultyFileOps::named("ESam.bs-tmp"), disk_full_error()); },
       "Content not built: " + path_to_utf8(tk::game_path(staging, "Data\\Animations\\ESam.bs-tmp")) +
           ": the disk is full."},
      {"the disk fills while the manifest is written",
       [](FaultyFileOps& f) { f.fail(Op::write, FaultyFileOps::temp_of("install.ini"), disk_full_error()); },
       "Content not built: The install manifest could not be written to " + path_to_utf8(manifest_path(root_)) +
           ": the disk is full."},
  };
  const CommandReply first = install();
  ASSERT_EQ(first.code, kCodeSuccess) << first.json;
  const auto installed = spindel_test::snapshot(root_);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FaultyFileOps faulty;
    row.arrange(faulty);
    files_ = &faulty;
    const CommandReply reply = install();
    files_ = &platform_file_ops();
    expect_note(reply, row.note);
    EXPECT_EQ(spindel_test::snapshot_diff(installed, spindel_test::snapshot(root_)), "");
    expect_verified();
  }
  expect_uninstalled();
}

// Explorer's Read-only box on the game folder marks every file below it (under Wine the folders
// too): the next build sets the read-only content aside and puts its new files in its place, and
// the removal takes those out, each in one run.
TEST_F(ContentInstall, ReadOnlyContentIsReplacedAndRemoved) {
  const CommandReply first = install();
  ASSERT_EQ(first.code, kCodeSuccess) << first.json;
  const auto flag_everything = [this](bool read_only) {
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      (void)checked::set_read_only({}, entry.path(), read_only);
    }
  };
  flag_everything(true);
  const CommandReply again = install();
  expect_note(again, "6 loose content file(s) installed");
  EXPECT_FALSE(fs::exists(staging_folder(root_)));
  expect_uninstalled();
  flag_everything(false);
}

// A link planted in the staging folder while the build runs (a level of it leading to a folder of
// the user's): the build writes nothing through it, the install says the content was not built,
// and the next install builds it.
TEST_F(ContentInstall, TheBuildWritesNothingThroughALinkInTheStagingFolder) {
  if (!tk::links_can_be_made(dir_.path())) GTEST_SKIP() << "this system makes no links";
  const fs::path outside = dir_.path() / "outside";
  fs::create_directories(outside);
  tk::write_text(outside / "mine.txt", "the user's");
  const auto outside_before = tk::snapshot_tree(outside);
  const auto content_build = services_.content_build;
  services_.content_build = [&](const Selection& selection, const std::optional<fs::path>& da_folder) {
    ContentBuildServices content = content_build(selection, da_folder);
    content.run_content_build = [this, &outside](const GameFolder& game) {
      fs::create_directories(*game.staging);
      EXPECT_FALSE(tk::make_link(outside, *game.staging / "Data", true));
      return run_content_build(game, [this] { return std::expected<BuildOptions, std::string>(options_); }, *files_);
    };
    return content;
  };
  const CommandReply reply = install();
  EXPECT_NE(reply.json.find("Content not built: "), std::string::npos) << reply.json;
  EXPECT_EQ(tk::snapshot_diff(outside_before, tk::snapshot_tree(outside)), "");

  // Where the system cannot remove the link as a link (Wine), it stays and the note says to
  // remove it: the user does.
  tk::remove_links_below(root_);
  services_.content_build = content_build;
  const CommandReply next = install();
  EXPECT_NE(next.json.find("\"6 loose content file(s) installed\""), std::string::npos) << next.json;
  EXPECT_EQ(tk::snapshot_diff(outside_before, tk::snapshot_tree(outside)), "");
  expect_uninstalled();
}

// A second install cut short anywhere: the manifest lists every content file there is, the next
// install builds the content a whole one would have, and the uninstall leaves nothing behind.
TEST_F(ContentInstall, ASecondBuildCutShortIsEndedByTheNextInstall) {
  ASSERT_EQ(install().code, kCodeSuccess);
  const auto first = spindel_test::snapshot(root_);
  ASSERT_EQ(install().code, kCodeSuccess);
  EXPECT_EQ(spindel_test::snapshot_diff(first, spindel_test::snapshot(root_)), "");
  const fs::path stock = dir_.path() / "stock";
  fs::copy(root_, stock, fs::copy_options::recursive);
  int changes = 0;
  // Every seventh point: the staging writes, setting the earlier content aside, moving the new
  // content in and the manifest writes all come up; the full table is in the driver's tests.
  for (;; changes += 7) {
    SCOPED_TRACE(testing::Message() << "cut short after " << changes);
    fs::remove_all(root_);
    fs::copy(stock, root_, fs::copy_options::recursive);
    FaultyFileOps killed;
    killed.kill_after(changes);
    files_ = &killed;
    (void)install();
    files_ = &platform_file_ops();
    if (!killed.killed()) break;
    const CommandReply next = install();
    ASSERT_EQ(next.code, kCodeSuccess) << next.json;
    EXPECT_NE(next.json.find("\"6 loose content file(s) installed\""), std::string::npos) << next.json;
    EXPECT_EQ(spindel_test::snapshot_diff(first, spindel_test::snapshot(root_)), "");
    expect_verified();
    if (HasFailure()) return;
  }
  EXPECT_GT(changes, 40);
  expect_uninstalled();
}

// The build records the bytes of every file it puts in place (with their size and time). A file in
// the content folder that no record names and that holds other bytes than the build writes at its
// path stops the build there (the install answers with the step) and stays; a listed file the
// user changed since the build is named as the tool's file changed: --verify and the status say
// so, an install whose content is built at its path stops before it changes anything, and the
// removal keeps it. Each, moved out, leaves the game as it was.
TEST_F(ContentInstall, OnlyFilesWhoseBytesARecordNamesAreTheTools) {
  const std::string sam = "System\\BriscaSpindle\\content\\Data\\Animations\\ESam.ukx";
  const fs::path kept = dir_.path() / "kept";
  fs::create_directories(kept);
  const auto named_in = [](const std::vector<std::string>& notes, const std::string& what) {
    return std::ranges::any_of(notes, [&](const std::string& note) { return note.find(what) != std::string::npos; });
  };
  const auto keeps_and_names = [&](const std::string& mine, const std::string& words) {
    const auto stays = stays_words(plan_removal(path_to_utf8(root_), default_uninstall_options(false)));
    EXPECT_TRUE(named_in(stays, mine) && named_in(stays, words)) << fmt::format("{}", fmt::join(stays, "\n"));
    const CommandReply removed = cmd_uninstall(path_to_utf8(root_), false);
    ASSERT_EQ(removed.code, kCodeSuccess) << removed.json;
    const std::string escaped = json_escape(mine);
    EXPECT_NE(removed.json.find(escaped.substr(1, escaped.size() - 2)), std::string::npos) << removed.json;
    EXPECT_NE(removed.json.find(words), std::string::npos) << removed.json;
    EXPECT_EQ(removed.json.find("that no install manifest listed"), std::string::npos) << removed.json;
    EXPECT_EQ(removed.json.find("The tool never writes"), std::string::npos) << removed.json;
    EXPECT_EQ(tk::read_text(tk::game_path(root_, mine)), "the user's Sam");
    fs::rename(tk::game_path(root_, mine), kept / "ESam.ukx");
    expect_uninstalled();
  };
  Selection selection{};
  selection[kRowHud] = kHudModernized;

  // The user's package where the build puts Sam's, before the first install: the build stops at it.
  tk::write_text(tk::game_path(root_, sam), "the user's Sam");
  const CommandReply refused = install();
  expect_note(refused, "Content not built: " + path_to_utf8(tk::game_path(root_, sam)) +
                           " stands where this build puts its file, with other bytes than this version builds there, "
                           "and no record says who wrote it: it counts as yours and stays as it is.");
  expect_note(refused, "(no record says who wrote them, and this install built no such bytes at their paths), so the "
                       "install kept them as they are: " + sam);
  EXPECT_TRUE(read_install_manifest(root_).value().content.empty());
  keeps_and_names(sam, "No record says who wrote these files");

  // A whole build records each file's digest with its size and time; one changed since is the
  // user's, the tool's file changed.
  ASSERT_TRUE(save_selection(root_, selection));
  const CommandReply built = install();
  ASSERT_EQ(built.code, kCodeSuccess) << built.json;
  const InstallManifest manifest = read_install_manifest(root_).value();
  ASSERT_EQ(manifest.content_digests.size(), kContent.size()) << built.json << tk::read_text(manifest_path(root_));
  for (std::size_t i = 0; i < kContent.size(); ++i) {
    EXPECT_EQ(manifest.content_digests[i].path, kContent[i]);
    EXPECT_EQ(manifest.content_digests[i].digest, *file_sha256_hex(tk::game_path(root_, kContent[i])));
    EXPECT_EQ(manifest.content_digests[i].stamp, checked::stamp_of(tk::game_path(root_, kContent[i])));
  }
  expect_verified();
  tk::write_text(tk::game_path(root_, sam), "the user's Sam");
  const auto status = gather_install_status(root_, services_.status);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->content.size(), kContent.size() - 1);
  EXPECT_TRUE(named_in(status->notes, sam));
  EXPECT_TRUE(named_in(status->notes, "The tool's content build wrote these files"))
      << fmt::format("{}", fmt::join(status->notes, "\n"));
  EXPECT_FALSE(named_in(status->notes, "The tool never writes"));
  // --verify names it as changed since the build, and passes no longer.
  const CommandReply verified = cmd_verify(path_to_utf8(root_), services_.status);
  EXPECT_EQ(verified.code, kCodeFailure) << verified.json;
  const std::string changed_line = json_escape(sam + ": CHANGED since the build (its bytes are not those the build "
                                               "recorded), so it counts as yours");
  EXPECT_NE(verified.json.find(changed_line.substr(1, changed_line.size() - 2)), std::string::npos) << verified.json;
  EXPECT_EQ(verified.json.find("are not compared"), std::string::npos) << verified.json;
  // An install whose content is built at its path stops before it changes anything.
  Selection with_sam = selection;
  with_sam[kRowSam] = 1;
  ASSERT_TRUE(save_selection(root_, with_sam));
  const auto untouched = spindel_test::snapshot(root_);
  const CommandReply stopped = install();
  EXPECT_EQ(stopped.code, kCodeFailure) << stopped.json;
  const std::string named = json_escape(sam);
  EXPECT_NE(stopped.json.find(named.substr(1, named.size() - 2) + ". The tool's content build wrote them, and they "
                                                                 "were changed since"),
            std::string::npos)
      << stopped.json;
  EXPECT_NE(stopped.json.find("Nothing was changed. Move them out of"), std::string::npos) << stopped.json;
  EXPECT_EQ(spindel_test::snapshot_diff(untouched, spindel_test::snapshot(root_)), "");
  ASSERT_TRUE(save_selection(root_, selection));
  keeps_and_names(sam, "The tool's content build wrote these files");
}

// With its manifest lost, the content a build put in place is nobody's proven: the status says no
// record says who wrote it, and the removal asks for an install. The install builds the same
// choices again (the build is deterministic): a file whose bytes are what it builds at that path is
// the tool's, taken into its record with its digest, and the removal then takes it out. A file of
// other bytes at a built path stays, named in the same true words, and moved out leaves nothing.
TEST_F(ContentInstall, ALostManifestIsProvenByRebuilding) {
  const std::string sam = "System\\BriscaSpindle\\content\\Data\\Animations\\ESam.ukx";
  const auto named_in = [](const std::vector<std::string>& notes, const std::string& what) {
    return std::ranges::any_of(notes, [&](const std::string& note) { return note.find(what) != std::string::npos; });
  };
  struct Row {
    const char* name;
    bool users_sam;  // the user's package stands where the build puts Sam's
  };
  for (const Row row : {Row{"every file as the build left it", false}, Row{"the user's package at Sam's path", true}}) {
    SCOPED_TRACE(row.name);
    Selection selection{};
    selection[kRowHud] = kHudModernized;
    ASSERT_TRUE(save_selection(root_, selection));
    const CommandReply first = install();
    ASSERT_EQ(first.code, kCodeSuccess) << first.json;
    fs::remove(manifest_path(root_));
    if (row.users_sam) tk::write_text(tk::game_path(root_, sam), "the user's Sam");

    const auto status = gather_install_status(root_, services_.status);
    ASSERT_TRUE(status);
    EXPECT_TRUE(named_in(status->notes, "No record says who wrote them"))
        << fmt::format("{}", fmt::join(status->notes, "\n"));
    EXPECT_FALSE(named_in(status->notes, "The tool never writes"));
    EXPECT_FALSE(named_in(status->notes, "they are yours"));
    const CommandReply asked = cmd_uninstall(path_to_utf8(root_), false);
    EXPECT_EQ(asked.code, kCodeFailure) << asked.json;
    EXPECT_NE(asked.json.find("Run --install once"), std::string::npos) << asked.json;

    const CommandReply again = install();
    ASSERT_EQ(again.code, kCodeSuccess) << again.json;
    const std::size_t proven = row.users_sam ? kContent.size() - 1 : kContent.size();
    expect_note(again, fmt::format("{} content file(s) that no record named hold the bytes this build writes at their "
                                   "paths: taken in as the tool's",
                                   proven));
    EXPECT_EQ(again.json.find("They are yours"), std::string::npos) << again.json;
    const InstallManifest manifest = read_install_manifest(root_).value();
    EXPECT_EQ(manifest.content_digests.size(), proven);
    if (row.users_sam) {
      expect_note(again, "Content not built: " + path_to_utf8(tk::game_path(root_, sam)) + " stands where this build");
      EXPECT_EQ(manifest.content.size(), proven);
      EXPECT_EQ(tk::read_text(tk::game_path(root_, sam)), "the user's Sam");
      const CommandReply removed = cmd_uninstall(path_to_utf8(root_), false);
      ASSERT_EQ(removed.code, kCodeSuccess) << removed.json;
      EXPECT_NE(removed.json.find(fmt::format("\"{} content file(s) removed\"", proven)), std::string::npos)
          << removed.json;
      EXPECT_NE(removed.json.find("No record says who wrote these files"), std::string::npos) << removed.json;
      fs::create_directories(dir_.path() / "kept");
      fs::rename(tk::game_path(root_, sam), dir_.path() / "kept" / "ESam.ukx");
    } else {
      EXPECT_EQ(manifest.content, kContent);
      expect_verified();
    }
    expect_uninstalled();
  }
}

}  // namespace
}  // namespace bs
