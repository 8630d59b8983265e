/*
 * Runs actions through `run_action` against a fake world and a fake shell, and resolves start
 * targets with `play_target` against real folders on disk. The `Actions` fixture builds one
 * `UiStateCell` from fake services; a test prepares the fakes or the state, runs an action id,
 * then reads back what the shell was asked, what was saved and what the status line says. Job
 * threads are counted but their bodies never run, so a started job stays busy until the test
 * clears it. The `PlayTarget` fixture needs real files and links, because the program's place is
 * judged after links are resolved.
 */
#include "ui/action_effects.h"

#include <gtest/gtest.h>

#include <utility>

#include <fmt/format.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "text/sentence.h"
#include "game/game_folder.h"
#include "testkit/files.h"
#include "testkit/temp_dir.h"
#include "testkit/links.h"
#include "text/utf8.h"
#include "ui/da_files_check.h"
#include "ui/maker.h"
#include "ui/ui_fakes_test.h"

namespace bs::ui {
namespace {

namespace fs = std::filesystem;

// Passed as the owning window by default; the tests compare it with the window that the fake shell
// received.
constexpr std::uintptr_t kWindow = 0x5150;

// The window's side of an action: the fake world behind the services, a fake shell and a job
// launcher that only counts the threads it is asked to start.
struct Actions : testing::Test {
  ui_test::FakeWorld world;
  ui_test::FakeShell shell;
  UiServices services;
  ShellServices shell_services;
  JobLauncher jobs;
  int job_starts = 0;
  std::vector<std::function<void()>> job_bodies;  // kept, never run
  // Empty until SetUp, because the state inside is built from the services, which are themselves
  // made there.
  std::optional<UiStateCell> cell;

  void SetUp() override {
    // The world is filled before `ui_state_new` reads it through the services, so each test starts
    // in /games/scct with an install status and no message about a missing game.
    world.status = InstallStatus{};
    world.games = {"/games/scct", "/games/other"};
    world.launcher.game = "/games/scct";
    services = world.services();
    shell_services = shell.services();
    // An empty error code tells the launcher that the thread started. The body is kept unrun, so
    // nothing resets `busy` behind the test's back.
    jobs.start_thread = [this](std::function<void()> body) {
      ++job_starts;
      job_bodies.push_back(std::move(body));
      return std::error_code();
    };
    cell.emplace(ui_state_new(services));
  }

  // Pass `std::nullopt` as the window for a run with no screen. The tests call this outside a
  // `state` callback, since the action takes hold of the same cell itself.
  void run(ActionId id, std::optional<std::uintptr_t> window = kWindow) {
    run_action(*cell, window, id, services, shell_services, jobs);
  }

  // Gives the callback the state and hands back its result. The callbacks here return copies, so
  // nothing refers into the state once the hold on it has ended.
  template <class F>
  decltype(auto) state(F&& f) {
    return cell->with_state(std::forward<F>(f));
  }
};

TEST_F(Actions, WebPagesAreTheMakersOwnEvenWhileAJobRuns) {
  run(action::kWebsite);
  // The second page is asked for with `busy` set, to show that a running job does not block web
  // pages, unlike the dialogs and PLAY.
  state([](UiState& s) { s.busy = true; });
  run(action::kGetTrestle);
  ASSERT_EQ(shell.opened.size(), 2u);
  EXPECT_EQ(shell.opened[0].window, kWindow);
  EXPECT_EQ(shell.opened[0].target, kMakerWebAddress);
  EXPECT_EQ(shell.opened[0].folder, std::nullopt);
  EXPECT_EQ(shell.opened[1].target, kTrestleWebAddress);
}

TEST_F(Actions, WithoutAWindowWhatReachesOutsideDoesNothingAtAll) {
  // A pick is ready, so a dialog opened by mistake would move the game folder to /games/other and
  // fail the folder check below as well as the dialog count.
  shell.picked = "/games/other";
  state([](UiState& s) { s.install_overlay = true; });
  for (const ActionId id : {action::kPlay, action::kWebsite, action::kGetTrestle, action::kBrowseGame,
                            action::kLinkDoubleAgent, action::kInstallContinue}) {
    run(id, std::nullopt);
  }
  // The overlays are switched by hand so that the two removal ids run with their own overlay open.
  state([](UiState& s) {
    s.install_overlay = false;
    s.uninstall_overlay = true;
  });
  run(action::kRemoveKeepSettings, std::nullopt);
  run(action::kRemoveEverything, std::nullopt);
  EXPECT_TRUE(shell.opened.empty());
  EXPECT_TRUE(shell.dialogs.empty());
  EXPECT_EQ(shell.searches, 0);
  EXPECT_EQ(job_starts, 0);
  EXPECT_TRUE(state([](UiState& s) { return s.uninstall_overlay; })) << "not even the overlay closes";
  EXPECT_EQ(state([](UiState& s) { return s.game_folder; }), fs::path("/games/scct"));

  // The actions that stay inside the window still run.
  run(action::kRemoveCancel, std::nullopt);
  run(action::kModelGallery, std::nullopt);
  EXPECT_FALSE(state([](UiState& s) { return s.uninstall_overlay; }));
  EXPECT_EQ(state([](UiState& s) { return s.gallery; }), 0u);
}

TEST_F(Actions, ContinueAndRemoveCloseTheirOverlayAndStartTheirJob) {
  struct Case {
    ActionId id;
    bool removal;
    bool settings_removed;
  };
  for (const Case c : {Case{action::kInstallContinue, false, false}, Case{action::kRemoveKeepSettings, true, false},
                       Case{action::kRemoveEverything, true, true}}) {
    SCOPED_TRACE(c.id);
    // The job of the case before never ran to its end, so `busy` is still set and would block this
    // case.
    state([&](UiState& s) { s.busy = false; });
    run(c.removal ? action::kUninstall : action::kInstall);
    // While the plan of the overlay's job is on its way, its job does not start.
    std::optional<JobPlanFacts> plan;
    // Checks that the right overlay opened, then takes its plan out of the state. This puts the
    // state back to the moment before the plan arrives; the plan is kept for the second try.
    state([&](UiState& s) {
      EXPECT_TRUE(c.removal ? s.uninstall_overlay : s.install_overlay);
      plan = std::exchange(s.plan_facts, std::nullopt);
    });
    const int before = job_starts;
    run(c.id);
    EXPECT_EQ(job_starts, before);
    state([&](UiState& s) {
      EXPECT_FALSE(s.busy);
      EXPECT_TRUE(s.install_overlay || s.uninstall_overlay);
      // Nothing changed in the refused run, so putting the plan back is enough for the same id to
      // work now.
      s.plan_facts = plan;
    });
    run(c.id);
    // The count is compared with `before`, since the starts of earlier cases add up: 1, 2 and 3
    // after the three cases.
    EXPECT_EQ(job_starts, before + 1);
    state([&](UiState& s) {
      EXPECT_TRUE(s.busy);
      EXPECT_FALSE(s.install_overlay || s.uninstall_overlay);
      // The one case that sets this flag comes last, so a true value cannot carry over into a case
      // that expects false.
      EXPECT_EQ(s.settings_removed, c.settings_removed);
    });
  }
}

TEST_F(Actions, BrowseTakesThePickedGameFolderAndSavesIt) {
  shell.picked = "/games/other";
  // The hook runs while the fake dialog is open. A real dialog dispatches the window's messages
  // from its own loop, and a handler that needs the state then would find it taken if the action
  // still held it.
  shell.during_dialog = [this] { EXPECT_TRUE(cell->available()) << "the state is held over the dialog"; };
  // Set beforehand so that the false expected below shows that taking a game clears the flag, not
  // that it was never set.
  state([](UiState& s) { s.settings_removed = true; });
  run(action::kBrowseGame);

  ASSERT_EQ(shell.dialogs.size(), 1u);
  EXPECT_EQ(shell.dialogs[0].window, kWindow);
  EXPECT_EQ(shell.dialogs[0].title, "Select splintercell3.exe in the System folder of the game");
  EXPECT_EQ(shell.dialogs[0].type_name, "splintercell3.exe");
  EXPECT_EQ(shell.dialogs[0].pattern, "splintercell3.exe");
  state([](UiState& s) {
    EXPECT_EQ(s.game_folder, fs::path("/games/other"));
    EXPECT_EQ(s.launcher.game, fs::path("/games/other"));
    EXPECT_EQ(s.install_status->root, fs::path("/games/other")) << "the new game's status is gathered";
    EXPECT_FALSE(s.settings_removed);
    EXPECT_EQ(s.status, "Game folder selected.");
    EXPECT_EQ(s.status_kind, StatusKind::note);
  });
  ASSERT_EQ(world.launcher_saves.size(), 1u) << "saved again after a removal of the settings";
  EXPECT_EQ(world.launcher_saves[0].game, fs::path("/games/other"));
}

TEST_F(Actions, APickedFileWithoutAGameKeepsTheFolder) {
  // This path is in none of the fake world's lists of games, so no game root is found for it.
  shell.picked = "/downloads/setup.exe";
  run(action::kBrowseGame);
  state([](UiState& s) {
    EXPECT_EQ(s.game_folder, fs::path("/games/scct"));
    EXPECT_EQ(s.status,
              "No Splinter Cell Chaos Theory was found there. Select System\\splintercell3.exe in the game folder.");
    EXPECT_EQ(s.status_kind, StatusKind::error);
  });
  EXPECT_TRUE(world.launcher_saves.empty());
}

// A game whose container or program is missing is taken as the game all the same, since its
// removal works there: the status line names what is missing and the repair that brings it back,
// and BROWSE never asks for the very file that is missing.
TEST_F(Actions, AGameWithAMissingFileIsTakenWithTheRepairThatBringsItBack) {
  // Neither folder is in `world.games`; these lists make the fake world report a game that lacks
  // its container or its program.
  world.containerless.push_back("/games/moved");
  world.programless.push_back("/games/scanned");
  shell.picked = "/games/moved";
  run(action::kBrowseGame);
  state([](UiState& s) {
    EXPECT_EQ(s.game_folder, fs::path("/games/moved"));
    EXPECT_EQ(s.status, "This game's System\\dynamic-pc.umd is missing. The container is missing.");
    EXPECT_EQ(s.status_kind, StatusKind::hint);
    // A game with a file missing is described by `incomplete_game` and has no install status, so
    // code that reads the status must allow for its absence.
    ASSERT_TRUE(s.incomplete_game.has_value());
    EXPECT_FALSE(s.install_status.has_value());
  });
  ASSERT_EQ(world.launcher_saves.size(), 1u);
  EXPECT_EQ(world.launcher_saves.back().game, fs::path("/games/moved"));

  shell.picked = "/games/scanned";
  run(action::kBrowseGame);
  // The game in place at this moment is still /games/moved, which lacks its container, so the
  // dialog asks for the program. After this pick the game is /games/scanned, which lacks its
  // program, so the next dialog asks for the container instead.
  EXPECT_EQ(shell.dialogs.back().title, "Select splintercell3.exe in the System folder of the game");
  run(action::kBrowseGame);
  EXPECT_EQ(shell.dialogs.back().title, "Select dynamic-pc.umd in the System folder of the game");
  EXPECT_EQ(shell.dialogs.back().pattern, "dynamic-pc.umd");
  state([](UiState& s) {
    EXPECT_EQ(s.game_folder, fs::path("/games/scanned"));
    EXPECT_EQ(s.status, "This game's System\\splintercell3.exe is missing. The program is missing.");
  });
}

TEST_F(Actions, ACancelledDialogOrABusyWindowChangesNothing) {
  // A marker text: any message written by the actions below would replace it.
  state([](UiState& s) { set_status(s, "before", StatusKind::hint); });
  // No pick is set yet, so the fake dialog answers as a cancelled one does. Both dialogs still
  // open, which gives the count of 2.
  run(action::kBrowseGame);
  run(action::kLinkDoubleAgent);
  EXPECT_EQ(shell.dialogs.size(), 2u);

  // Now a pick is ready, so an unchanged folder shows that the busy state stopped the action
  // before the dialog and not that the dialog was cancelled.
  shell.picked = "/games/other";
  state([](UiState& s) { s.busy = true; });
  run(action::kBrowseGame);
  run(action::kLinkDoubleAgent);
  run(action::kPlay);
  EXPECT_EQ(shell.dialogs.size(), 2u) << "no dialog while a job runs";
  EXPECT_TRUE(shell.opened.empty());
  EXPECT_EQ(shell.searches, 0);
  state([](UiState& s) {
    EXPECT_EQ(s.status, "before");
    EXPECT_EQ(s.game_folder, fs::path("/games/scct"));
    EXPECT_FALSE(s.double_agent);
  });
  EXPECT_TRUE(world.launcher_saves.empty());
}

TEST_F(Actions, TheDoubleAgentLinkTakesARecognisedProgram) {
  shell.picked = "/da/System/SplinterCell4.exe";
  run(action::kLinkDoubleAgent);
  ASSERT_EQ(shell.dialogs.size(), 1u);
  EXPECT_EQ(shell.dialogs[0].title, "Select SplinterCell4.exe of your Double Agent");
  EXPECT_EQ(shell.dialogs[0].type_name, "SplinterCell4.exe");
  EXPECT_EQ(shell.dialogs[0].pattern, "SplinterCell4.exe");
  // Its files are not read on the window's thread: the status waits for their check.
  state([](UiState& s) {
    EXPECT_EQ(s.double_agent, "Splinter Cell: Double Agent -- SplinterCell4.exe");
    EXPECT_EQ(s.launcher.double_agent_exe, fs::path("/da/System/SplinterCell4.exe"));
    EXPECT_EQ(s.status, "Double Agent found: Splinter Cell: Double Agent. Checking your Double Agent files...");
    EXPECT_EQ(s.status_kind, StatusKind::note);
    EXPECT_TRUE(double_agent_files_checking(s));
  });
  // Linking alone must not have looked at the files; a lookup here would mean they were read on
  // the window's thread.
  EXPECT_TRUE(world.da_file_lookups.empty());
  // Completes the pending check directly in the test, so no worker thread or waiting is needed.
  // The status then loses its checking sentence.
  state([&](UiState& s) { finish_double_agent_files_check(s, services); });
  state([](UiState& s) { EXPECT_EQ(s.status, "Double Agent found: Splinter Cell: Double Agent."); });
  ASSERT_EQ(world.launcher_saves.size(), 1u);
  EXPECT_EQ(world.launcher_saves[0].double_agent_exe, fs::path("/da/System/SplinterCell4.exe"));

  // Another file is refused with the fixed text, not the check's own, and the link stays.
  world.da_display_name.reset();
  shell.picked = "/da/System/Launcher.exe";
  run(action::kLinkDoubleAgent);
  state([](UiState& s) {
    EXPECT_EQ(s.double_agent, "Splinter Cell: Double Agent -- SplinterCell4.exe");
    EXPECT_EQ(s.status, "That is not the Double Agent program file (SplinterCell4.exe).");
    EXPECT_EQ(s.status_kind, StatusKind::error);
  });
  // Still the one save from the first link: a refused file must not reach the launcher settings.
  EXPECT_EQ(world.launcher_saves.size(), 1u);
}

// The program is recognised, but the files its content is made from are looked for beside it
// too: the note says what is missing and that the choices needing it stay closed.
// The status line's first sentence carries the verdict on each file, in the words START and the
// install's notes use for it.
TEST_F(Actions, TheDoubleAgentLinkSaysWhichFilesAreMissing) {
  // Each case pairs what is found of the two files with the whole status text. The first sentence
  // gives the verdict and its effect on the choices, the second says where the file was looked for
  // or how to replace it.
  const struct {
    DoubleAgentFiles files;
    std::string status;
  } cases[] = {
      {{DaFileState::found, DaFileState::missing, "/da/System/Common.lin", "", {}},
       "Double Agent linked: Splinter Cell: Double Agent, but its CommonTex.lin was not found, so the choices that "
       "need it stay closed. CommonTex.lin was not found beside your SplinterCell4.exe or in its System and "
       "SCDA-Offline folders."},
      {{DaFileState::unreadable, DaFileState::found, "/da/System/Common.lin", "/da/System/CommonTex.lin", {}},
       "Double Agent linked: Splinter Cell: Double Agent, but its Common.lin does not read as Double Agent's, so the "
       "choices that need it stay closed. /da/System/Common.lin does not read as Double Agent's Common.lin; replace it "
       "with a good copy (verify Double Agent's files in your store, or copy it again from an installation that "
       "works)."},
  };
  for (const auto& c : cases) {
    world.da_files = c.files;
    ++world.da_files_size;  // the files changed since the last link
    // Cleared in each round, so the comparison below proves exactly one lookup for this link,
    // although the same program was linked in the round before.
    world.da_file_lookups.clear();
    shell.picked = "/da/System/SplinterCell4.exe";
    run(action::kLinkDoubleAgent);
    state([&](UiState& s) { finish_double_agent_files_check(s, services); });
    EXPECT_EQ(world.da_file_lookups, (std::vector<fs::path>{"/da/System/SplinterCell4.exe"}));
    state([&](UiState& s) {
      EXPECT_EQ(s.double_agent_files, c.files);
      EXPECT_EQ(s.status, c.status);
      EXPECT_EQ(s.status_kind, StatusKind::hint);
    });
  }
  // One save for each link, even though the program's path is the same both times.
  EXPECT_EQ(world.launcher_saves.size(), 2u);

  // The same program again, its files unchanged: the verdict stands and is said at once.
  state([](UiState& s) { set_status(s, "before", StatusKind::note); });
  run(action::kLinkDoubleAgent);
  state([&](UiState& s) {
    EXPECT_FALSE(double_agent_files_checking(s));
    EXPECT_EQ(s.status, cases[1].status);
  });
  // The one lookup left is from the last case, as the list is cleared at the start of each round.
  // The repeated link added none.
  EXPECT_EQ(world.da_file_lookups.size(), 1u);

  // A message that came while the files were checked is not written over by their verdict.
  ++world.da_files_size;
  // The failed save puts its error in the status line in place of the checking note. When the
  // check finishes it finds a message that is not its own and leaves it there.
  world.save_error = "The launcher settings could not be saved.";
  run(action::kLinkDoubleAgent);
  state([&](UiState& s) {
    EXPECT_TRUE(double_agent_files_checking(s));
    finish_double_agent_files_check(s, services);
    EXPECT_EQ(s.status, "The launcher settings could not be saved.");
  });
}

TEST_F(Actions, AFailedSaveReplacesTheNoteButKeepsTheChoice) {
  // The folder is taken before the save is tried, and a failed save does not undo it: the choice
  // holds in this window, while the error tells the user that it was not kept on disk.
  world.save_error = "Could not write launcher.ini: access denied.";
  shell.picked = "/games/other";
  run(action::kBrowseGame);
  state([](UiState& s) {
    EXPECT_EQ(s.game_folder, fs::path("/games/other"));
    EXPECT_EQ(s.status, "Could not write launcher.ini: access denied.");
    EXPECT_EQ(s.status_kind, StatusKind::error);
  });
}

TEST_F(Actions, PlayNeedsAGameFolder) {
  // Takes away the folder that SetUp chose. PLAY then stops before it even runs the game search.
  state([&](UiState& s) { set_game_folder(s, std::nullopt, services); });
  run(action::kPlay);
  EXPECT_EQ(shell.searches, 0);
  EXPECT_TRUE(shell.opened.empty());
}

TEST_F(Actions, PlayStartsASteamCopyThroughSteam) {
  // The Steam copy is listed second and spelled with a double slash and a trailing one. A plain
  // comparison of paths would see /games//scct/ and /games/scct as different, because the trailing
  // slash adds an empty last part, so the match has to allow for such spellings.
  shell.games = {{"/games/other", "/games/other/System/splintercell3.exe", "retail"},
                 {"/games//scct/", steam_start_link(), "steam"}};
  run(action::kPlay);
  ASSERT_EQ(shell.opened.size(), 1u);
  EXPECT_EQ(shell.opened[0].window, kWindow);
  // The link is written out here, not taken from `steam_start_link()`, so a change to that
  // function is noticed.
  EXPECT_EQ(shell.opened[0].target, "steam://rungameid/13570");
  EXPECT_EQ(shell.opened[0].folder, std::nullopt);
}

// PLAY on a game that cannot start says why, in the status line; so does a page the shell refuses.
TEST_F(Actions, WhatTheShellCannotOpenIsToldInTheStatusLine) {
  run(action::kPlay);  // /games/scct has no program on this disk
  EXPECT_TRUE(shell.opened.empty());
  state([](UiState& s) {
    EXPECT_EQ(s.status,
              "The game cannot be started: System\\splintercell3.exe is not in the game folder, or it leads out of "
              "it. Verify the game files in Steam, or select the game folder again with BROWSE.");
    EXPECT_EQ(s.status_kind, StatusKind::error);
  });

  // The reason as the system words it, with its period or without, then what to do.
  shell.games = {{"/games/scct", steam_start_link(), "steam"}};
  for (const std::string_view reason : {"no program is set to open it", "Bad format."}) {
    // Makes the fake shell refuse with this reason. Its final period is dropped before the text
    // goes into the sentence, so "Bad format." is followed by one period and not two.
    shell.open_failure = std::string(reason);
    run(action::kPlay);
    EXPECT_EQ(state([](UiState& s) { return s.status; }),
              fmt::format("The game could not be started: {}. Start Steam and sign in, or verify the game files in "
                          "Steam, then try PLAY again.",
                          without_final_period(reason)));
  }
  shell.open_failure = "no program is set to open it";
  // A refused page gives the address and the reason without the advice about Steam, which belongs
  // to PLAY.
  run(action::kGetTrestle);
  EXPECT_EQ(state([](UiState& s) { return s.status; }),
            fmt::format("{} could not be opened: no program is set to open it.", kTrestleWebAddress));
}

// A real game folder on disk, since the program's place is checked with every link resolved.
struct PlayTarget : testing::Test {
  // The order of these three members matters: they are initialised as declared, `root` is made
  // from `temp`, and `exe` from `root`.
  testkit::TempDir temp{"play"};
  fs::path root = temp.path() / "Game";
  fs::path exe = game_exe_path(root);

  void SetUp() override {
    fs::create_directories(root / "System");
    // Any file will do, since `play_target` returns what to open and starts nothing itself.
    testkit::write_text(exe, "MZ");
  }

  // A link, or a skip where this system makes none.
  void link(const fs::path& target, const fs::path& at, bool folder) {
    std::error_code error;
    // Links to folders are asked for separately because Windows keeps them apart from links to
    // files.
    if (folder) {
      error = testkit::make_link(target, at, true);
    } else {
      error = testkit::make_link(target, at);
    }
    // The skip macro returns from this helper but not from the test that called it, so each caller
    // must check `IsSkipped()` before it goes on.
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  }

  // What PLAY should open when no Steam copy matches: the program by its full path, with its
  // System folder as the working folder.
  ShellTarget program() const { return {path_to_utf8(exe), exe.parent_path()}; }
};

TEST_F(PlayTarget, TheProgramInTheGameFolderUnlessTheSearchFoundASteamCopy) {
  const std::string exe_text = path_to_utf8(exe);
  struct Case {
    const char* name;
    std::vector<GameCandidate> candidates;
    bool steam;
  };
  // A candidate leads to Steam when its folder is this root and its start text is the Steam link.
  // If either differs, as in the third and fourth cases, the result falls back to the program on
  // disk; the label "steam" alone is not enough.
  const Case cases[] = {
      {"not found by the search", {}, false},
      {"found with its program", {{root, exe_text, "gog"}}, false},
      {"another folder is the Steam copy", {{temp.path() / "Other", steam_start_link(), "steam"}}, false},
      {"a start text that is no Steam link is never opened", {{root, "https://elsewhere.example/x.exe", "steam"}},
       false},
      {"a Steam copy", {{root, steam_start_link(), "steam"}}, true},
  };
  for (const Case& c : cases) {
    const auto target = play_target(root, c.candidates);
    ASSERT_TRUE(target) << c.name;
    EXPECT_EQ(*target, (c.steam ? ShellTarget{steam_start_link(), std::nullopt} : program())) << c.name;
  }
}

TEST_F(PlayTarget, AMissingProgramStartsNothing) {
  fs::remove(exe);
  // With no candidates the program is the one thing left to start, so its absence leaves no target
  // at all.
  EXPECT_EQ(play_target(root, {}), std::nullopt);
}

TEST_F(PlayTarget, AProgramLinkedFromOutsideTheGameFolderIsNotStarted) {
  const fs::path outside = temp.path() / "elsewhere.exe";
  testkit::write_text(outside, "MZ");
  // SetUp has put a real program here, and a link cannot be made at a path that is already in use.
  fs::remove(exe);
  link(outside, exe, false);
  // Without the link the program is simply missing, and the check below would pass without testing
  // anything about links.
  if (HasFatalFailure() || IsSkipped()) return;
  EXPECT_EQ(play_target(root, {}), std::nullopt);
}

TEST_F(PlayTarget, ASystemFolderLinkedFromOutsideIsNotFollowed) {
  const fs::path outside = temp.path() / "OtherSystem";
  fs::create_directories(outside);
  testkit::write_text(outside / "splintercell3.exe", "MZ");
  // Here the program itself is an ordinary file and the link is its parent folder. The path still
  // reads as if it lay under `root`, so checking just the last part for a link would miss it.
  fs::remove_all(root / "System");
  link(outside, root / "System", true);
  if (HasFatalFailure() || IsSkipped()) return;
  EXPECT_EQ(play_target(root, {}), std::nullopt);
}

TEST_F(PlayTarget, AGameFolderReachedThroughALinkStillStarts) {
  const fs::path alias = temp.path() / "Alias";
  link(root, alias, true);
  if (HasFatalFailure() || IsSkipped()) return;
  const fs::path alias_exe = game_exe_path(alias);
  // The alias and the program under it resolve to the same real folder, so the program counts as
  // inside. The target keeps the alias spelling that was passed in, not the resolved path.
  EXPECT_EQ(play_target(alias, {}), (ShellTarget{path_to_utf8(alias_exe), alias_exe.parent_path()}));
}

}  // namespace
}  // namespace bs::ui
