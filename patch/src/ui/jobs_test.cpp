#include "ui/jobs.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "auswahl/selection_file.h"
#include "auswahl/selection_pick_test.h"
#include "bsini/plugin_settings.h"
#include "spindel/game_lock.h"
#include "spindel/manifest.h"
#include "spindel/spindle_files.h"
#include "testkit/files.h"
#include "testkit/game_folder.h"
#include "testkit/temp_dir.h"
#include "testkit/links.h"
#include "text/utf8.h"

namespace bs::ui {
namespace {

namespace fs = std::filesystem;
using auswahl_test::pick;

// The operations of a job as fakes that log each call in order, with the answers a test sets.
// The settings and selection are really written (into the game or the helper's folder), so
// the helper's folder can be read when the helper is "run".
struct FakeJobWorld {
  testkit::TempDir temp{"jobs"};
  fs::path root = temp.path() / "Game";
  fs::path temp_folder = temp.path() / "tmp";
  std::vector<std::string> log;
  std::optional<std::string> probe_error;
  bool needs_helper = false;
  std::optional<GameLockRefusal> lock_error;
  // A real lock file for the job to hold, and whether it was free again when the helper ran.
  fs::path lock_file = temp.path() / "game.lock";
  std::optional<bool> lock_free_in_helper;
  std::optional<std::string> status_error;
  InstallStatus status;
  std::optional<BuildFailure> lanthorn_failure;
  bool lanthorn_kept = false;  // the undo leaves the traces on a container that is not the original
  std::optional<InstallFailure> install_failure;
  std::optional<std::string> save_error;
  std::optional<BuildFailure> build_failure;
  std::vector<std::string> installed_content;  // the content files of an earlier build, by the manifest
  std::optional<fs::path> build_da_folder;  // what the build was handed
  ReportLines build_notes = {"Paket gelesen", "4 loose content file(s) installed"};
  std::optional<UninstallFailure> uninstall_failure;
  std::vector<std::string> removal_notes = {"System\\d3d9.dll removed", "System\\dsound.dll removed",
                                            "0 content file(s) removed", "settings removed"};
  CommandReply helper_reply{R"({"ok":true,"notes":[]})", 0};
  std::vector<std::string> helper_args;
  // What the helper's settings folder held while the helper ran: file name to text.
  std::vector<std::pair<std::string, std::string>> helper_saw;

  FakeJobWorld() {
    fs::create_directories(root / "System");
    fs::create_directories(temp_folder);
  }

  JobServices services() {
    JobServices s;
    s.helper_needed = [this](const std::string& game, bool for_removal) -> std::expected<bool, std::string> {
      log.push_back(fmt::format("probe {} {}", game == path_to_utf8(root) ? "root" : game, for_removal));
      if (probe_error) return std::unexpected(*probe_error);
      return needs_helper;
    };
    s.lock_game = [this](const std::string&) -> std::expected<std::optional<platform::FileLock>, GameLockRefusal> {
      log.push_back("lock");
      if (lock_error) return std::unexpected(*lock_error);
      auto held = platform::FileLock::acquire(lock_file);
      if (!held) return std::unexpected(GameLockRefusal{"The test's lock file could not be taken."});
      return std::optional<platform::FileLock>(std::move(*held));
    };
    s.gather_install_status = [this](const fs::path&) -> std::expected<InstallStatus, std::string> {
      log.push_back("status");
      if (status_error) return std::unexpected(*status_error);
      return status;
    };
    s.remove_lanthorn_install = [this](const fs::path&,
                                       LanthornPurpose purpose) -> std::expected<LanthornRemoval, BuildFailure> {
      log.push_back(purpose == LanthornPurpose::install ? "lanthorn" : "lanthorn for removal");
      if (lanthorn_failure) return std::unexpected(*lanthorn_failure);
      if (lanthorn_kept) return LanthornRemoval("SCCT Lanthorn's files were left in place.", true);
      return LanthornRemoval("The older SCCT Lanthorn install was removed (paket.bak).");
    };
    s.install_spindle_files = [this](const std::string&) -> std::expected<InstallManifest, InstallFailure> {
      log.push_back("install");
      if (install_failure) return std::unexpected(*install_failure);
      InstallManifest manifest;
      manifest.version = "2.01";
      manifest.content = installed_content;
      return manifest;
    };
    s.save_plugin_settings = [this](const SettingValues& values, const fs::path& game) -> std::expected<void, std::string> {
      log.push_back(game == root ? "save settings" : "save settings elsewhere");
      if (save_error) return std::unexpected(*save_error);
      return save_plugin_settings(values, game);
    };
    s.save_selection = [this](const fs::path& game, const Selection& selection) -> std::expected<void, std::string> {
      log.push_back(game == root ? "save selection" : "save selection elsewhere");
      return save_selection(game, selection);
    };
    s.build_content = [this](const fs::path&, const Selection&,
                             const std::optional<fs::path>& da_folder) -> std::expected<ReportLines, BuildFailure> {
      log.push_back("build");
      build_da_folder = da_folder;
      if (build_failure) return std::unexpected(*build_failure);
      return build_notes;
    };
    s.uninstall_from_game = [this](const std::string&,
                                   bool keep) -> std::expected<std::vector<std::string>, UninstallFailure> {
      log.push_back(keep ? "uninstall keep" : "uninstall");
      if (uninstall_failure) return std::unexpected(*uninstall_failure);
      return removal_notes;
    };
    s.run_elevated_helper = [this](const std::vector<std::string>& args) {
      log.push_back("helper");
      helper_args = args;
      lock_free_in_helper = platform::FileLock::acquire(lock_file).has_value();
      const auto folder = std::find(args.begin(), args.end(), "--take-settings");
      if (folder != args.end() && std::next(folder) != args.end()) {
        for (const auto& entry : fs::directory_iterator(path_from_utf8(*std::next(folder)))) {
          helper_saw.emplace_back(entry.path().filename().string(), testkit::read_text(entry.path()));
        }
      }
      return helper_reply;
    };
    s.temp_folder = temp_folder;
    s.process_id = 4711;
    return s;
  }

  JobResult run(JobMode mode, const Selection& selection = {}, const SettingValues& settings = default_setting_values(),
                const std::optional<fs::path>& double_agent_exe = std::nullopt) {
    return run_job(JobRequest{root, selection, settings, double_agent_exe, selection, {}}, mode, services());
  }

  fs::path job_folder() const { return temp_folder / "brisca-spindle_job_4711"; }
};

using Log = std::vector<std::string>;

// The line after an install says where content went and that the game does not show it, but
// only when some content was put in place.
TEST(RunJob, InstallLineSaysTheContentIsNotLoadedOnlyWhenThereIsContent) {
  const std::string_view kNotLoaded = "this version of the spindle does not load it into the game yet";
  for (const auto& [note, said] : {std::pair<std::string, bool>{"4 loose content file(s) installed", true},
                                   std::pair<std::string, bool>{kNoContentNote, false}}) {
    FakeJobWorld world;
    world.build_notes = {note};
    const JobResult result = world.run(JobMode::install);
    ASSERT_TRUE(result) << note;
    EXPECT_EQ(result->find(kNotLoaded) != std::string::npos, said) << *result;
  }
}

TEST(RunJob, InstallInProcessRunsTheCommandLinesStepsInOrder) {
  FakeJobWorld world;
  world.status.legacy = {"paket.bak"};
  const Selection selection = pick({{"hud", "modernized"}});
  const JobResult result = world.run(JobMode::install, selection);
  // The outcome first, then what the older tool's undo came to.
  EXPECT_EQ(result, JobResult("Brisca Spindle v2.01 is in the game: spindle and settings written "
                              "(settings not applied yet), 4 loose content "
                              "file(s) installed. The content is in System\\BriscaSpindle\\content; this version of "
                              "the spindle does not load it into the game yet. The older SCCT Lanthorn install was "
                              "removed (paket.bak)."));
  EXPECT_EQ(world.log, (Log{"lock", "probe root false", "status", "lanthorn", "install", "save settings",
                            "save selection", "build"}));
  // The job's own choices are in the game for the build.
  EXPECT_EQ(load_selection(world.root), selection);
  EXPECT_EQ(world.build_da_folder, std::nullopt);

  // A linked Double Agent program's folder is where the build reads the user's files.
  const fs::path exe = world.temp.path() / "SCDA" / "System" / "SplinterCell4.exe";
  ASSERT_TRUE(world.run(JobMode::install, pick({{"knife", "double-agent"}}), default_setting_values(), exe));
  EXPECT_EQ(world.build_da_folder, exe.parent_path());
}

// A stored choice that cannot be built now is written back as it was, and the result says it
// was not built and why, after the outcome.
TEST(RunJob, InstallKeepsAStoredChoiceItCannotBuildAndSaysWhy) {
  FakeJobWorld world;
  const Selection stored = pick({{"knife", "double-agent"}, {"hud", "modernized"}});
  JobRequest request{world.root, pick({{"hud", "modernized"}}), default_setting_values(), std::nullopt, stored,
                     {"Not built: Knife (Double Agent) needs your Double Agent: link SplinterCell4.exe first."}};
  const JobResult result = run_job(request, JobMode::install, world.services());
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->starts_with("Brisca Spindle v2.01 is in the game: spindle and settings written "
                                  "(settings not applied yet), 4 loose"))
      << *result;
  EXPECT_TRUE(result->ends_with(" Not built: Knife (Double Agent) needs your Double Agent: link SplinterCell4.exe "
                                "first."))
      << *result;
  EXPECT_EQ(load_selection(world.root), stored);
}

// The plan found that this container builds no content while every chosen piece waits for the
// Double Agent: the job builds nothing and says only the container's verdict, first.
TEST(RunJob, InstallOnAContainerThatBuildsNoContentSaysThatAlone) {
  FakeJobWorld world;
  const Selection stored = pick({{"knife", "double-agent"}});
  JobRequest request{world.root, Selection{}, default_setting_values(), std::nullopt, stored, {}};
  request.no_content = "System\\dynamic-pc.umd is not the known original: verify the game files.";
  const JobResult result = run_job(request, JobMode::install, world.services());
  EXPECT_EQ(result, JobResult(std::unexpected(std::string(
                        "Brisca Spindle v2.01 is in the game: spindle and settings written (settings not applied yet), "
                        "but the content was not built. System\\dynamic-pc.umd is not the known original: verify the "
                        "game files."))));
  EXPECT_EQ(world.log, (Log{"lock", "probe root false", "status", "install", "save settings", "save selection"}));
  EXPECT_EQ(load_selection(world.root), stored);
}

// The older tool's traces kept on a container that is not the original: the spindle goes in,
// nothing is built, and the first sentence says both.
TEST(RunJob, InstallWithTheOlderToolsTracesKeptBuildsNothing) {
  FakeJobWorld world;
  world.status.legacy = {"paket.bak"};
  world.lanthorn_kept = true;
  const JobResult result = world.run(JobMode::install, pick({{"hud", "modernized"}}));
  EXPECT_EQ(result, JobResult("Brisca Spindle v2.01 is in the game: spindle and settings written "
                              "(settings not applied yet); no content was "
                              "built on this container. SCCT Lanthorn's files were left in place."));
  EXPECT_EQ(world.log, (Log{"lock", "probe root false", "status", "lanthorn", "install", "save settings",
                            "save selection"}));
}

TEST(RunJob, InstallInProcessFailuresEndTheJobWhereTheyHappen) {
  const std::string running(kGameRunningMessage);
  struct Case {
    const char* name;
    void (*arrange)(FakeJobWorld&);
    std::string error;
    Log log;
  };
  const Log start = {"lock", "probe root false", "status"};
  const auto with = [&](Log tail) {
    Log all = start;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  const std::string kSpindleIn =
      "Brisca Spindle v2.01 is in the game: spindle and settings written "
      "(settings not applied yet), but the content was not built. ";
  const Case cases[] = {
      {"probe", [](FakeJobWorld& w) { w.probe_error = "No game there."; }, "No game there.",
       {"lock", "probe root false"}},
      // Nothing is written, not even the probe's test file, while another run holds the lock.
      {"lock", [](FakeJobWorld& w) { w.lock_error = GameLockRefusal{"Another run is changing it."}; },
       "Another run is changing it.", {"lock"}},
      // A lock refused for want of access, where the probe finds the folder writable after all.
      {"lock, access denied",
       [](FakeJobWorld& w) { w.lock_error = GameLockRefusal{"The game folder could not be locked.", true}; },
       "The game folder could not be locked.", {"lock", "probe root false"}},
      {"status", [](FakeJobWorld& w) { w.status_error = "Not a game."; }, "Not a game.", start},
      {"running", [](FakeJobWorld& w) { w.status.running = true; }, running, start},
      {"older tool, running",
       [](FakeJobWorld& w) {
         w.status.legacy = {"paket.bak"};
         w.lanthorn_failure = BuildFailure{};
       },
       running, with({"lanthorn"})},
      {"spindle files", [](FakeJobWorld& w) { w.install_failure = InstallFailure("Disk full."); }, "Disk full.",
       with({"install"})},
      {"spindle files, running", [](FakeJobWorld& w) { w.install_failure = InstallFailure(); }, running,
       with({"install"})},
      {"settings", [](FakeJobWorld& w) { w.save_error = "Cannot write the settings."; }, "Cannot write the settings.",
       with({"install", "save settings"})},
      // The spindle is installed by then: the line says so before it says why the content is not.
      {"content build", [](FakeJobWorld& w) { w.build_failure = BuildFailure{"Not the original."}; },
       kSpindleIn + "Not the original.", with({"install", "save settings", "save selection", "build"})},
      {"content build, running", [](FakeJobWorld& w) { w.build_failure = BuildFailure{}; }, kSpindleIn + running,
       with({"install", "save settings", "save selection", "build"})},
      // The earlier build's content stays: said right after why, before what the older tool's
      // undo came to.
      {"content build, with earlier content and the older tool's undo",
       [](FakeJobWorld& w) {
         w.build_failure = BuildFailure{"Not the original."};
         w.installed_content = {"a.usx", "b.utx", "c.ukx", "d.utx"};
         testkit::write_text(manifest_path(w.root), "[install]\r\nversion=2.01\r\n");  // the earlier install's
         w.status.legacy = {"paket.bak"};
       },
       kSpindleIn +
           "Not the original. The content installed before stays as it was: 4 file(s) in "
           "System\\BriscaSpindle\\content, built for the earlier selection, not for the one chosen now. The older "
           "SCCT Lanthorn install was removed (paket.bak).",
       with({"lanthorn", "install", "save settings", "save selection", "build"})},
      // A step that failed on one of the user's Double Agent files is told in English.
      {"content build, a Double Agent file",
       [](FakeJobWorld& w) { w.build_failure = BuildFailure{"Common.lin unbrauchbar: Namenslaenge -61"}; },
       kSpindleIn +
           "Double Agent's Common.lin could not be used; it may be damaged or from another version: replace it with "
           "a good copy (verify Double Agent's files in your store, or copy it again from an installation that works) "
           "or link another Double Agent (detail: a name length of -61 is out of range).",
       with({"install", "save settings", "save selection", "build"})},
  };
  for (const Case& c : cases) {
    FakeJobWorld world;
    c.arrange(world);
    EXPECT_EQ(world.run(JobMode::install), JobResult(std::unexpected(c.error))) << c.name;
    EXPECT_EQ(world.log, c.log) << c.name;
  }
}

TEST(RunJob, InstallThroughTheHelperCarriesTheSettingsInAFolderOfItsOwn) {
  FakeJobWorld world;
  world.needs_helper = true;
  // The game's files keep their other lines; the job's values are written over them.
  testkit::write_text(plugin_settings_path(world.root), "; my comment\r\n[Display]\r\nWidth=1280\r\n");
  testkit::write_text(game_launcher_ini_path(world.root), "[other]\r\nkeep=1\r\n");
  // The helper's reply ends, as the command's does, with where the content went.
  world.helper_reply = {R"({"ok":true,"installiert":"2.01","notes":["Lanthorn removed.","3 loose content file(s) installed","HUD skin: note.","The content is in System\\BriscaSpindle\\content; this version of the spindle does not load it into the game yet."]})",
                        0};
  SettingValues settings = default_setting_values();
  settings[1] = 1600;  // Width
  const Selection selection = pick({{"hud", "modernized"}});

  const JobResult result = world.run(JobMode::install, selection, settings);
  EXPECT_EQ(result, JobResult("Brisca Spindle v2.01 is in the game: spindle and settings written "
                              "(settings not applied yet), 3 loose content "
                              "file(s) installed. The content is in System\\BriscaSpindle\\content; this version of "
                              "the spindle does not load it into the game yet. Lanthorn removed. HUD skin: note."));
  EXPECT_EQ(world.log, (Log{"lock", "probe root false", "status", "save settings elsewhere", "save selection elsewhere",
                            "helper"}));
  const fs::path carried = world.job_folder() / "System" / "BriscaSpindle";
  EXPECT_EQ(world.helper_args,
            (std::vector<std::string>{"--install", "--game", path_to_utf8(world.root), "--take-settings",
                                      path_to_utf8(carried)}));
  ASSERT_EQ(world.helper_saw.size(), 2u);
  for (const auto& [name, text] : world.helper_saw) {
    if (name == "BriscaSpindle.ini") {
      EXPECT_NE(text.find("; my comment"), std::string::npos) << text;
      EXPECT_NE(text.find("Width=1600"), std::string::npos) << text;
    } else {
      EXPECT_EQ(name, "launcher.ini");
      EXPECT_NE(text.find("keep=1"), std::string::npos) << text;
      EXPECT_NE(text.find("hud=modernized"), std::string::npos) << text;
    }
  }
  EXPECT_FALSE(fs::exists(world.job_folder())) << "removed after the helper ran";
  // The game's own files were only read.
  EXPECT_NE(testkit::read_text(plugin_settings_path(world.root)).find("Width=1280"), std::string::npos);
}

TEST(RunJob, HelperInstallAnswers) {
  struct Case {
    const char* json;
    int code;
    bool ok;
    const char* text;
  };
  const Case cases[] = {
      {R"({"ok":true,"installiert":"2.01","notes":[]})", 0, true,
       "Brisca Spindle v2.01 is in the game: spindle and settings written (settings not applied yet)."},
      // A failed content build fails the job as it does in the program, saying the spindle is in.
      {R"({"ok":true,"installiert":"2.01","notes":["Lanthorn removed.","Content not built: Not the original."]})",
       0, false,
       "Brisca Spindle v2.01 is in the game: spindle and settings written "
       "(settings not applied yet), but the content was not built. Not the "
       "original. Lanthorn removed."},
      {R"({"ok":false,"code":1,"error":"C:\\Game cannot be written."})", 1, false, "C:\\Game cannot be written."},
      {R"({"ok":false,"code":3,"error":"The game is still running. Close it and try again."})", 3, false,
       "The game is still running. Close it and try again."},
      {R"({"ok":false,"code":1})", 1, false, "The helper with administrator rights reported an error without a text."},
  };
  for (const Case& c : cases) {
    FakeJobWorld world;
    world.needs_helper = true;
    world.helper_reply = {c.json, c.code};
    const JobResult want = c.ok ? JobResult(c.text) : JobResult(std::unexpected(c.text));
    EXPECT_EQ(world.run(JobMode::install), want) << c.json;
    EXPECT_FALSE(fs::exists(world.job_folder())) << c.json;
  }
}

// The job looks at the game folder only under its lock, and lets the lock go for the helper run,
// which takes it itself. A lock refused for want of access is such a folder: the probe, which then
// cannot write either, decides.
TEST(RunJob, TheLockComesBeforeTheProbeAndIsLetGoForTheHelper) {
  for (const bool access_denied : {false, true}) {
    FakeJobWorld world;
    world.needs_helper = true;
    if (access_denied) world.lock_error = GameLockRefusal{"The game folder could not be locked.", true};
    ASSERT_TRUE(world.run(JobMode::install)) << access_denied;
    EXPECT_EQ(world.log.front(), "lock");
    EXPECT_EQ(world.log.back(), "helper");
    EXPECT_EQ(world.lock_free_in_helper, std::optional<bool>(true)) << access_denied;
  }
}

TEST(RunJob, HelperInstallRefusesARunningGameBeforeAnythingIsPrepared) {
  FakeJobWorld world;
  world.needs_helper = true;
  world.status.running = true;
  EXPECT_EQ(world.run(JobMode::install), JobResult(std::unexpected(std::string(kGameRunningMessage))));
  EXPECT_EQ(world.log, (Log{"lock", "probe root false", "status"}));
  EXPECT_FALSE(fs::exists(world.job_folder()));
}

TEST(RunJob, HelperInstallMakesTheSettingsFolderNew) {
  FakeJobWorld world;
  world.needs_helper = true;
  // A folder left by an earlier run, with a stale settings file and a stray file.
  testkit::write_text(world.job_folder() / "System" / "BriscaSpindle" / "BriscaSpindle.ini", "stale");
  testkit::write_text(world.job_folder() / "stray.txt", "old");
  EXPECT_TRUE(world.run(JobMode::install).has_value());
  // The helper saw only what this job wrote (the game has no files of its own, so the two saves).
  ASSERT_EQ(world.helper_saw.size(), 2u);
  for (const auto& [name, text] : world.helper_saw) EXPECT_EQ(text.find("stale"), std::string::npos) << name;
  EXPECT_FALSE(fs::exists(world.job_folder()));
}

TEST(RunJob, HelperInstallFollowsNoLinkWhereTheSettingsFolderGoes) {
  FakeJobWorld world;
  world.needs_helper = true;
  const fs::path outside = world.temp.path() / "outside";
  testkit::write_text(outside / "BriscaSpindle.ini", "not mine");
  if (!testkit::links_can_be_made(world.temp.path())) GTEST_SKIP() << "this system makes no links";

  // A link inside the old folder, where the settings go, to a folder outside; then the folder
  // itself a link. Each goes as a link and the job makes its own folder; under Wine, where a Unix
  // link cannot be removed without reaching its target, the job stops before the helper and
  // names the link.
  const fs::path links[] = {world.job_folder() / "System" / "BriscaSpindle", world.job_folder()};
  for (const fs::path& link : links) {
    SCOPED_TRACE(path_to_utf8(link));
    testkit::remove_links_below(world.job_folder());
    fs::remove_all(world.job_folder());
    fs::create_directories(link.parent_path());
    ASSERT_FALSE(testkit::make_link(outside, link, true));
    world.helper_saw.clear();
    const JobResult result = world.run(JobMode::install);
    if (testkit::running_under_wine()) {
      ASSERT_FALSE(result.has_value());
      EXPECT_NE(result.error().find(path_to_utf8(link)), std::string::npos) << result.error();
      EXPECT_TRUE(world.helper_saw.empty());
    } else {
      EXPECT_TRUE(result.has_value());
      EXPECT_EQ(world.helper_saw.size(), 2u);
    }
    EXPECT_EQ(testkit::read_text(outside / "BriscaSpindle.ini"), "not mine");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
  }
}

TEST(RunJob, HelperInstallWithoutASettingsFolderStopsBeforeTheHelper) {
  FakeJobWorld world;
  world.needs_helper = true;
  // A file where the temporary folder should be: no folder can be made in it.
  fs::remove_all(world.temp_folder);
  testkit::write_text(world.temp_folder, "a file");
  const JobResult result = world.run(JobMode::install);
  ASSERT_FALSE(result.has_value());
  const std::string prefix = "The settings could not be prepared in " +
                             path_to_utf8(world.job_folder() / "System" / "BriscaSpindle") + ": ";
  EXPECT_TRUE(result.error().starts_with(prefix)) << result.error();
  EXPECT_TRUE(result.error().ends_with(".")) << result.error();
  EXPECT_EQ(world.log, (Log{"lock", "probe root false", "status"}));
}

TEST(RunJob, RemovalInProcessSummarisesTheNotes) {
  struct Case {
    const char* name;
    JobMode mode;
    std::optional<std::string> installed;
    Log legacy;
    std::string uninstall_call;
    JobResult result;
  };
  const Case cases[] = {
      {"keep, with settings", JobMode::remove_keep_settings, "2.01", {}, "uninstall keep",
       "Uninstall: 2 spindle file(s) removed; 0 content file(s) removed; settings removed; your settings were kept."},
      // No settings were written (the spindle's files alone, as a plain --install leaves them):
      // nothing to say about kept settings, installed or not.
      {"keep, installed without settings", JobMode::remove_keep_settings, "2.01", {}, "uninstall keep",
       "Uninstall: 2 spindle file(s) removed; 0 content file(s) removed; settings removed."},
      {"keep, not installed", JobMode::remove_keep_settings, std::nullopt, {}, "uninstall keep",
       "Uninstall: 2 spindle file(s) removed; 0 content file(s) removed; settings removed."},
      // The removal's own outcome first, then what the older tool's undo came to.
      {"everything, with the older tool", JobMode::remove_everything, "2.01", {"paket.bak"}, "uninstall",
       "Uninstall: 2 spindle file(s) removed; 0 content file(s) removed; settings removed. The older SCCT Lanthorn "
       "install was removed (paket.bak)."},
      // The removal's note that the per-user launcher.ini stayed for another copy of the game
      // with the spindle follows the summary as a sentence of its own.
      {"everything, another copy with the spindle", JobMode::remove_everything, "2.01", {}, "uninstall",
       "Uninstall: 2 spindle file(s) removed; 0 content file(s) removed; settings removed. Your launcher.ini on this "
       "PC (C:\\Users\\u\\launcher.ini) stays, since another copy of the game on this computer still has the "
       "spindle; it holds the window's settings and the link to your Double Agent."},
  };
  for (const Case& c : cases) {
    FakeJobWorld world;
    world.status.installed_version = c.installed;
    world.status.legacy = c.legacy;
    if (std::string_view(c.name).find("with settings") != std::string_view::npos) {
      testkit::write_text(plugin_settings_path(world.root), "[Display]\r\n");
    }
    if (std::string_view(c.name).find("another copy") != std::string_view::npos) {
      world.removal_notes.push_back(
          "Your launcher.ini on this PC (C:\\Users\\u\\launcher.ini) stays, since another copy of the game on this "
          "computer still has the spindle; it holds the window's settings and the link to your Double Agent.");
    }
    EXPECT_EQ(world.run(c.mode), c.result) << c.name;
    Log log = {"lock", "probe root true", "status"};
    if (!c.legacy.empty()) log.emplace_back("lanthorn for removal");
    log.push_back(c.uninstall_call);
    EXPECT_EQ(world.log, log) << c.name;
  }

  FakeJobWorld world;
  world.uninstall_failure = UninstallFailure();
  EXPECT_EQ(world.run(JobMode::remove_everything), JobResult(std::unexpected(std::string(kGameRunningMessage))));
}

// A removal that stops short shows its message and then what it had done, counted as the
// summary counts it; the older tool's removal before it stays told, too.
TEST(RunJob, ARemovalThatStopsShortShowsWhatItDid) {
  const struct {
    const char* name;
    Log legacy;
    UninstallFailure failure;
    std::string error;
  } cases[] = {
      {"stopped short", {},
       UninstallFailure("Install.ini stays.",
                        {"0 content file(s) removed", "System\\dinput8.dll removed",
                         "System\\d3d9.dll: changed by another program since the install, left in place"}),
       "Install.ini stays. Done so far: 1 spindle file(s) removed; 0 content file(s) removed; System\\d3d9.dll: "
       "changed by another program since the install, left in place."},
      {"stopped before doing anything", {}, UninstallFailure("Damaged manifest."), "Damaged manifest."},
      {"after the older tool", {"paket.bak"}, UninstallFailure("Install.ini stays.", {"0 content file(s) removed"}),
       "Install.ini stays. Done so far: 0 content file(s) removed. The older SCCT Lanthorn install was removed "
       "(paket.bak)."},
  };
  for (const auto& c : cases) {
    FakeJobWorld world;
    world.status.legacy = c.legacy;
    world.uninstall_failure = c.failure;
    EXPECT_EQ(world.run(JobMode::remove_everything), JobResult(std::unexpected(c.error))) << c.name;
  }
}

TEST(RunJob, RemovalThroughTheHelper) {
  struct Case {
    const char* name;
    JobMode mode;
    const char* reply;
    int code;
    bool keep_argument;
    JobResult result;
  };
  const Case cases[] = {
      {"keep", JobMode::remove_keep_settings, R"({"ok":true,"notes":["System\\dsound.dll removed","settings kept"]})",
       0, true, "Uninstall: 1 spindle file(s) removed; your settings were kept."},
      {"everything", JobMode::remove_everything, R"({"ok":true,"notes":[]})", 0, false, "Uninstall: ."},
      // The helper's word that the per-user launcher.ini stayed follows the summary.
      {"everything, another copy with the spindle", JobMode::remove_everything,
       R"({"ok":true,"notes":["System\\dsound.dll removed","settings removed","Your launcher.ini on this PC (C:\\U\\launcher.ini) stays, since another copy of the game on this computer still has the spindle."]})",
       0, false,
       "Uninstall: 1 spindle file(s) removed; settings removed. Your launcher.ini on this PC (C:\\U\\launcher.ini) "
       "stays, since another copy of the game on this computer still has the spindle."},
      {"error", JobMode::remove_everything, R"({"ok":false,"code":1,"error":"Damaged manifest."})", 1, false,
       std::unexpected("Damaged manifest.")},
      // A stop after some work: the helper's reply carries the notes of what was done.
      {"stopped short", JobMode::remove_everything,
       R"({"ok":false,"code":1,"error":"Install.ini stays.",)"
       R"("notes":["0 content file(s) removed","System\\dsound.dll removed"]})",
       1, false,
       std::unexpected("Install.ini stays. Done so far: 1 spindle file(s) removed; 0 content file(s) removed.")},
  };
  for (const Case& c : cases) {
    FakeJobWorld world;
    world.needs_helper = true;
    world.status.installed_version = "2.01";
    if (c.keep_argument) testkit::write_text(plugin_settings_path(world.root), "[Display]\r\n");
    world.helper_reply = {c.reply, c.code};
    EXPECT_EQ(world.run(c.mode), c.result) << c.name;
    std::vector<std::string> args = {"--uninstall", "--game", path_to_utf8(world.root)};
    if (c.keep_argument) args.emplace_back("--keep-settings");
    EXPECT_EQ(world.helper_args, args) << c.name;
    EXPECT_EQ(world.log, (Log{"lock", "probe root true", "status", "helper"})) << c.name;
  }

  FakeJobWorld world;
  world.needs_helper = true;
  world.status.running = true;
  EXPECT_EQ(world.run(JobMode::remove_keep_settings), JobResult(std::unexpected(std::string(kGameRunningMessage))));
  EXPECT_EQ(world.log, (Log{"lock", "probe root true", "status"}));
}

// A setting changed on the RENDERER page goes into the game only under the game folder's lock and
// while the spindle is installed there: a removal by another run is never followed by a settings
// file of a spindle that is gone.
TEST(SettingsOfAnInstalledGame, AreWrittenOnlyUnderTheLockWhileTheSpindleIsThere) {
  testkit::TempDir temp{"installed-settings"};
  const fs::path root = testkit::make_game_folder(temp.path() / "game");
  const SettingValues values = default_setting_values();

  const auto not_installed = save_settings_of_installed_game(values, root);
  ASSERT_FALSE(not_installed);
  EXPECT_NE(not_installed.error().find("no longer installed"), std::string::npos) << not_installed.error();
  EXPECT_FALSE(fs::exists(tool_folder(root)));

  const std::uint8_t bytes[] = {'M', 'Z'};
  const std::vector<SpindleFile> files = {{"d3d9.dll", bytes}, {"dinput8.dll", bytes}, {"dsound.dll", bytes},
                                          {"dsoal-aldrv.dll", bytes}};
  ASSERT_TRUE(install_spindle_files(path_to_utf8(root), files));
  ASSERT_TRUE(save_settings_of_installed_game(values, root));
  EXPECT_TRUE(fs::exists(plugin_settings_path(root)));

  fs::remove(plugin_settings_path(root));
  const auto held = lock_game_folder(root);
  ASSERT_TRUE(held);
  const auto locked = save_settings_of_installed_game(values, root);
  ASSERT_FALSE(locked);
  EXPECT_NE(locked.error().find("Another run of Brisca Spindle"), std::string::npos) << locked.error();
  EXPECT_FALSE(fs::exists(plugin_settings_path(root)));
}

TEST(JobTexts, UninstallSummary) {
  struct Case {
    std::vector<std::string> notes;
    bool kept;
    std::string summary;
  };
  const Case cases[] = {
      {{}, false, "Uninstall: ."},
      {{}, true, "Uninstall: your settings were kept."},
      // Counted, not listed, wherever they stand; ".dll removed" alone is 12 bytes and counts.
      {{"a", "System\\d3d9.dll removed", "b", ".dll removed"}, false, "Uninstall: 2 spindle file(s) removed; a; b."},
      // Shorter than the ending, or the ending not at the end: listed.
      {{"dll removed", "x.dll removed!"}, true, "Uninstall: dll removed; x.dll removed!; your settings were kept."},
      // The removal's own "settings kept" is said once, by the summary's closing words.
      {{"System\\d3d9.dll removed", "settings kept"}, true, "Uninstall: 1 spindle file(s) removed; your settings were kept."},
      // A note that is a sentence of its own follows the list, its full stop not doubled.
      {{"a", "The container is missing: repair it.", "b"}, false, "Uninstall: a; b. The container is missing: repair it."},
      {{"The container is missing."}, false, "Uninstall: The container is missing."},
  };
  for (const Case& c : cases) EXPECT_EQ(uninstall_summary(c.notes, c.kept), c.summary);
}

TEST(JobTexts, SplitJobNotesKeepsTheOrderOfEachList) {
  const JobNotes split =
      split_job_notes({"one", "0 content file(s) removed", "two", "5 loose content file(s) installed", "Content"});
  EXPECT_EQ(split.content, (std::vector<std::string>{"0 content file(s) removed", "5 loose content file(s) installed"}));
  EXPECT_EQ(split.others, (std::vector<std::string>{"one", "two", "Content"}));
}

TEST(JobTexts, HelperErrorText) {
  using Notes = std::vector<std::string>;
  EXPECT_EQ(helper_error_text({R"({"ok":true,"notes":["a \"b\"","c"]})", 0}), (Notes{"a \"b\"", "c"}));
  EXPECT_EQ(helper_error_text({R"({"ok":true})", 0}), Notes{});
  EXPECT_EQ(helper_error_text({R"({"ok":false,"code":3,"error":"Still running."})", 3}).error(), "Still running.");
  EXPECT_EQ(helper_error_text({R"({"ok":false,"code":1,"error":42})", 1}).error(),
            "The helper with administrator rights reported an error without a text.");
}

TEST(JobTexts, TakeErrorOrRunning) {
  EXPECT_EQ(take_error_or_running("Broken."), "Broken.");
  EXPECT_EQ(take_error_or_running(std::nullopt), "The game is still running. Close it and try again.");
}

}  // namespace
}  // namespace bs::ui
