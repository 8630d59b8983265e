// The plan that the install and remove overlays show is the job's own: one table of game states,
// each run through the overlay (its plan worked out as a click on INSTALL or UNINSTALL works it
// out), the window's job and the command line, on real synthetic games. Where they differ in what
// they do by design (the window's REMOVE undoes the older tool's traces, --uninstall does not),
// each says so.
#include "ui/job_plan.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "auswahl/selection_file.h"
#include "json/json.h"
#include "platform/platform.h"
#include "report/status_reply.h"
#include "spindel/commands.h"
#include "spindel/default_services.h"
#include "spindel/game_paths.h"
#include "spindel/install.h"
#include "spindel/manifest.h"
#include "spindel/spindle_files.h"
#include "game/game_folder.h"
#include "testkit/game_folder.h"
#include "testkit/lanthorn_game.h"
#include "testkit/files.h"
#include "testkit/links.h"
#include "testkit/other_dll.h"
#include "testkit/temp_dir.h"
#include "text/utf8.h"
#include "ui/job_thread.h"
#include "ui/overlays.h"
#include "ui/window_words.h"

namespace bs::ui {
namespace {

namespace fs = std::filesystem;

// The characters of an overlay line in the smallest window (620 design pixels less the margins,
// in characters of 8).
constexpr std::size_t kOverlayCharacters = 73;

// A text without its white space: lines wrapped or a long path broken across lines read the same.
std::string words(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  }
  return out;
}

std::string joined(const std::vector<TextLine>& lines) {
  std::string text;
  for (const TextLine& line : lines) text += line.text + "\n";
  return text;
}

// Sets a variable of the environment for the test's run and puts back what was there.
class EnvSetting {
 public:
  EnvSetting(std::string name, const std::string& value) : name_(std::move(name)), old_(platform::get_env(name_)) {
    platform::set_env(name_, value);
  }
  ~EnvSetting() { platform::set_env(name_, old_.value_or("")); }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

class PlanAndJob : public testing::Test {
 protected:
  PlanAndJob() {
    jobs_.helper_needed = [](const std::string&, bool) -> std::expected<bool, std::string> { return false; };
    // The removal and its plan with a per-user folder of the test's own and no other copy of the
    // game found.
    const auto removal_options = [this](bool keep) {
      UninstallOptions options = default_uninstall_options(keep);
      options.other_copies = [](const fs::path&) { return OtherCopies{}; };
      options.user_data_dir = dir_.path() / "user";
      return options;
    };
    jobs_.plan_removal = [removal_options](const fs::path& root, bool keep) {
      return plan_removal(path_to_utf8(root), removal_options(keep));
    };
    jobs_.uninstall_from_game = [removal_options](const std::string& root, bool keep) {
      return uninstall_from_game(root, removal_options(keep));
    };
    cli_ = default_install_services();
    cli_.coming_soon = ComingSoon{};
    cli_.double_agent_exe = [] { return std::optional<fs::path>(); };
    cli_.double_agent_link_problem = [] { return std::optional<DoubleAgentLinkProblem>(); };
    cli_.user_launcher_ini = [] { return std::optional<fs::path>(); };
  }

  // The overlay as a click on INSTALL (or UNINSTALL) opens it on the game, its plan worked out.
  UiState opened(const fs::path& root, const Selection& selection, JobMode mode) {
    UiState state;
    state.game_folder = root;
    state.selection = selection;
    if (auto status = gather_install_status(root, default_status_services())) state.install_status = *status;
    UiServices services;
    services.job_plan_facts = [this](const JobRequest& request, JobMode job, bool helper) {
      return plan_job(request, job, helper, jobs_);
    };
    start_job_plan(state, mode, services);
    (mode == JobMode::install ? state.install_overlay : state.uninstall_overlay) = true;
    return state;
  }

  testkit::TempDir dir_{"plan-and-job"};
  EnvSetting data_{"BRISCA_SPINDLE_DATA", path_to_utf8(dir_.path() / "user")};
  JobServices jobs_ = default_job_services();
  InstallServices cli_;
};

// A folder of `length` characters (as the program counts them) below the test's folder.
fs::path folder_of_length(const fs::path& parent, std::size_t length) {
  const std::size_t own = path_length(parent) + 1;
  return parent / std::string(length - own, 'g');
}

TEST_F(PlanAndJob, TheOverlayTheJobAndTheCommandLineSayWhatHappens) {
  const Selection nothing{};
  Selection pistol{};
  pistol[kRowPistol] = kWeaponHighDetail;
  Selection hud{};
  hud[kRowHud] = kHudModernized;
  const fs::path short_root = dir_.path() / "SCCT";
  const fs::path long_root = folder_of_length(dir_.path(), 200);
  const fs::path mid_root = folder_of_length(dir_.path(), 190);
  struct Row {
    const char* name;
    fs::path root;
    std::function<void()> make;  // the game in the state of the row, at `root`
    Selection selection;
    JobMode mode;
    // What happens, in the words all three say; the job fails (or not) as the command line does.
    std::function<std::string()> said;
    bool refused;
  };
  const auto traces = [&] {
    fs::remove_all(short_root);
    // A synthetic container, which is not the Steam release's original that the program knows.
    testkit::make_lanthorn_game(short_root, {testkit::LanthornTrace::SamBackup, testkit::LanthornTrace::PatchRecord});
  };
  std::vector<Row> rows = {
      {"a game moved to a path too long for its manifest's entries", long_root,
       [&] {
         fs::remove_all(short_root);
         fs::remove_all(long_root);
         testkit::make_game_folder(short_root);
         auto manifest = install_spindle_files(path_to_utf8(short_root), spindle_files());
         ASSERT_TRUE(manifest.has_value());
         manifest->content = {"System\\BriscaSpindle\\content\\Data\\Magma\\DataPC\\Textures\\HUD\\hud_sheet.dds"};
         ASSERT_TRUE(write_install_manifest(*manifest, short_root).has_value());
         fs::rename(short_root, long_root);
       },
       nothing, JobMode::remove_everything,
       [&] { return *moved_game_refusal(long_root, *read_install_manifest(long_root)); }, true},
      {"a game folder of 200 characters, too long for the spindle's files", long_root,
       [&] {
         fs::remove_all(long_root);
         testkit::make_game_folder(long_root);
       },
       nothing, JobMode::install, [&] { return *install_path_refusal(long_root, spindle_files()); }, true},
      {"a game folder of 190 characters, too long for the weapon chosen", mid_root,
       [&] {
         fs::remove_all(mid_root);
         testkit::make_game_folder(mid_root);
         ASSERT_TRUE(save_selection(mid_root, pistol).has_value());
       },
       pistol, JobMode::install, [&] { return *content_path_refusal(mid_root, pistol); }, true},
      {"the older tool's traces on a container that is not the known original", short_root, traces, hud,
       JobMode::install,
       [&] {
         return "SCCT Lanthorn's files stay in place (System\\ESam.ukx.original, System\\paket.bak): with them put "
                "back, System\\dynamic-pc.umd would not be the known original of game version 1.05 (the Steam "
                "release), so System\\dynamic-pc.umd is not changed and no content is built on this container.";
       },
       false},
      {"a container that is not the known original and content chosen", short_root,
       [&] {
         fs::remove_all(short_root);
         testkit::make_game_folder(short_root);
         ASSERT_TRUE(save_selection(short_root, hud).has_value());
       },
       hud, JobMode::install,
       [&] {
         return "System\\dynamic-pc.umd is not the known original of game version 1.05 (the Steam release), so no "
                "content is built on it";
       },
       false},
  };
  // A mod manager's link where the spindle's d3d9.dll goes: the spindle's own check refuses it
  // before the job changes anything, and the overlay says so before CONTINUE.
  if (testkit::links_can_be_made(dir_.path() / "probe")) {
    rows.push_back({"a link where a spindle file goes", short_root,
                    [&] {
                      testkit::remove_links_below(short_root);
                      fs::remove_all(short_root);
                      testkit::make_game_folder(short_root);
                      testkit::write_text(dir_.path() / "mods" / "d3d9.dll", "a mod manager's d3d9");
                      ASSERT_FALSE(testkit::make_link(dir_.path() / "mods" / "d3d9.dll", short_root / "System" / "d3d9.dll"));
                    },
                    nothing, JobMode::install,
                    [&] { return *check_spindle_install(path_to_utf8(short_root), spindle_files()).error(); }, true});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.make();
    const UiState state = opened(row.root, row.selection, row.mode);
    ASSERT_TRUE(state.plan_facts.has_value());
    const std::vector<TextLine> lines = row.mode == JobMode::install
                                            ? install_overlay_lines(state, kOverlayCharacters)
                                            : remove_overlay_lines(state, kOverlayCharacters);
    // Nothing is cut: a long path is broken across lines.
    for (const TextLine& line : lines) EXPECT_LE(utf32_from_utf8(line.text).size(), kOverlayCharacters) << line.text;
    // The closing line follows the plan: no undo is promised where the traces stay.
    if (words(joined(lines)).find(words("dynamic-pc.umd is not changed")) != std::string::npos) {
      EXPECT_EQ(words(joined(lines)).find(words("Apart from the older tool's undo")), std::string::npos)
          << joined(lines);
    }
    const std::string said = words(row.said());
    EXPECT_NE(words(joined(lines)).find(said), std::string::npos) << row.said() << "\n---\n" << joined(lines);
    EXPECT_EQ(state.plan_facts->refusal.has_value(), row.refused);

    const JobResult job = run_job(job_request_of(state), row.mode, jobs_);
    const std::string job_text = job ? *job : job.error();
    EXPECT_NE(words(job_text).find(said), std::string::npos) << job_text;
    if (row.refused) {
      EXPECT_EQ(job, JobResult(std::unexpected(*state.plan_facts->refusal)));
    }

    row.make();
    const CommandReply reply = row.mode == JobMode::install
                                   ? cmd_install(path_to_utf8(row.root), std::nullopt, cli_)
                                   : cmd_uninstall(path_to_utf8(row.root), row.mode == JobMode::remove_keep_settings);
    EXPECT_EQ(reply.code != kCodeSuccess, row.refused) << reply.json;
    const std::string cli_text = row.refused ? json_string_value(reply.json, "error").value_or("")
                                             : fmt::format("{}", fmt::join(json_string_array(reply.json, "notes"), " "));
    EXPECT_NE(words(cli_text).find(said), std::string::npos) << reply.json;
    if (row.refused) {
      EXPECT_EQ(cli_text, *state.plan_facts->refusal);
    }
  }
}

// Where the Parts give the window and the command line different jobs, both say so: the window's
// REMOVE undoes the older tool's traces where that gives back the original (here it does not,
// and the plan says they stay), --uninstall leaves them and names what undoes them.
TEST_F(PlanAndJob, RemoveAndUninstallSayWhatBecomesOfTheOlderToolsTraces) {
  const fs::path root = dir_.path() / "SCCT";
  testkit::make_lanthorn_game(root, {testkit::LanthornTrace::SamBackup});
  const UiState state = opened(root, Selection{}, JobMode::remove_keep_settings);
  ASSERT_TRUE(state.plan_facts && state.plan_facts->older_tool);
  const std::string& stays = *state.plan_facts->older_tool;
  EXPECT_TRUE(stays.starts_with("SCCT Lanthorn's files stay in place (System\\ESam.ukx.original): ")) << stays;
  EXPECT_NE(stays.find("; the removal leaves them. On the Steam release, verify the game files in Steam (this puts "
                       "the original System\\dynamic-pc.umd back), then UNINSTALL again"),
            std::string::npos)
      << stays;
  EXPECT_NE(words(joined(remove_overlay_lines(state, kOverlayCharacters))).find(words(stays)), std::string::npos);
  const JobResult job = run_job(job_request_of(state), JobMode::remove_keep_settings, jobs_);
  ASSERT_TRUE(job.has_value()) << job.error();
  EXPECT_NE(job->find(stays), std::string::npos) << *job;

  const CommandReply reply = cmd_uninstall(path_to_utf8(root), true);
  const std::vector<std::string> notes = json_string_array(reply.json, "notes");
  ASSERT_FALSE(notes.empty()) << reply.json;
  EXPECT_NE(notes.back().find("--uninstall leaves them"), std::string::npos) << notes.back();
  EXPECT_NE(notes.back().find("so do INSTALL and REMOVE in the window"), std::string::npos) << notes.back();

  // Through the elevated helper the window's REMOVE is --uninstall: the plan says that.
  const JobPlanFacts helper = plan_job(job_request_of(state), JobMode::remove_keep_settings, true, jobs_);
  EXPECT_EQ(helper.older_tool, notes.back());
}

// Where the removal refuses or stops short, the UNINSTALL overlay says so before the click, with
// the removal's own steps in the window's words, and never promises that everything comes out;
// the window's job that follows then refuses with that message, or leaves exactly the entries the
// overlay named (the manifest keeps them) and names the same steps.
TEST_F(PlanAndJob, TheRemoveOverlaySaysWhatTheRemovalWillRefuseOrLeave) {
  const auto installed_over_own = [](const fs::path& root) {
    testkit::make_game_folder(root);
    testkit::write_text(root / "System" / "d3d9.dll", "the game's d3d9");
    testkit::write_text(root / "System" / "dsound.dll", "the game's dsound");
    ASSERT_TRUE(install_spindle_files(path_to_utf8(root), spindle_files()).has_value());
  };
  struct Row {
    const char* name;
    std::function<void(const fs::path& root)> make;
    bool refused;
    std::vector<std::string> left;  // the entries the removal leaves
    bool unlisted = false;          // whether it names files of the spindle its manifest does not list
    std::size_t links = 0;          // the links it names, after all of that
  };
  std::vector<Row> rows = {
      {"another program's DLL at the spindle's place",
       [&](const fs::path& root) {
         installed_over_own(root);
         testkit::write_text(root / "System" / "d3d9.dll", "another program's d3d9");
       },
       false,
       {"System\\d3d9.dll"}},
      {"a tool folder copied from another game",
       [&](const fs::path& root) {
         const fs::path other = root.parent_path() / (root.filename().string() + " other copy");
         installed_over_own(other);
         testkit::make_game_folder(root);
         testkit::write_text(root / "System" / "d3d9.dll", "this game's d3d9");
         fs::copy(tool_folder(other), tool_folder(root), fs::copy_options::recursive);
       },
       false,
       {"System\\d3d9.dll", "System\\dsound.dll"}},
      {"an install manifest that does not list dsound.dll",
       [&](const fs::path& root) {
         installed_over_own(root);
         std::string manifest = testkit::read_text(manifest_path(root));
         const std::size_t line = manifest.find("System\\dsound.dll=");
         ASSERT_NE(line, std::string::npos) << manifest;
         manifest.erase(line, manifest.find('\n', line) + 1 - line);
         testkit::write_text(manifest_path(root), manifest);
       },
       false,
       {},
       true},
      {"the install manifest lost",
       [&](const fs::path& root) {
         installed_over_own(root);
         fs::remove(manifest_path(root));
       },
       true,
       {}},
      // The window's removal would undo the older tool's traces first: it refuses before that too.
      {"the install manifest lost beside the older tool's traces",
       [&](const fs::path& root) {
         testkit::make_lanthorn_game(root, {testkit::LanthornTrace::SamBackup});
         ASSERT_TRUE(install_spindle_files(path_to_utf8(root), spindle_files()).has_value());
         fs::remove(manifest_path(root));
       },
       true,
       {}},
  };
  // Last, as the per-user folder is every row's: the settings would go last of all, and the link
  // stops the removal there. The plan says so from the start, and so does the removal.
  if (testkit::links_can_be_made(dir_.path() / "probe")) {
    rows.push_back({"the per-user launcher.ini a link to a synced settings file",
                    [&](const fs::path& root) {
                      installed_over_own(root);
                      testkit::write_text(dir_.path() / "synced" / "launcher.ini", "[launcher]\r\n");
                      fs::create_directories(dir_.path() / "user");
                      ASSERT_FALSE(testkit::make_link(dir_.path() / "synced" / "launcher.ini",
                                                      dir_.path() / "user" / "launcher.ini"));
                    },
                    false,
                    {},
                    false,
                    1});
  }
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path root = dir_.path() / fmt::format("game {}", ++n);
    row.make(root);
    if (HasFatalFailure()) return;
    const UiState state = opened(root, Selection{}, JobMode::remove_everything);
    ASSERT_TRUE(state.plan_facts.has_value());
    const JobPlanFacts& facts = *state.plan_facts;
    const std::string shown = joined(remove_overlay_lines(state, kOverlayCharacters));
    EXPECT_EQ(shown.find("--"), std::string::npos) << shown;
    EXPECT_EQ(words(shown).find(words("files that were there before come back")), std::string::npos) << shown;
    EXPECT_EQ(facts.refusal.has_value(), row.refused);
    // The entries left come first, then what the manifest does not list.
    ASSERT_EQ(facts.removal_entries_left, row.left.size()) << shown;
    ASSERT_EQ(facts.removal_left.size(), row.left.size() + (row.unlisted ? 1 : 0) + row.links) << shown;
    EXPECT_EQ(words(shown).find(words("leaves nothing behind")), std::string::npos) << shown;
    for (std::size_t i = 0; i < row.left.size(); ++i) {
      EXPECT_TRUE(facts.removal_left[i].starts_with(row.left[i] + ": ")) << facts.removal_left[i];
    }
    if (row.unlisted) {
      EXPECT_TRUE(facts.removal_left.back().starts_with("The install manifest did not list everything"))
          << facts.removal_left.back();
    }
    for (const std::string& left : facts.removal_left) {
      EXPECT_NE(words(shown).find(words(window_words(left, install_button(state)))), std::string::npos) << shown;
    }
    if (row.refused) {
      EXPECT_NE(words(shown).find(words(window_words(*facts.refusal, install_button(state)))), std::string::npos) << shown;
    }

    const auto before = testkit::snapshot_tree(root);
    const JobResult job = run_job(job_request_of(state), JobMode::remove_everything, jobs_);
    ASSERT_FALSE(job.has_value()) << *job;
    if (row.refused) {
      // Refused before any change: the game is as it was.
      EXPECT_EQ(job.error(), *facts.refusal);
      EXPECT_EQ(testkit::snapshot_diff(before, testkit::snapshot_tree(root)), "");
      continue;
    }
    for (const std::string& left : facts.removal_left) {
      EXPECT_NE(job.error().find(left), std::string::npos) << left << "\n---\n" << job.error();
    }
    // A removal stopped by what is not an entry keeps its whole record for the next run.
    if (row.unlisted || row.links > 0) continue;
    const auto kept = read_install_manifest(root);
    ASSERT_TRUE(kept.has_value());
    std::vector<std::string> kept_paths;
    for (const ManifestFile& entry : kept->files) kept_paths.push_back(entry.path);
    EXPECT_EQ(kept_paths, row.left);
  }
}

// A game the spindle was never installed in: the remove overlay promises nothing it would not
// do. It says that nothing is taken out, in the removal's own words, and the removal then changes
// nothing, another program's DLL at the spindle's place included.
TEST_F(PlanAndJob, TheRemoveOverlayOfAGameWithoutTheSpindleSaysNothingIsTakenOut) {
  const std::vector<std::pair<const char*, const char*>> rows = {
      {"a plain game", nullptr},
      {"another program's DLL at the spindle's place", "another program's d3d9"},
  };
  int n = 0;
  for (const auto& [name, other_dll] : rows) {
    SCOPED_TRACE(name);
    const fs::path root = dir_.path() / fmt::format("plain {}", ++n);
    testkit::make_game_folder(root);
    if (other_dll) testkit::write_text(root / "System" / "d3d9.dll", other_dll);
    for (const JobMode mode : {JobMode::remove_keep_settings, JobMode::remove_everything}) {
      const UiState state = opened(root, Selection{}, mode);
      ASSERT_TRUE(state.plan_facts.has_value());
      EXPECT_TRUE(state.plan_facts->nothing_installed);
      const std::string shown = words(joined(remove_overlay_lines(state, kOverlayCharacters)));
      EXPECT_NE(shown.find(words("Nothing was installed by this tool in this game")), std::string::npos) << shown;
      EXPECT_EQ(shown.find(words("are taken out")), std::string::npos) << shown;
      EXPECT_EQ(shown.find(words("come back")), std::string::npos) << shown;

      const auto before = testkit::snapshot_tree(root);
      const JobResult job = run_job(job_request_of(state), mode, jobs_);
      ASSERT_TRUE(job.has_value()) << job.error();
      EXPECT_NE(job->find("nothing was installed by this tool"), std::string::npos) << *job;
      EXPECT_EQ(testkit::snapshot_diff(before, testkit::snapshot_tree(root)), "");
    }
  }
  // Once the spindle is installed the same overlay says what the removal takes out.
  const fs::path root = dir_.path() / "plain 1";
  ASSERT_TRUE(install_spindle_files(path_to_utf8(root), spindle_files()).has_value());
  const UiState state = opened(root, Selection{}, JobMode::remove_everything);
  ASSERT_TRUE(state.plan_facts.has_value());
  EXPECT_FALSE(state.plan_facts->nothing_installed);
}

// Another game's tool folder copied into a game with its own d3d9.dll and dsound.dll and none of
// the spindle's: the remove overlay says whose folder it is, that it goes and that this game's own
// files stay as they are, in the removal's words, and the removal then does just that.
TEST_F(PlanAndJob, TheRemoveOverlayOfACopiedToolFolderSaysWhoseItIs) {
  const fs::path other = dir_.path() / "other copy";
  testkit::make_game_folder(other);
  ASSERT_TRUE(install_spindle_files(path_to_utf8(other), spindle_files()).has_value());
  const fs::path root = dir_.path() / "this game";
  testkit::make_game_folder(root);
  testkit::write_text(root / "System" / "d3d9.dll", "this game's d3d9");
  testkit::write_text(root / "System" / "dsound.dll", "this game's dsound");
  const auto game_files = testkit::snapshot_tree(root);
  fs::copy(tool_folder(other), tool_folder(root), fs::copy_options::recursive);

  const UiState state = opened(root, Selection{}, JobMode::remove_everything);
  ASSERT_TRUE(state.plan_facts.has_value());
  ASSERT_TRUE(state.plan_facts->foreign_record.has_value());
  EXPECT_TRUE(state.plan_facts->removal_left.empty());
  const std::string shown = words(joined(remove_overlay_lines(state, kOverlayCharacters)));
  EXPECT_NE(shown.find(words(window_words(*state.plan_facts->foreign_record, install_button(state)))), std::string::npos) << shown;
  EXPECT_NE(shown.find(words("this game's own files stay as they are")), std::string::npos) << shown;
  EXPECT_EQ(shown.find(words("come back")), std::string::npos) << shown;

  const JobResult job = run_job(job_request_of(state), JobMode::remove_everything, jobs_);
  ASSERT_TRUE(job.has_value()) << job.error();
  EXPECT_NE(job->find("came from another game folder"), std::string::npos) << *job;
  EXPECT_EQ(job->find("changed by another program"), std::string::npos) << *job;
  EXPECT_EQ(testkit::snapshot_diff(game_files, testkit::snapshot_tree(root)), "");
}

// A stored game whose container or program is missing: the removal reads neither, so the window's
// removal works there as --uninstall does, and its overlay says what it takes out. REMOVE
// EVERYTHING's promise follows the removal's settings rule: where the spindle never was, the
// per-user launcher.ini (the Double Agent link) stays.
TEST_F(PlanAndJob, AGameWithAMissingFileHasTheSpindleRemovedAsTheOverlaySays) {
  for (const char* missing : {"dynamic-pc.umd", "splintercell3.exe"}) {
    SCOPED_TRACE(missing);
    const fs::path root = dir_.path() / fmt::format("without {}", missing);
    testkit::make_game_folder(root);
    ASSERT_TRUE(install_spindle_files(path_to_utf8(root), spindle_files()).has_value());
    fs::remove(root / "System" / missing);
    ASSERT_FALSE(gather_install_status(root, default_status_services()).has_value());
    const UiState state = opened(root, Selection{}, JobMode::remove_everything);
    ASSERT_TRUE(state.plan_facts.has_value());
    EXPECT_FALSE(state.plan_facts->refusal.has_value()) << *state.plan_facts->refusal;
    const std::string shown = words(joined(remove_overlay_lines(state, kOverlayCharacters)));
    EXPECT_NE(shown.find(words("The spindle and the content it installed are taken out")), std::string::npos) << shown;

    const JobResult job = run_job(job_request_of(state), JobMode::remove_everything, jobs_);
    ASSERT_TRUE(job.has_value()) << job.error();
    EXPECT_NE(job->find("Uninstall: 4 spindle file(s) removed"), std::string::npos) << *job;
    EXPECT_FALSE(fs::exists(root / "System" / "d3d9.dll"));
    EXPECT_FALSE(fs::exists(tool_folder(root)));
  }

  // Only the older tool's traces, and the per-user launcher.ini with the Double Agent link: the
  // removal keeps that file, and the overlay no longer promises that nothing is left on this PC.
  const fs::path root = dir_.path() / "older tool only";
  testkit::make_lanthorn_game(root, {testkit::LanthornTrace::Marker});
  testkit::write_text(dir_.path() / "user" / "launcher.ini", "[launcher]\r\ndouble-agent-exe=D:\\DA\\x.exe\r\n");
  const UiState state = opened(root, Selection{}, JobMode::remove_everything);
  ASSERT_TRUE(state.plan_facts.has_value());
  const std::string shown = words(joined(remove_overlay_lines(state, kOverlayCharacters)));
  EXPECT_EQ(shown.find(words("leaves nothing behind, on this PC as well")), std::string::npos) << shown;
  EXPECT_NE(shown.find(words("your launcher.ini on this PC (with the Double Agent link) stays, since it names no "
                             "game folder and the spindle is not installed in this game")),
            std::string::npos)
      << shown;
  const JobResult job = run_job(job_request_of(state), JobMode::remove_everything, jobs_);
  ASSERT_TRUE(job.has_value()) << job.error();
  EXPECT_TRUE(fs::exists(dir_.path() / "user" / "launcher.ini")) << *job;

  // A per-user file without that link is not said to hold one.
  testkit::write_text(dir_.path() / "user" / "launcher.ini", "[launcher]\r\npreview=green\r\n");
  const UiState unlinked = opened(root, Selection{}, JobMode::remove_everything);
  ASSERT_TRUE(unlinked.plan_facts.has_value());
  const std::string said = words(joined(remove_overlay_lines(unlinked, kOverlayCharacters)));
  EXPECT_NE(said.find(words("your launcher.ini on this PC stays, since")), std::string::npos) << said;
  EXPECT_EQ(said.find(words("with the Double Agent link")), std::string::npos) << said;
}

// A copy of the spindle's own d3d9.dll in the backup folder of a game that never had one: --verify,
// the remove overlay and the removal say once what it is, and the first removal takes it out.
TEST_F(PlanAndJob, ACopyOfTheSpindlesFileInTheBackupFolderIsSaidOnceAndGoes) {
  const fs::path root = dir_.path() / "game";
  testkit::make_game_folder(root);
  ASSERT_TRUE(install_spindle_files(path_to_utf8(root), spindle_files()).has_value());
  fs::create_directories(backup_folder(root));
  fs::copy_file(root / "System" / "d3d9.dll", backup_folder(root) / "d3d9.dll");
  const std::string what =
      "System\\BriscaSpindle\\backup\\d3d9.dll: a copy of the spindle's own d3d9.dll, no original of this game";

  const CommandReply verified = cmd_verify(path_to_utf8(root), default_status_services());
  const std::vector<std::string> report = json_string_array(verified.json, "report");
  EXPECT_NE(std::ranges::find(report, what + "; --uninstall removes it"), report.end()) << verified.json;

  const UiState state = opened(root, Selection{}, JobMode::remove_everything);
  ASSERT_TRUE(state.plan_facts.has_value());
  EXPECT_TRUE(state.plan_facts->removal_left.empty()) << state.plan_facts->removal_left.front();
  const std::string shown = words(joined(remove_overlay_lines(state, kOverlayCharacters)));
  EXPECT_NE(shown.find(words("- System\\BriscaSpindle\\backup\\d3d9.dll: a copy of the spindle's own d3d9.dll, no "
                             "original of this game; UNINSTALL removes it")),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find(words("leaves nothing behind, on this PC as well")), std::string::npos) << shown;

  const JobResult job = run_job(job_request_of(state), JobMode::remove_everything, jobs_);
  ASSERT_TRUE(job.has_value()) << job.error();
  EXPECT_FALSE(fs::exists(tool_folder(root))) << *job;
  EXPECT_FALSE(fs::exists(root / "System" / "d3d9.dll")) << *job;
}

// An install where the manifest was lost says before CONTINUE that it takes the backups as the
// game's originals, and the install then records them so.
TEST_F(PlanAndJob, TheInstallOverlaySaysWhatAnInstallWithoutAManifestTakesAsOriginals) {
  const fs::path root = dir_.path() / "game";
  testkit::make_game_folder(root);
  testkit::write_text(root / "System" / "d3d9.dll", "the game's d3d9");
  ASSERT_TRUE(install_spindle_files(path_to_utf8(root), spindle_files()).has_value());
  fs::remove(manifest_path(root));

  const UiState state = opened(root, Selection{}, JobMode::install);
  ASSERT_TRUE(state.plan_facts.has_value());
  ASSERT_FALSE(state.plan_facts->refusal.has_value()) << *state.plan_facts->refusal;
  const std::string shown = words(joined(install_overlay_lines(state, kOverlayCharacters)));
  EXPECT_NE(shown.find(words(fmt::format("No install manifest records this game's originals: the install takes "
                                         "d3d9.dll in {} as the game's own, and UNINSTALL puts it back.",
                                         path_to_utf8(backup_folder(root))))),
            std::string::npos)
      << shown;

  const JobResult job = run_job(job_request_of(state), JobMode::install, jobs_);
  ASSERT_TRUE(job.has_value()) << job.error();
  const auto manifest = read_install_manifest(root);
  ASSERT_TRUE(manifest.has_value());
  const auto d3d9 = std::ranges::find_if(manifest->files,
                                         [](const ManifestFile& entry) { return entry.path == "System\\d3d9.dll"; });
  ASSERT_NE(d3d9, manifest->files.end());
  EXPECT_EQ(d3d9->origin, FileOrigin::replaced);
  EXPECT_EQ(testkit::read_text(backup_folder(root) / "d3d9.dll"), "the game's d3d9");
}

// The install overlay names the files at the spindle's places that the install backs up and
// replaces, each the player's fix by the program its version resource names (or by its path), with
// the plugins that lose their loader, and says that the game runs without them until UNINSTALL
// puts them back; the install then keeps exactly those in the backup folder and its result says
// the same. The spindle's own files, found again without a manifest or renewed, are not named.
TEST_F(PlanAndJob, TheInstallOverlayNamesTheFilesItBacksUp) {
  struct Row {
    const char* name;
    std::function<void(const fs::path& root)> make;
    std::vector<std::string> replaced;
    std::vector<std::string> named;  // the overlay's item of each
  };
  const std::vector<Row> rows = {
      {"another program's DLL and the game's own dsound.dll",
       [](const fs::path& root) {
         testkit::make_game_folder(root);
         testkit::write_text(root / "System" / "d3d9.dll", "another program's d3d9");
         testkit::write_text(root / "System" / "dsound.dll", "the game's dsound");
       },
       {"System\\d3d9.dll", "System\\dsound.dll"},
       {"System\\d3d9.dll", "System\\dsound.dll"}},
      {"DSOAL and an ASI loader with a widescreen plugin",
       [](const fs::path& root) {
         testkit::make_game_folder(root);
         testkit::write_file(root / "System" / "dinput8.dll", testkit::other_program_dll("loader", "Ultimate ASI Loader"));
         testkit::write_file(root / "System" / "dsound.dll", testkit::other_program_dll("dsoal", "DSOAL"));
         testkit::write_file(root / "System" / "dsoal-aldrv.dll", testkit::other_program_dll("al", "OpenAL Soft"));
         testkit::write_text(root / "System" / "scripts" / "Widescreen.asi", "widescreen fix");
       },
       {"System\\dinput8.dll", "System\\dsound.dll", "System\\dsoal-aldrv.dll"},
       {"System\\dinput8.dll (calls itself \"Ultimate ASI Loader\") with the plugin it loads, "
        "System\\scripts\\Widescreen.asi",
        "System\\dsound.dll (calls itself \"DSOAL\")", "System\\dsoal-aldrv.dll (calls itself \"OpenAL Soft\")"}},
      {"the spindle installed already",
       [](const fs::path& root) {
         testkit::make_game_folder(root);
         testkit::write_text(root / "System" / "d3d9.dll", "another program's d3d9");
         ASSERT_TRUE(install_spindle_files(path_to_utf8(root), spindle_files()).has_value());
       },
       {},
       {}},
      {"the spindle's files without their manifest",
       [](const fs::path& root) {
         testkit::make_game_folder(root);
         testkit::write_text(root / "System" / "d3d9.dll", "another program's d3d9");
         ASSERT_TRUE(install_spindle_files(path_to_utf8(root), spindle_files()).has_value());
         fs::remove(manifest_path(root));
       },
       {},
       {}},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path root = dir_.path() / fmt::format("replaced {}", ++n);
    row.make(root);
    if (HasFatalFailure()) return;
    const UiState state = opened(root, Selection{}, JobMode::install);
    ASSERT_TRUE(state.plan_facts.has_value());
    EXPECT_EQ(state.plan_facts->replaced_files, row.replaced);
    const std::string shown = words(joined(install_overlay_lines(state, kOverlayCharacters)));
    if (!row.named.empty()) {
      std::string said = "> REPLACED ........ ";
      for (const std::string& item : row.named) said += (item == row.named.front() ? "" : "; ") + item;
      said += fmt::format(" - the game runs without {} while this version of the spindle is installed; UNINSTALL puts "
                          "{} back.",
                          row.named.size() == 1 ? "it" : "them", row.named.size() == 1 ? "it" : "them");
      EXPECT_NE(shown.find(words(said)), std::string::npos) << said << "\nin:\n" << shown;
    } else {
      EXPECT_EQ(shown.find(words("> REPLACED")), std::string::npos) << shown;
    }

    // Each named file is in System; its backup goes into the backup folder under its name.
    const auto name_of = [](const std::string& rel) { return rel.substr(rel.rfind('\\') + 1); };
    std::vector<std::string> before;
    for (const std::string& rel : row.replaced) before.push_back(testkit::read_text(root / "System" / name_of(rel)));
    const JobResult job = run_job(job_request_of(state), JobMode::install, jobs_);
    ASSERT_TRUE(job.has_value()) << job.error();
    for (std::size_t i = 0; i < row.replaced.size(); ++i) {
      EXPECT_EQ(testkit::read_text(backup_folder(root) / name_of(row.replaced[i])), before[i]) << row.replaced[i];
    }
    // The job's result names the same files, and that the game runs without them; over a spindle
    // that stands in a file's place already, it says so again (START says it meanwhile).
    EXPECT_NE(words(*job).find(words("the game runs without")), std::string::npos) << *job;
    for (const std::string& item : row.named) EXPECT_NE(words(*job).find(words(item)), std::string::npos) << *job;
    if (row.named.empty()) {
      EXPECT_NE(words(*job).find(words("without System\\d3d9.dll,")), std::string::npos) << *job;
    }
  }
}

}  // namespace
}  // namespace bs::ui
