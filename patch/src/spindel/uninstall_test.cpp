#include "spindel/uninstall.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <functional>

#include "elevation/write_probe.h"
#include "game/game_folder.h"
#include "spindel/default_services.h"
#include "spindel/faulty_file_ops.h"
#include "spindel/install.h"
#include "spindel/manifest.h"
#include "spindel/spindel_fixture_test.h"
#include "spindel/status.h"
#include "platform/platform.h"

namespace bs {
namespace {

using spindel_test::snapshot;
using spindel_test::snapshot_diff;
using Strings = std::vector<std::string>;

class Uninstall : public spindel_test::GameFixture {
 protected:
  UninstallOptions options(bool keep_settings, bool other_copy = false) {
    UninstallOptions o;
    o.keep_settings = keep_settings;
    o.other_copies = [other_copy](const std::filesystem::path&) {
      return other_copy ? OtherCopies{.with_spindle = std::filesystem::path("D:\\SCCT")} : OtherCopies{};
    };
    o.user_data_dir = user_dir_;
    o.setup_result = temp_.path() / "brisca-spindle_setup_result.txt";
    return o;
  }
  void write_manifest(const InstallManifest& manifest) {
    std::filesystem::create_directories(at("System\\BriscaSpindle"));
    ASSERT_TRUE(write_install_manifest(manifest, root_));
  }
  std::filesystem::path user_dir_ = temp_.path() / "user";
};

TEST_F(Uninstall, WithoutManifestOnlyTheToolFolderIsCleaned) {
  put("System\\BriscaSpindle\\core.log", "log");
  put("System\\BriscaSpindle\\x.bs-tmp", "tmp");
  put("System\\BriscaSpindle\\y.flag", "flag");
  put("System\\BriscaSpindle\\z.BS-TMP", "other case stays");
  put("System\\BriscaSpindle\\.flag", "no extension, stays");
  put("System\\BriscaSpindle\\BriscaSpindle.ini", "settings");
  // Test files of write probes killed on the way: those of processes that no longer run go, in
  // the tool folder and in System; the one of a process that runs (this one) is not a leftover.
  const std::string dead = write_probe_name(4'000'000'000UL);
  const std::string alive = write_probe_name(platform::current_process_id());
  put("System\\BriscaSpindle\\" + dead, "");
  put("System\\" + dead, "");
  put("System\\" + alive, "");
  const auto notes = remove(options(false));
  ASSERT_TRUE(notes);
  // What stays is named, so that the tool folder does not stay unexplained.
  EXPECT_EQ(*notes, (Strings{"nothing was installed by this tool", "settings removed",
                             "The tool never writes, uses or deletes these files in its folders (they are yours, "
                             "or another program's): System\\BriscaSpindle\\.flag, System\\BriscaSpindle\\z.BS-TMP. "
                             "If you want System\\BriscaSpindle gone, move them out of it, then run --uninstall "
                             "again."}));
  EXPECT_FALSE(has("System\\BriscaSpindle\\" + dead));
  EXPECT_FALSE(has("System\\" + dead));
  EXPECT_TRUE(has("System\\" + alive));
  EXPECT_FALSE(has("System\\BriscaSpindle\\core.log"));
  EXPECT_FALSE(has("System\\BriscaSpindle\\x.bs-tmp"));
  EXPECT_FALSE(has("System\\BriscaSpindle\\y.flag"));
  EXPECT_FALSE(has("System\\BriscaSpindle\\BriscaSpindle.ini"));
  EXPECT_TRUE(has("System\\BriscaSpindle\\z.BS-TMP"));
  EXPECT_TRUE(has("System\\BriscaSpindle\\.flag"));
}

TEST_F(Uninstall, InstallThenUninstallGivesBackTheGameAsItWas) {
  put("System\\dsound.dll", "the game's dsound");
  put("System\\d3d9.dll", "the game's d3d9");
  const auto before = snapshot(root_);
  ASSERT_TRUE(install_spindle_files(game(), files_));
  put("System\\BriscaSpindle\\BriscaSpindle.ini", "settings");
  put("System\\BriscaSpindle\\launcher.ini", "selection");
  put("System\\BriscaSpindle\\renderer.log", "log");
  testkit::write_text(user_dir_ / "launcher.ini", "per-user");
  testkit::write_text(temp_.path() / "brisca-spindle_setup_result.txt", "1\r\nx\r\n");

  const auto notes = remove(options(false));
  ASSERT_TRUE(notes) << notes.error().value_or("running");
  EXPECT_EQ(*notes, (Strings{"System\\d3d9.dll: the file that was there before is back",
                             "System\\dinput8.dll removed", "System\\dsound.dll: the file that was there before is back",
                             "System\\dsoal-aldrv.dll removed", "settings removed"}));
  EXPECT_EQ(snapshot(root_), before);
  EXPECT_FALSE(std::filesystem::exists(user_dir_));
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / "brisca-spindle_setup_result.txt"));
}

// The game's store uninstalled it: its program, container and Data went, the spindle's files,
// the backup of the player's own d3d9.dll and the tool folder stayed. Where the manifest was
// written in this very folder, the status reports it and the removal takes the spindle out, puts
// the player's file back and says that the game is not there; the same folder copied elsewhere
// proves nothing and is left as it is, with words that name reinstalling the game and the file
// waiting in the backup folder. No install goes into either.
TEST_F(Uninstall, AGameItsStoreUninstalledIsCleanedOnlyWhereItsManifestWasWritten) {
  namespace fs = std::filesystem;
  put("System\\d3d9.dll", "the player's own d3d9");
  auto expected = snapshot(root_);
  install();
  put("System\\BriscaSpindle\\BriscaSpindle.ini", "settings");
  testkit::write_text(user_dir_ / "launcher.ini", "[launcher]\r\ngame=" + game() + "\r\n");
  const auto store_uninstall = [](const fs::path& root) {
    fs::remove(root / "System" / "splintercell3.exe");
    fs::remove(root / "System" / "dynamic-pc.umd");
    fs::remove_all(root / "Data");
  };
  const fs::path copied = temp_.path() / "copied";
  fs::copy(root_, copied, fs::copy_options::recursive);
  store_uninstall(root_);
  store_uninstall(copied);
  std::erase_if(expected, [](const auto& entry) {
    return entry.first == "System\\splintercell3.exe" || entry.first == "System\\dynamic-pc.umd" ||
           entry.first.starts_with("Data");
  });

  const auto status = gather_install_status(root_, status_services());
  ASSERT_TRUE(status) << status.error();
  EXPECT_TRUE(status->game_uninstalled);
  EXPECT_EQ(status->installed_version, std::optional<std::string>("2.01"));
  EXPECT_TRUE(spindel_test::says(status->notes, "The game was uninstalled from " + path_to_utf8(root_)))
      << spindel_test::lines_of(status->notes);
  const auto install_refused = install_spindle_files(game(), files_);
  ASSERT_FALSE(install_refused);
  EXPECT_NE(install_refused.error().value_or("").find("Nothing but --uninstall works here"), std::string::npos)
      << install_refused.error().value_or("the game is running");

  const auto copied_before = snapshot(copied);
  EXPECT_FALSE(gather_install_status(copied, status_services()));
  const auto refused = uninstall_from_game(path_to_utf8(copied), options(false));
  ASSERT_FALSE(refused);
  const std::string message = refused.error().value_or("the game is running");
  for (const std::string& words :
       {std::string("the manifest was not written in this folder"), std::string("Reinstall the game"),
        fmt::format("wait in {}: d3d9.dll", path_to_utf8(copied / "System" / "BriscaSpindle" / "backup"))}) {
    EXPECT_NE(message.find(words), std::string::npos) << words << "\n" << message;
  }
  EXPECT_EQ(snapshot_diff(copied_before, snapshot(copied)), "");

  const auto notes = remove(options(false));
  ASSERT_TRUE(notes) << notes.error().value_or("the game is running");
  EXPECT_EQ(*notes,
            (Strings{"System\\d3d9.dll: the file that was there before is back",
                     "System\\dinput8.dll removed", "System\\dsound.dll removed", "System\\dsoal-aldrv.dll removed",
                     "settings removed",
                     game_uninstalled_sentence(root_)}));
  EXPECT_EQ(snapshot_diff(expected, snapshot(root_)), "");
  EXPECT_FALSE(fs::exists(user_dir_));
}

TEST_F(Uninstall, KeepSettingsKeepsTheSettingsAndTheirFolder) {
  ASSERT_TRUE(install_spindle_files(game(), files_));
  put("System\\BriscaSpindle\\BriscaSpindle.ini", "settings");
  put("System\\BriscaSpindle\\launcher.ini", "selection");
  testkit::write_text(user_dir_ / "launcher.ini", "per-user");
  const auto notes = remove(options(true));
  ASSERT_TRUE(notes);
  EXPECT_EQ(notes->back(), "settings kept");
  EXPECT_EQ(text("System\\BriscaSpindle\\BriscaSpindle.ini"), "settings");
  EXPECT_EQ(text("System\\BriscaSpindle\\launcher.ini"), "selection");
  EXPECT_FALSE(has("System\\BriscaSpindle\\install.ini"));
  EXPECT_FALSE(has("System\\d3d9.dll"));
  EXPECT_TRUE(std::filesystem::exists(user_dir_ / "launcher.ini"));
}

// The per-user launcher.ini stays while another copy of the game has the spindle, and a note of
// its own says so; one that is not there is never said to stay.
TEST_F(Uninstall, PerUserSettingsStayWhileAnotherCopyHasTheSpindle) {
  const std::string stays = "Your launcher.ini on this PC (" + path_to_utf8(user_dir_ / "launcher.ini") +
                            ") stays, since another copy of the game on this computer still has the spindle; it "
                            "holds the window's settings and the link to your Double Agent.";
  // Each removal takes the spindle out of this game, with the game's own settings.
  const auto installed = [&] {
    ASSERT_TRUE(install_spindle_files(game(), files_));
    put("System\\BriscaSpindle\\BriscaSpindle.ini", "settings");
  };
  testkit::write_text(user_dir_ / "launcher.ini", "per-user");
  installed();
  const auto kept = remove(options(false, true));
  ASSERT_TRUE(kept);
  EXPECT_EQ(std::vector(kept->end() - 2, kept->end()), (Strings{"settings removed", stays}));
  EXPECT_TRUE(std::filesystem::exists(user_dir_ / "launcher.ini"));

  std::filesystem::remove(user_dir_ / "launcher.ini");
  installed();
  const auto none = remove(options(false, true));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->back(), "settings removed");

  testkit::write_text(user_dir_ / "launcher.ini", "per-user");
  testkit::write_text(user_dir_ / "other.txt", "x");
  installed();
  const auto removed = remove(options(false, false));
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->back(), "settings removed");
  EXPECT_FALSE(std::filesystem::exists(user_dir_ / "launcher.ini"));
  EXPECT_TRUE(std::filesystem::exists(user_dir_ / "other.txt"));  // not empty: the folder stays
}

// A file another program changed stays. Where an original waits for it in the backup folder
// the removal is not finished: the manifest keeps exactly that entry (with the original's
// digest), the removal fails naming it and what to do, and a later removal finishes.
TEST_F(Uninstall, ChangedFilesStayWithTheirBackupsAndTheManifestKeepsThem) {
  put("System\\d3d9.dll", "the game's d3d9");
  ASSERT_TRUE(install_spindle_files(game(), files_));
  put("System\\d3d9.dll", "changed by another program");
  put("System\\dinput8.dll", std::string(kLoader));  // Enhanced SCCT's installer overwrote it
  const auto failed = remove(options(true));
  ASSERT_FALSE(failed);
  const std::string backup = path_to_utf8(at("System\\BriscaSpindle\\backup\\d3d9.dll"));
  EXPECT_EQ(failed.error(), "The spindle was not removed completely. " +
                                path_to_utf8(at("System\\BriscaSpindle\\install.ini")) +
                                " keeps what is left, so that a later --uninstall can finish: System\\d3d9.dll: another "
                                "program put its own file there since the install. The game's original of "
                                "System\\d3d9.dll waits in " +
                                backup + ", the only copy of it. To get the original back, move " +
                                path_to_utf8(at("System\\d3d9.dll")) +
                                " out of the game folder (keep it if that program needs it); to keep that program's "
                                "file in the game, move " +
                                backup + " out of " + path_to_utf8(at("System\\BriscaSpindle\\backup")) +
                                " and keep it instead; then run --uninstall again.");
  // What was done before the stop comes with it.
  EXPECT_EQ(failed.error().notes,
            (Strings{
                     "System\\d3d9.dll: changed by another program since the install, left in place",
                     "System\\d3d9.dll: the file it once replaced stays in " + backup,
                     "System\\dinput8.dll: changed by another program since the install, left in place",
                     "System\\dsound.dll removed", "System\\dsoal-aldrv.dll removed"}));
  EXPECT_EQ(text("System\\d3d9.dll"), "changed by another program");
  EXPECT_EQ(text("System\\BriscaSpindle\\backup\\d3d9.dll"), "the game's d3d9");
  EXPECT_EQ(text("System\\dinput8.dll"), std::string(kLoader));
  EXPECT_FALSE(has("System\\dsound.dll"));
  const auto kept = load_install_manifest(root_);
  ASSERT_TRUE(kept && *kept);
  ASSERT_EQ((*kept)->files.size(), 1u);
  EXPECT_EQ((*kept)->files[0].path, "System\\d3d9.dll");
  EXPECT_EQ((*kept)->originals,
            (std::vector<OriginalDigest>{{"System\\d3d9.dll", digest_of_original("System\\d3d9.dll", "the game's d3d9")}}));

  // The user puts the original back by hand: the next removal finds it in place and finishes.
  std::filesystem::rename(at("System\\BriscaSpindle\\backup\\d3d9.dll"), at("System\\d3d9.dll"));
  const auto notes = remove(options(true));
  ASSERT_TRUE(notes) << notes.error().value_or("running");
  EXPECT_EQ(*notes, (Strings{"System\\d3d9.dll: the file that was there before is back"}));
  EXPECT_FALSE(has("System\\BriscaSpindle\\install.ini"));
  EXPECT_EQ(text("System\\d3d9.dll"), "the game's d3d9");
}

TEST_F(Uninstall, ContentFilesAndEntriesThatLeaveTheGameFolder) {
  put("System\\BriscaSpindle\\content\\a.usx", "a");
  put("System\\BriscaSpindle\\content\\sub\\c.utx", "c");
  put("System\\BriscaSpindle\\content.bs-new\\half.usx", "staging");
  testkit::write_text(temp_.path() / "outside.dll", "not ours");
  InstallManifest manifest{"2.01",
                           {{"..\\outside.dll", FileOrigin::created, ""},
                            {"System\\gone.dll", FileOrigin::created, ""},
                            {"System\\missing.dll", FileOrigin::replaced, ""}},
                           {"System\\BriscaSpindle"},
                           {"System\\BriscaSpindle\\content\\a.usx", "System\\BriscaSpindle\\content\\b.usx",
                            "System\\BriscaSpindle\\content\\sub\\c.utx"},
                           {"System\\BriscaSpindle\\content", "System\\BriscaSpindle\\content\\sub"},
                           {}};
  write_manifest(manifest);
  const auto notes = remove(options(false));
  ASSERT_TRUE(notes);
  // Two files were there to remove; the third was gone already.
  EXPECT_EQ(*notes, (Strings{"2 content file(s) removed", "..\\outside.dll: not a path inside the game folder, left alone",
                             "System\\missing.dll: neither it nor its backup is there, nothing to put back"}));
  EXPECT_EQ(testkit::read_text(temp_.path() / "outside.dll"), "not ours");
  EXPECT_FALSE(has("System\\BriscaSpindle"));
}

// A content file that another program reads with delete sharing is only marked for deletion
// and stays, with its folder, until that program closes it. Among many files the removal names
// exactly those still there, in the manifest's order, and keeps the manifest; the next removal,
// once the program has let go, finishes.
TEST_F(Uninstall, ContentFilesOnlyMarkedForDeletionAreNamedAndTheNextRemovalFinishes) {
  const auto before = snapshot(root_);
  ASSERT_TRUE(install_spindle_files(game(), files_));
  InstallManifest manifest = *read_install_manifest(root_);
  const std::string content = "System\\BriscaSpindle\\content";
  manifest.content_dirs = {content, content + "\\Data", content + "\\Data\\Maps", content + "\\Data\\Sam"};
  for (int i = 0; i < 40; ++i) {
    manifest.content.push_back(fmt::format("{}\\Data\\Maps\\m{:02}.bin", content, i));
    if (i == 20) manifest.content.push_back(content + "\\Data\\Sam\\s.ukx");
  }
  for (const std::string& rel : manifest.content) put(rel, "content");
  write_manifest(manifest);

  FaultyFileOps held;
  held.only_mark_removals(FaultyFileOps::named("m07.bin"));
  held.only_mark_removals(FaultyFileOps::named("s.ukx"));
  const auto removal = remove(options(false), held);
  ASSERT_FALSE(removal);
  const auto in_use = [this](std::string_view rel) {
    return path_to_utf8(at(rel)) + " could not be removed: the file is in use by another program; close that program. ";
  };
  EXPECT_EQ(removal.error(), "The spindle was not removed completely. " +
                                 path_to_utf8(at("System\\BriscaSpindle\\install.ini")) +
                                 " keeps what is left, so that a later --uninstall can finish: " +
                                 in_use(content + "\\Data\\Maps\\m07.bin") + in_use(content + "\\Data\\Sam\\s.ukx") +
                                 "Then run --uninstall again. Your settings stay until the uninstall has finished.");
  ASSERT_FALSE(removal.error().notes.empty());
  EXPECT_EQ(removal.error().notes.front(), "41 content file(s) removed");
  for (const std::string& rel : manifest.content) {
    EXPECT_EQ(has(rel), rel.ends_with("m07.bin") || rel.ends_with("s.ukx")) << rel;
  }
  EXPECT_TRUE(has("System\\BriscaSpindle\\install.ini"));

  const auto again = remove(options(false));
  ASSERT_TRUE(again) << again.error().value_or("running");
  EXPECT_EQ(again->front(), "2 content file(s) removed");
  EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
}

TEST_F(Uninstall, AFailedRemovalStopsAndKeepsTheManifest) {
  ASSERT_TRUE(install_spindle_files(game(), files_));
  FaultyFileOps ops;
  ops.fail(FaultyFileOps::Op::remove, FaultyFileOps::named("dinput8.dll"), access_denied_error());
  const auto notes = remove(options(false), ops);
  ASSERT_FALSE(notes);
  EXPECT_EQ(notes.error(), "The file could not be removed: " + path_to_utf8(at("System\\dinput8.dll")) +
                               ": access denied. Close programs that use the game folder and check its permissions.");
  EXPECT_TRUE(has("System\\BriscaSpindle\\install.ini"));
  // A second run finishes the work; the file already removed gives no note.
  const auto again = remove(options(false));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, (Strings{"System\\dinput8.dll removed", "System\\dsound.dll removed",
                             "System\\dsoal-aldrv.dll removed"}));

  // A file another program holds open: the message names the step that ends it.
  ASSERT_TRUE(install_spindle_files(game(), files_));
  FaultyFileOps held;
  held.fail(FaultyFileOps::Op::remove, FaultyFileOps::named("dinput8.dll"), in_use_error());
  const auto stopped = remove(options(false), held);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "The file could not be removed: " + path_to_utf8(at("System\\dinput8.dll")) +
                                 ": the file is in use by another program. Close that program, then run --uninstall "
                                 "again.");
  ASSERT_TRUE(remove(options(false)));
}

// A removal that cannot delete something of the tool's (held open by another program, access
// denied) or must leave an entry stops short and says so: the reply is a failure naming what is
// left and what to do, with the notes of what was done. The settings (the game's and the
// per-user launcher settings with the Double Agent link) go only when everything else has gone;
// the manifest stays, and so the status says installed, until nothing of the spindle's is left.
// A read-only file of the tool's is deleted all the same. Each row ends, after the next removal
// with nothing in the way, with the game as before the install.
TEST_F(Uninstall, ARemovalThatStopsShortSaysSoAndKeepsTheSettings) {
  using Op = FaultyFileOps::Op;
  const auto path = [this](std::string_view rel) { return path_to_utf8(at(rel)); };
  const std::string manifest = "System\\BriscaSpindle\\install.ini";
  const std::string kept_head = "The spindle was not removed completely. " + path(manifest) +
                                " keeps what is left, so that a later --uninstall can finish: ";
  const std::string removed_head =
      "The spindle was removed, but not all of the tool's files and folders could be deleted: ";
  const std::string again = " Then run --uninstall again.";
  const std::string wait = " Your settings stay until the uninstall has finished.";
  const Strings done = {"System\\d3d9.dll: the file that was there before is back",
                        "System\\dinput8.dll removed", "System\\dsound.dll: the file that was there before is back",
                        "System\\dsoal-aldrv.dll removed"};
  Strings done_and_settings = done;
  done_and_settings.emplace_back("settings removed");
  const Strings settings = {"System\\BriscaSpindle\\BriscaSpindle.ini", "System\\BriscaSpindle\\launcher.ini",
                            "System\\BriscaSpindle\\alsoft.ini"};
  const std::filesystem::path user_settings = user_dir_ / "launcher.ini";
  const std::filesystem::path setup_result = temp_.path() / "brisca-spindle_setup_result.txt";
  const auto read_only = [this](std::string_view rel) {
    return [this, rel = std::string(rel)](FaultyFileOps&) { ASSERT_FALSE(platform::set_read_only(at(rel), true)); };
  };

  const struct {
    const char* name;
    std::function<void(FaultyFileOps&)> arm;
    std::string error;  // empty: the removal succeeds
    Strings notes;
    bool manifest_stays;
    bool settings_stay;       // the game's settings files
    bool user_settings_stay;  // the per-user launcher.ini and the setup result
    Strings also_left = {};   // files left beside those
  } rows[] = {
      {"the manifest held open, read-only",
       [&](FaultyFileOps& ops) {
         read_only(manifest)(ops);
         ops.fail(Op::remove, FaultyFileOps::named("install.ini"), in_use_error());
       },
       kept_head + path(manifest) + " could not be removed: the file is in use by another program; close that program." +
           again,
       done_and_settings, true, false, false},
      {"the manifest access denied",
       [](FaultyFileOps& ops) { ops.fail(Op::remove, FaultyFileOps::named("install.ini"), access_denied_error()); },
       kept_head + path(manifest) +
           " could not be removed: access denied; close any program that uses it and check its permissions." + again,
       done_and_settings, true, false, false},
      {"the backup folder held open",
       [](FaultyFileOps& ops) {
         ops.fail(Op::remove_folder, FaultyFileOps::in_folder("BriscaSpindle", "backup"), in_use_error());
       },
       kept_head + path("System\\BriscaSpindle\\backup") +
           " could not be removed: another program holds it open (an Explorer window or a command prompt open in it "
           "counts); close that program." +
           again + wait,
       done, true, true, true},
      {"a log held open",
       [](FaultyFileOps& ops) { ops.fail(Op::remove, FaultyFileOps::named("core.log"), in_use_error()); },
       kept_head + path("System\\BriscaSpindle\\core.log") +
           " could not be removed: the file is in use by another program; close that program." + again + wait,
       done, true, true, true, {"System\\BriscaSpindle\\core.log"}},
      // The game's settings go first: the per-user file (with the Double Agent link) waits for them.
      {"the settings file held open",
       [](FaultyFileOps& ops) { ops.fail(Op::remove, FaultyFileOps::named("BriscaSpindle.ini"), in_use_error()); },
       kept_head + path("System\\BriscaSpindle\\BriscaSpindle.ini") +
           " could not be removed: the file is in use by another program; close that program." + again,
       done, true, false, true, {"System\\BriscaSpindle\\BriscaSpindle.ini"}},
      {"the tool folder held open",
       [](FaultyFileOps& ops) {
         ops.fail(Op::remove_folder, FaultyFileOps::in_folder("System", "BriscaSpindle"), in_use_error());
       },
       removed_head + path("System\\BriscaSpindle") +
           " could not be removed: another program holds it open (an Explorer window or a command prompt open in it "
           "counts); close that program." +
           again,
       done_and_settings, false, false, false},
      {"the per-user settings held open",
       [](FaultyFileOps& ops) {
         ops.fail(Op::remove, FaultyFileOps::in_folder("user", "launcher.ini"), in_use_error());
       },
       kept_head + path_to_utf8(user_settings) +
           " could not be removed: the file is in use by another program; close that program." + again,
       done, true, false, true},
      {"the manifest and the settings read-only", [&](FaultyFileOps& ops) {
         for (const std::string& rel : settings) read_only(rel)(ops);
         read_only(manifest)(ops);
         ASSERT_FALSE(platform::set_read_only(user_settings, true));
       },
       "", done_and_settings, false, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh game at the same place, which the messages above name.
    std::filesystem::remove_all(root_);
    testkit::make_game_folder(root_);
    put("System\\d3d9.dll", "the game's d3d9");
    put("System\\dsound.dll", "the game's dsound");
    const auto before = snapshot(root_);
    ASSERT_TRUE(install_spindle_files(game(), files_));
    for (const std::string& rel : settings) put(rel, "settings");
    put("System\\BriscaSpindle\\core.log", "log");
    testkit::write_text(user_settings, "[launcher]\r\ndouble-agent-exe=C:\\SCDA\\System\\SplinterCell4.exe\r\n");
    testkit::write_text(setup_result, "1\r\nx\r\n");
    FaultyFileOps ops;
    row.arm(ops);
    if (HasFatalFailure()) return;

    const auto removal = remove(options(false), ops);
    if (row.error.empty()) {
      ASSERT_TRUE(removal) << removal.error().value_or("running");
      EXPECT_EQ(*removal, row.notes);
    } else {
      ASSERT_FALSE(removal);
      EXPECT_EQ(removal.error(), row.error);
      EXPECT_EQ(removal.error().notes, row.notes);
    }
    // The reply matches what is left.
    EXPECT_EQ(has(manifest), row.manifest_stays);
    const auto status = gather_install_status(root_, default_status_services());
    ASSERT_TRUE(status);
    EXPECT_EQ(status->installed_version.has_value(), row.manifest_stays);
    for (const std::string& rel : settings) {
      const bool stays = row.settings_stay || std::ranges::find(row.also_left, rel) != row.also_left.end();
      EXPECT_EQ(has(rel), stays) << rel;
    }
    EXPECT_EQ(std::filesystem::exists(user_settings), row.user_settings_stay);
    EXPECT_EQ(std::filesystem::exists(setup_result), row.user_settings_stay);
    EXPECT_EQ(has("System\\BriscaSpindle\\core.log"),
              std::ranges::find(row.also_left, "System\\BriscaSpindle\\core.log") != row.also_left.end());
    // A flag the removal took off a file it could not delete is back on.
    if (row.manifest_stays && std::string_view(row.name).ends_with("read-only")) {
      EXPECT_TRUE(platform::is_read_only(at(manifest)));
    }
    // The spindle's own files are gone and the originals back in every row.
    EXPECT_EQ(text("System\\d3d9.dll"), "the game's d3d9");
    EXPECT_FALSE(has("System\\dinput8.dll"));

    // With nothing in the way the next removal finishes, and says that the settings went where
    // any were left.
    const bool settings_left = std::filesystem::exists(user_settings) ||
                               std::ranges::any_of(settings, [&](const std::string& rel) { return has(rel); });
    const auto again_removal = remove(options(false));
    ASSERT_TRUE(again_removal) << again_removal.error().value_or("running");
    EXPECT_EQ(std::ranges::count(*again_removal, "settings removed"), settings_left ? 1 : 0);
    EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
    EXPECT_FALSE(std::filesystem::exists(user_dir_));
    EXPECT_FALSE(std::filesystem::exists(setup_result));
  }
}

// The setup result is the user's, of whichever run wrote it last: one that another run of the
// program holds open at this moment is that run's and does not stop this game's removal.
TEST_F(Uninstall, ASetupResultAnotherRunHoldsStays) {
  ASSERT_TRUE(install_spindle_files(game(), files_));
  put("System\\BriscaSpindle\\BriscaSpindle.ini", "settings");
  const std::filesystem::path setup_result = temp_.path() / "brisca-spindle_setup_result.txt";
  testkit::write_text(setup_result, "1\r\nx\r\n");
  FaultyFileOps ops;
  ops.fail(FaultyFileOps::Op::remove, FaultyFileOps::named("brisca-spindle_setup_result.txt"), in_use_error());
  const auto removal = remove(options(false), ops);
  ASSERT_TRUE(removal) << removal.error().value_or("running");
  EXPECT_EQ(removal->back(), "settings removed");
  EXPECT_TRUE(std::filesystem::exists(setup_result));
}

// An entry the removal must leave (a DLL another program changed, its original in the backup
// folder) keeps every settings file, the per-user one with the Double Agent link included, and
// the failure carries the notes of what was done. Once the user has put the original back, the
// next removal finishes and removes the settings.
TEST_F(Uninstall, AnEntryLeftKeepsEverySettingsFile) {
  put("System\\d3d9.dll", "the game's d3d9");
  const auto before = snapshot(root_);
  ASSERT_TRUE(install_spindle_files(game(), files_));
  put("System\\BriscaSpindle\\BriscaSpindle.ini", "settings");
  put("System\\BriscaSpindle\\launcher.ini", "selection");
  testkit::write_text(user_dir_ / "launcher.ini",
                      "[launcher]\r\ndouble-agent-exe=C:\\SCDA\\System\\SplinterCell4.exe\r\n");
  put("System\\d3d9.dll", "changed by another program");

  const auto failed = remove(options(false));
  ASSERT_FALSE(failed);
  const std::string backup = path_to_utf8(at("System\\BriscaSpindle\\backup\\d3d9.dll"));
  EXPECT_TRUE(
      failed.error()->ends_with("then run --uninstall again. Your settings stay until the uninstall has finished."))
      << *failed.error();
  EXPECT_EQ(failed.error().notes,
            (Strings{
                     "System\\d3d9.dll: changed by another program since the install, left in place",
                     "System\\d3d9.dll: the file it once replaced stays in " + backup, "System\\dinput8.dll removed",
                     "System\\dsound.dll removed", "System\\dsoal-aldrv.dll removed"}));
  EXPECT_EQ(text("System\\BriscaSpindle\\BriscaSpindle.ini"), "settings");
  EXPECT_EQ(text("System\\BriscaSpindle\\launcher.ini"), "selection");
  EXPECT_TRUE(std::filesystem::exists(user_dir_ / "launcher.ini"));
  EXPECT_TRUE(has("System\\BriscaSpindle\\install.ini"));

  // As the message says: the backup copied over the game's file.
  put("System\\d3d9.dll", text("System\\BriscaSpindle\\backup\\d3d9.dll"));
  const auto notes = remove(options(false));
  ASSERT_TRUE(notes) << notes.error().value_or("running");
  EXPECT_EQ(*notes, (Strings{"System\\d3d9.dll: the file that was there before is back",
                             "settings removed"}));
  EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
  EXPECT_FALSE(std::filesystem::exists(user_dir_));
}

// Manifests as a hostile or careless hand leaves them. Each row adds lines to a manifest; the
// uninstall answers with the row's note and succeeds, the verification fails with it, and
// neither the game's own files nor a folder beside the game change.
TEST_F(Uninstall, HostileManifestsNeverReachOutsideNorDeleteGameFiles) {
  const std::filesystem::path beside = temp_.path() / "beside";
  testkit::write_text(beside / "outside.dll", "not the game's");
  std::string deep = "System";
  for (int i = 0; i < 40'000; ++i) deep += "\\a";
  deep += "\\x.dll";
  const std::string d3d9_digest = digest_of_original("System\\d3d9.dll", "the game's d3d9");
  const struct {
    const char* name;
    std::string files;    // lines of [files]
    std::string content;  // lines of [content]
    std::string note;
    std::string verify_line = {};  // empty: the note, which names the entry
  } rows[] = {
      {"a drive inside the path", "System\\C:\\beside\\outside.dll=created,\r\n", "",
       "System\\C:\\beside\\outside.dll: not a path inside the game folder, left alone"},
      {"drive-relative parents", "System\\C:..\\C:..\\beside\\outside.dll=created,\r\n", "",
       "System\\C:..\\C:..\\beside\\outside.dll: not a path inside the game folder, left alone"},
      {"parents", "System\\..\\..\\beside\\outside.dll=replaced,\r\n", "",
       "System\\..\\..\\beside\\outside.dll: not a path inside the game folder, left alone"},
      {"a stream name", "System\\d3d9.dll:x=created,\r\n", "",
       "System\\d3d9.dll:x: not a path inside the game folder, left alone"},
      {"40,000 levels", deep + "=created,\r\n", "", deep + ": longer than Windows allows for a path, left alone"},
      {"content outside the game", "", "1=..\\beside\\outside.dll\r\n",
       "..\\beside\\outside.dll: not a path inside the game folder, left alone"},
      {"content outside the content folder", "", "1=System\\d3d9.dll\r\n",
       "System\\d3d9.dll: not a content file of this tool, left alone"},
      {"content naming a folder", "", "1=System\\BriscaSpindle\\content\\Data\r\n",
       "System\\BriscaSpindle\\content\\Data: a folder, not a content file, left alone",
       "System\\BriscaSpindle\\content\\Data: MISSING"},
      {"a file entry naming a folder", "Data=created,\r\n", "", "Data: a folder, not a file of the spindle, left alone",
       "Data: MISSING"},
      {"a path listed twice", "System\\d3d9.dll=created,\r\nsystem\\D3D9.dll=created,\r\n", "",
       "System\\d3d9.dll: listed more than once in the install manifest, left alone",
       "System\\d3d9.dll: listed more than once in the install manifest, left alone"},
      {"a kind the format does not define", "System\\d3d9.dll=moved," + d3d9_digest + "\r\n", "",
       "System\\d3d9.dll: its kind in the install manifest is neither created nor replaced, left alone",
       "System\\d3d9.dll: its kind in the install manifest is neither created nor replaced, left alone"},
      {"created without a digest", "System\\d3d9.dll=created,\r\n", "",
       "System\\d3d9.dll: the install manifest holds no digest for it and it is not one of the spindle's files, "
       "left in place",
       "System\\d3d9.dll: CHANGED"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    testkit::TempDir fresh;
    root_ = testkit::make_game_folder(fresh.path() / "game");
    put("System\\d3d9.dll", "the game's d3d9");
    // A file in the tool's content folder that no record of the tool's names with its bytes is the
    // user's, at a path a build writes or not: it stays as well.
    put("System\\BriscaSpindle\\content\\Data\\Textures\\ESam_TEX.utx", "built before");
    const auto game_before = snapshot(root_);
    const auto beside_before = snapshot(beside);
    put("System\\BriscaSpindle\\install.ini", "[install]\r\nversion=2.01\r\n[files]\r\n" + row.files +
                                                  "[content]\r\n" + row.content);

    const auto verified = verify_installation(root_, default_status_services());
    ASSERT_TRUE(verified);
    EXPECT_FALSE(verified->ok);
    // The refusal names the entry: the verification's line is the note, once.
    const std::string line = row.verify_line.empty() ? row.note : row.verify_line;
    EXPECT_NE(std::ranges::find(verified->lines, line), verified->lines.end()) << line;

    const auto notes = remove(options(false));
    ASSERT_TRUE(notes) << notes.error().value_or("running");
    EXPECT_NE(std::ranges::find(*notes, row.note), notes->end());
    EXPECT_EQ(snapshot(root_), game_before);
    EXPECT_EQ(snapshot(beside), beside_before);
  }
}

// A manifest that cannot be read or is none is never taken for an empty one: the verification
// and the uninstall fail with a clear message, and nothing is deleted.
TEST_F(Uninstall, AManifestThatCannotBeReadStopsBeforeAnythingIsDeleted) {
  // The same place in every fresh game of the rows below.
  testkit::TempDir fresh;
  root_ = fresh.path() / "game";
  const std::string path = path_to_utf8(at("System\\BriscaSpindle\\install.ini"));
  const std::string advice =
      " Nothing was changed: the originals it lists stay in " + path_to_utf8(at("System\\BriscaSpindle\\backup")) +
      ". Save it again as UTF-8 text with CR LF line ends, or move it away and run --install, which takes stock of "
      "the spindle's files and backups again; --status shows what is in the game.";
  const struct {
    const char* name;
    std::string text;
    std::function<void(FaultyFileOps&)> arm;
    std::string error;
  } rows[] = {
      {"empty", "", {}, "The install manifest could not be read: " + path + ": it is empty." + advice},
      {"binary", std::string("MZ\x90\0\x03\0\0\0[install]\r\n", 19), {},
       "The install manifest could not be read: " + path + ": it is not a text file." + advice},
      {"UTF-16 big-endian", std::string("\xFE\xFF\0[\0i\0n\0s\0t\0a\0l\0l\0]\0\r\0\n", 24), {},
       "The install manifest could not be read: " + path +
           ": it is UTF-16 big-endian text, which the tool does not read (it writes UTF-8)." + advice},
      {"lines ended by CR alone", "[install]\rversion=2.01\r[files]\rSystem\\d3d9.dll=created,\r", {},
       "The install manifest could not be read: " + path +
           ": its lines end in CR alone, which the tool does not read (it writes CR LF)." + advice},
      {"without sections", "tool=brisca-spindle\r\nversion=2.01\r\n", {},
       "The install manifest could not be read: " + path + ": it has no [install] section." + advice},
      {"locked by another program", "[install]\r\n[files]\r\nSystem\\d3d9.dll=created,\r\n",
       [](FaultyFileOps& f) { f.fail(FaultyFileOps::Op::read, FaultyFileOps::named("install.ini"), in_use_error()); },
       "The install manifest could not be read: " + path + ": the file is in use by another program." + advice},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove_all(root_);
    testkit::make_game_folder(root_);
    ASSERT_TRUE(install_spindle_files(game(), files_));
    put("System\\BriscaSpindle\\install.ini", row.text);
    put("System\\BriscaSpindle\\BriscaSpindle.ini", "settings");
    const auto before = snapshot(root_);
    FaultyFileOps ops;
    if (row.arm) row.arm(ops);
    const auto notes = remove(options(false), ops);
    ASSERT_FALSE(notes);
    EXPECT_EQ(notes.error(), row.error);
    EXPECT_EQ(snapshot(root_), before);
    if (!row.arm) {
      const auto verified = verify_installation(root_, default_status_services());
      ASSERT_FALSE(verified);
      EXPECT_EQ(verified.error(), row.error);
      EXPECT_FALSE(install_spindle_files(game(), files_)) << "an install does not take it for an empty one either";
      EXPECT_EQ(snapshot(root_), before);
    }
  }
}

}  // namespace
}  // namespace bs
