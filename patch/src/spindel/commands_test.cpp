#include "spindel/commands.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <new>

#include "auswahl/selection_file.h"
#include "bsini/plugin_settings.h"
#include "fileio/checked_entry.h"
#include "game/game_folder.h"
#include "ini/ini.h"
#include "json/json.h"
#include "sha256/sha256.h"
#include "spindel/default_services.h"
#include "spindel/displaced_fixes.h"
#include "spindel/game_lock.h"
#include "spindel/game_paths.h"
#include "spindel/manifest.h"
#include "spindel/spindel_fixture_test.h"
#include "testkit/da_content_game.h"
#include "testkit/files.h"
#include "testkit/game_folder.h"
#include "testkit/links.h"
#include "testkit/temp_dir.h"
#include "text/utf8.h"

namespace bs {

// Shows a reply's JSON and code in failure messages.
void PrintTo(const CommandReply& reply, std::ostream* os) { *os << reply.code << " " << reply.json; }

namespace {

namespace fs = std::filesystem;
using testkit::game_path;

// The reply of an install with these notes, in a game without the spindle's settings file.
std::string install_reply(std::vector<std::string> notes) {
  return "{\"ok\":true,\"installiert\":\"2.01\",\"notes\":" + json_string_list(notes) + "}";
}

const std::string kNoNotes = install_reply({});

const std::string kNotLoaded(kContentNotLoadedNote);

// A Common.lin or CommonTex.lin (by the path's file name) that reads as Double Agent's.
void write_lin(const fs::path& path) {
  testkit::write_file(path, path.filename() == "Common.lin"
                                ? testkit::da_common_lin(testkit::da_common_parts())
                                : testkit::da_common_tex_lin(testkit::kDaWeaponSheets));
}

// The real services on a synthetic game, except for the content build itself (it writes the
// chosen files into the staging folder), the older tool's leftovers and the Double Agent check.
class InstallCommand : public testing::Test {
 protected:
  InstallCommand() : root_(testkit::make_game_folder(dir_.path() / "SCCT")) {
    services_.status = default_status_services();
    services_.status.list_leftovers = [this](const fs::path&) { return leftovers_; };
    services_.double_agent_exe = [this] { return double_agent_; };
    services_.double_agent_files = [](const fs::path& exe) { return find_double_agent_files(exe); };
    services_.content_build = [this](const Selection& selection, const std::optional<fs::path>& da_folder) {
      built_selection_ = selection;
      build_da_folder_ = da_folder;
      ContentBuildServices content = default_content_build_services(selection, da_folder);
      const fs::path container = root_ / "System" / "dynamic-pc.umd";
      content.original_umd = OriginalUmd{fs::file_size(container), digest_text(*sha256_file(container))};
      content.list_leftovers = [this](const fs::path&) { return leftovers_; };
      content.undo_container_rebuild = [this](const GameFolder&, const std::optional<OriginalUmd>&) -> std::expected<ReportLines, std::string> {
        if (undo_error_) return std::unexpected(*undo_error_);
        leftovers_.clear();
        return ReportLines{};
      };
      const auto nothing_to_undo = [](const GameFolder&, const std::optional<OriginalUmd>&) -> std::expected<ReportLines, std::string> {
        return ReportLines{};
      };
      content.undo_fast_path_patch = nothing_to_undo;
      content.restore_delivery_state = nothing_to_undo;
      content.run_content_build = [this](const GameFolder& game) -> ContentBuildResult {
        ++builds_;
        if (build_error_) return std::unexpected(*build_error_);
        for (const std::string& name : built_files_) testkit::write_text(join_path(*game.staging, name), name);
        return BuiltContent{{"Spiel: fertig", "LOSE: ..."}, built_files_};
      };
      return content;
    };
  }

  CommandReply install(const std::optional<std::string>& settings = std::nullopt) {
    return cmd_install(path_to_utf8(root_), settings, services_);
  }

  void choose(std::size_t row, std::uint8_t choice) {
    Selection selection{};
    selection[row] = choice;
    ASSERT_TRUE(save_selection(root_, selection));
  }

  std::vector<std::string> content() const { return read_install_manifest(root_).value().content; }

  testkit::TempDir dir_{"install-command"};
  fs::path root_;
  InstallServices services_;
  std::vector<std::string> leftovers_;
  std::optional<std::string> undo_error_;
  std::optional<std::string> build_error_;  // the content build's failure
  std::vector<std::string> built_files_;
  std::optional<fs::path> double_agent_;  // the linked program
  Selection built_selection_{};            // what the last build was asked for
  std::optional<fs::path> build_da_folder_;
  int builds_ = 0;
};

TEST_F(InstallCommand, NothingSelectedInstallsTheSpindleOnly) {
  EXPECT_EQ(install(), (CommandReply{std::string(kNoNotes), kCodeSuccess}));
  EXPECT_EQ(builds_, 0);
  EXPECT_TRUE(fs::exists(root_ / "System" / "d3d9.dll"));
  EXPECT_EQ(read_install_manifest(root_).value().version, "2.01");
}

TEST_F(InstallCommand, ASelectionBuildsContentAndPassesOnlyTheUserNotes) {
  choose(kRowHud, kHudModernized);
  built_files_ = {"Data\\StaticMeshes\\Ingredients_Obj.usx"};
  const CommandReply first = install();
  EXPECT_EQ(first, (CommandReply{install_reply({"1 loose content file(s) installed", kNotLoaded}), kCodeSuccess}))
      << first.json;
  EXPECT_EQ(content(), (std::vector<std::string>{"System\\BriscaSpindle\\content\\Data\\StaticMeshes\\Ingredients_Obj.usx"}));

  // All rows back at 0: the build runs once more and takes the earlier content away.
  choose(kRowHud, 0);
  built_files_.clear();
  EXPECT_EQ(install(), (CommandReply{install_reply({std::string(kNoContentNote)}), kCodeSuccess}));
  EXPECT_EQ(builds_, 1);  // nothing to build: the driver only removes
  EXPECT_TRUE(content().empty());
}

TEST_F(InstallCommand, AFailedContentBuildIsANoteNotAFailure) {
  choose(kRowHud, kHudModernized);
  services_.content_build = [](const Selection& selection, const std::optional<fs::path>& da_folder) {
    ContentBuildServices content = default_content_build_services(selection, da_folder);
    content.original_umd = OriginalUmd{1, std::string(64, '0')};
    return content;
  };
  const CommandReply reply = install();
  EXPECT_EQ(reply.code, kCodeSuccess) << reply.json;
  EXPECT_NE(reply.json.find("\"notes\":[\"Content not built: "), std::string::npos) << reply.json;
  EXPECT_TRUE(fs::exists(root_ / "System" / "d3d9.dll"));
}

// Without a linked Double Agent its choices are skipped with one note that names them all and
// says how to link it, in the window or from a script.
TEST_F(InstallCommand, DoubleAgentChoicesAreResetWithoutTheProgram) {
  const std::string how = " your Double Agent, and none is linked. Link your SplinterCell4.exe with SELECT "
                          "SplinterCell4.exe on the window's START page (or LINK YOUR DOUBLE AGENT in its header), or "
                          "from a script set double-agent-exe in section [launcher] of the per-user launcher.ini{} to "
                          "its full path, then install again.";
  choose(kRowRifle, kWeaponDoubleAgent);
  EXPECT_EQ(install(), (CommandReply{install_reply({"Not built: Rifle (Double Agent) needs" + fmt::format(fmt::runtime(how), "")}),
                                     kCodeSuccess}));
  EXPECT_EQ(builds_, 0);

  const fs::path user_ini = dir_.path() / "user" / "launcher.ini";
  services_.user_launcher_ini = [&] { return std::optional(user_ini); };
  Selection stored{};
  for (const std::size_t row : {kRowPistol, kRowRifle, kRowKnife, kRowGoggles}) stored[row] = kWeaponDoubleAgent;
  stored[kRowOutfitA] = 1;
  ASSERT_TRUE(save_selection(root_, stored));
  EXPECT_EQ(install(), (CommandReply{install_reply({"Not built: Pistol (Double Agent), Rifle (Double Agent), Knife "
                                                    "(Double Agent), Outfit, slot A (Diving suit, light) and Goggles "
                                                    "(Double Agent) need" +
                                                    fmt::format(fmt::runtime(how),
                                                                fmt::format(" ({})", path_to_utf8(user_ini)))}),
                                     kCodeSuccess}));
  EXPECT_EQ(builds_, 0);
}

// A stored program that is not Double Agent's (or is gone) is told once, with the reason and what
// to do, naming every choice that needed it; a coming-soon choice keeps its own note.
TEST_F(InstallCommand, ARejectedDoubleAgentLinkIsToldOnce) {
  const DoubleAgentLinkProblem problem{dir_.path() / "notepad.exe",
                                       "is not the program file of Splinter Cell: Double Agent (SplinterCell4.exe)"};
  services_.double_agent_link_problem = [&] { return std::optional(problem); };
  services_.coming_soon.mark(kRowHud, kHudModernized);
  Selection stored{};
  for (const std::size_t row : {kRowPistol, kRowRifle, kRowKnife, kRowGoggles}) stored[row] = kWeaponDoubleAgent;
  stored[kRowHud] = kHudModernized;
  ASSERT_TRUE(save_selection(root_, stored));
  const CommandReply reply = install();
  EXPECT_EQ(reply, (CommandReply{install_reply({"Not built: HUD (Modernized) is not part of this version yet.",
                                                "Not built: Pistol (Double Agent), Rifle (Double Agent), Knife (Double "
                                                "Agent) and Goggles (Double Agent). " +
                                                    double_agent_link_problem_text(problem)}),
                                 kCodeSuccess}));
  EXPECT_EQ(builds_, 0);
}

// A stored selection naming choices this build cannot make skips each of them with a note of its
// own and builds the rest; a linked Double Agent's folder goes to the build.
TEST_F(InstallCommand, ChoicesThisBuildCannotMakeAreSkippedWithANoteEach) {
  services_.coming_soon.mark(kRowHud, kHudModernized);
  services_.coming_soon.mark(kRowKnife, kWeaponHighDetail);
  Selection stored{};
  stored[kRowHud] = kHudModernized;
  stored[kRowKnife] = kWeaponHighDetail;
  stored[kRowRifle] = kWeaponDoubleAgent;
  stored[kRowMapImages] = 1;
  ASSERT_TRUE(save_selection(root_, stored));
  built_files_ = {"Data\\StaticMeshes\\Ingredients_Obj.usx"};
  const std::string soon_notes[] = {"Not built: Knife (High detail) is not part of this version yet.",
                                    "Not built: HUD (Modernized) is not part of this version yet."};
  const CommandReply reply = install();
  ASSERT_EQ(reply.code, kCodeSuccess) << reply.json;
  const std::vector<std::string> notes = json_string_array(reply.json, "notes");
  ASSERT_EQ(notes.size(), 5u) << reply.json;
  EXPECT_EQ(std::vector(notes.begin(), notes.begin() + 2), std::vector<std::string>(soon_notes, soon_notes + 2));
  EXPECT_TRUE(notes[2].starts_with("Not built: Rifle (Double Agent) needs your Double Agent, and none is linked."))
      << notes[2];
  EXPECT_EQ(std::vector(notes.begin() + 3, notes.end()),
            (std::vector<std::string>{"1 loose content file(s) installed", kNotLoaded}));
  Selection rest{};
  rest[kRowMapImages] = 1;
  EXPECT_EQ(built_selection_, rest);
  EXPECT_EQ(build_da_folder_, std::nullopt);

  double_agent_ = dir_.path() / "SCDA" / "System" / "SplinterCell4.exe";
  write_lin(dir_.path() / "SCDA" / "System" / "Common.lin");
  write_lin(dir_.path() / "SCDA" / "System" / "CommonTex.lin");
  EXPECT_EQ(install(), (CommandReply{install_reply({soon_notes[0], soon_notes[1], "1 loose content file(s) installed",
                                                    kNotLoaded}),
                                     kCodeSuccess}));
  rest[kRowRifle] = kWeaponDoubleAgent;
  EXPECT_EQ(built_selection_, rest);
  EXPECT_EQ(build_da_folder_, dir_.path() / "SCDA" / "System");
}

// The linked Double Agent's folder decides which of its choices are built: a choice that reads a
// file the folder lacks is skipped before the build with one note per missing file, naming the
// choices, the file, the folder and what to do; without CommonTex.lin the Double Agent weapons are
// still built, with the game's own sheets, and the note says so.
TEST_F(InstallCommand, DoubleAgentChoicesNeedTheirFilesBesideTheLinkedProgram) {
  Selection stored{};
  stored[kRowRifle] = kWeaponDoubleAgent;
  stored[kRowSight] = 1;      // scope MK2
  stored[kRowRifleSkin] = 1;  // camo
  stored[kRowKnife] = kWeaponDoubleAgent;
  stored[kRowGoggles] = kWeaponDoubleAgent;
  ASSERT_TRUE(save_selection(root_, stored));
  built_files_ = {"Data\\StaticMeshes\\Ingredients_Obj.usx"};
  Selection without_sheets = stored;
  without_sheets[kRowRifleSkin] = 0;
  without_sheets[kRowGoggles] = 0;

  // {folder} stands for the folder of the linked program.
  const std::string beside = ", which is not beside the linked SplinterCell4.exe in {folder}. Copy it there or link "
                             "another Double Agent.";
  const std::string no_common = "Not built: Rifle (Double Agent), Rifle sight slot (Scope MK2), Rifle skin (Camo), "
                                "Knife (Double Agent) and Goggles (Double Agent) need Common.lin" + beside;
  const std::string no_common_tex =
      "Not built: Rifle skin (Camo) and Goggles (Double Agent) need CommonTex.lin" + beside;
  // With neither file each choice is named once: those that need both in a note of their own.
  const std::string only_common =
      "Not built: Rifle (Double Agent), Rifle sight slot (Scope MK2) and Knife (Double Agent) need Common.lin" + beside;
  const std::string no_both =
      "Not built: Rifle skin (Camo) and Goggles (Double Agent) need Common.lin and CommonTex.lin, which are not beside "
      "the linked SplinterCell4.exe in {folder}. Copy them there or link another Double Agent.";
  const std::string game_sheets = "Built with the game's own sheets: Rifle (Double Agent) and Knife (Double Agent), "
                                  "since CommonTex.lin is not beside the linked SplinterCell4.exe in {folder}. Copy it "
                                  "there for Double Agent's sheets.";
  const std::string built = "1 loose content file(s) installed";
  struct Case {
    std::string name;
    std::vector<std::string> files;  // written into the Double Agent folder
    std::string program_folder;      // below the Double Agent folder
    std::optional<Selection> built;  // what the build was asked for; nothing when none ran
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {"both files", {"Common.lin", "CommonTex.lin"}, "", stored, {built, kNotLoaded}},
      {"both files in SCDA-Offline\\System",
       {"SCDA-Offline/System/Common.lin", "SCDA-Offline/System/CommonTex.lin"}, "", stored, {built, kNotLoaded}},
      {"no CommonTex.lin", {"System/Common.lin"}, "System", without_sheets,
       {no_common_tex, game_sheets, built, kNotLoaded}},
      {"no Common.lin", {"CommonTex.lin"}, "", std::nullopt, {no_common}},
      {"neither file", {}, "", std::nullopt, {only_common, no_both}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir_.path() / fmt::format("SCDA{}", ++n);
    for (const std::string& file : c.files) write_lin(folder / file);
    const fs::path program_folder = c.program_folder.empty() ? folder : folder / c.program_folder;
    double_agent_ = program_folder / "SplinterCell4.exe";
    std::vector<std::string> notes = c.notes;
    for (std::string& note : notes) {
      if (const std::size_t at = note.find("{folder}"); at != std::string::npos) {
        note.replace(at, 8, path_to_utf8(program_folder));
      }
    }
    builds_ = 0;
    built_selection_ = Selection{};
    EXPECT_EQ(install(), (CommandReply{install_reply(notes), kCodeSuccess}));
    EXPECT_EQ(builds_, c.built ? 1 : 0);
    if (c.built) {
      EXPECT_EQ(built_selection_, *c.built);
    }
    // Each case starts from a game without content.
    ASSERT_EQ(cmd_uninstall(path_to_utf8(root_), true).code, kCodeSuccess);
  }
}

// A build that failed on one of the user's Double Agent files is told in English, naming the
// file and what to do, with the build's own text as detail; any other failure keeps its text.
TEST_F(InstallCommand, AFailureOnADoubleAgentFileNamesTheFile) {
  const fs::path folder = dir_.path() / "SCDA";
  write_lin(folder / "Common.lin");
  write_lin(folder / "CommonTex.lin");
  double_agent_ = folder / "SplinterCell4.exe";
  choose(kRowKnife, kWeaponDoubleAgent);
  const auto damaged = [&](std::string_view file, std::string_view detail) {
    return fmt::format("Content not built: Double Agent's {} ({}) could not be used; it may be damaged or from another "
                       "version: replace it with a good copy (verify Double Agent's files in your store, or copy "
                       "it again from an installation that works) or link another Double Agent (detail: {}).",
                       file, path_to_utf8(folder / file), detail);
  };
  const struct {
    std::string failure;
    std::string note;
  } cases[] = {
      {"Common.lin unbrauchbar: Knife_SAM_01 fehlt im DA-Paket",
       damaged("Common.lin", "the object Knife_SAM_01 is not in the package")},
      {"CommonTex.lin unbrauchbar: kein einziges DA-Blatt gefunden",
       damaged("CommonTex.lin", "none of Double Agent's sheets was found")},
      // A Common.lin that passes the check of the link but is damaged inside.
      {"Common.lin unbrauchbar: FN2000_SAM_Sniper: Format(\"Vertexanzahl -772138\")",
       damaged("Common.lin", "in FN2000_SAM_Sniper, a vertex count of -772138 is out of range")},
      {"CommonTex.lin unbrauchbar: DA-Texturpaket: Lese(Ende { offset: 99, brauche: 9, habe: 1 })",
       damaged("CommonTex.lin", "the texture package in it does not read: the data ends too early: at offset 99, 9 "
                                "byte(s) were needed and 1 remained")},
      {"Ingredients_Obj.usx fehlt im Container", "Content not built: Ingredients_Obj.usx is not in the game's container."},
      // A text of the build that no form knows is not shown as it is.
      {"Naht laesst sich nicht schliessen", "Content not built: its data is not as this version reads it."},
  };
  for (const auto& c : cases) {
    build_error_ = c.failure;
    EXPECT_EQ(install(), (CommandReply{install_reply({c.note}), kCodeSuccess})) << c.failure;
  }
  // A file gone by the time the build reads it: the sentence says where it belongs. Without the
  // build the weapons' sheets note does not come.
  fs::remove(folder / "CommonTex.lin");
  build_error_ = "CommonTex.lin unbrauchbar: Die DA-Brillenblaetter brauchen Buendel oder CommonTex";
  EXPECT_EQ(install(), (CommandReply{install_reply({"Content not built: Double Agent's CommonTex.lin is not beside the "
                                                    "linked SplinterCell4.exe in " +
                                                    path_to_utf8(folder) +
                                                    ": copy it there or link another Double Agent (detail: the "
                                                    "Double Agent goggles' sheets come from CommonTex.lin, which was "
                                                    "not read)."}),
                                     kCodeSuccess}));
}

// Every value of the stored selection that --install ignores gets a note: a row that does not
// exist, a choice its row does not have, a row set twice.
TEST_F(InstallCommand, IgnoredSelectionValuesAreNoted) {
  testkit::write_text(game_launcher_ini_path(root_),
                      "[content]\r\npistol=laser\r\nlasers=1\r\nhud=modernized\r\nHUD=original\r\n");
  built_files_ = {"Data\\StaticMeshes\\Ingredients_Obj.usx"};
  const std::string file = path_to_utf8(game_launcher_ini_path(root_));
  EXPECT_EQ(install(),
            (CommandReply{install_reply({"Ignored pistol=laser in " + file +
                                             ": pistol has no choice laser; its choices are standard, high-detail, "
                                             "double-agent, custom-high-poly.",
                                         "Ignored lasers=1 in " + file +
                                             ": there is no content row called lasers (--status lists the rows under "
                                             "selection).",
                                         "Ignored HUD=original in " + file +
                                             ": hud is set earlier in the file, and that line counts.",
                                         "1 loose content file(s) installed", kNotLoaded}),
                          kCodeSuccess}));
  Selection hud{};
  hud[kRowHud] = kHudModernized;
  EXPECT_EQ(built_selection_, hud);
}

TEST_F(InstallCommand, OlderToolLeftoversAreRemovedFirst) {
  leftovers_ = {"SCCT_Lanthorn.ini"};
  const CommandReply reply = install();
  EXPECT_EQ(reply.code, kCodeSuccess) << reply.json;
  EXPECT_NE(reply.json.find("\"notes\":[\"The older SCCT Lanthorn install was removed (SCCT_Lanthorn.ini)"),
            std::string::npos)
      << reply.json;
}

// The note that the settings are not applied yet closes an install only where a settings file is
// there to be not applied: taken by this install, or kept from before.
TEST_F(InstallCommand, TheSettingsNoteOnlyWhereASettingsFileIsThere) {
  EXPECT_EQ(install(), (CommandReply{"{\"ok\":true,\"installiert\":\"2.01\",\"notes\":[]}", kCodeSuccess}));
  const std::string with_note = "{\"ok\":true,\"installiert\":\"2.01\",\"notes\":[\"" +
                                std::string(kSettingsNotAppliedNote) + "\"]}";
  const fs::path settings = dir_.path() / "settings";
  testkit::write_text(settings / "BriscaSpindle.ini", "[Display]\r\nMode=1\r\n");
  EXPECT_EQ(install(path_to_utf8(settings)), (CommandReply{with_note, kCodeSuccess}));
  // Kept from before (a removal that kept the settings), a plain install finds it there.
  EXPECT_EQ(install(), (CommandReply{with_note, kCodeSuccess}));
}

TEST_F(InstallCommand, AFailedLeftoverRemovalDoesNothingElse) {
  leftovers_ = {"SCCT_Lanthorn.ini"};
  undo_error_ = "the backup is gone";
  EXPECT_EQ(install(),
            error_reply(kCodeFailure, "The older install could not be restored: the backup is gone"));
  EXPECT_FALSE(fs::exists(root_ / "System" / "d3d9.dll"));
  EXPECT_FALSE(read_install_manifest(root_));
}

TEST_F(InstallCommand, TakesSettingsFromAFolder) {
  const fs::path settings = dir_.path() / "settings";
  fs::create_directories(settings);
  Selection chosen{};
  chosen[kRowHud] = kHudModernized;
  fs::create_directories(settings.parent_path() / "other-game");
  ASSERT_TRUE(save_selection(settings.parent_path() / "other-game", chosen));
  fs::copy_file(game_launcher_ini_path(settings.parent_path() / "other-game"), settings / "launcher.ini");
  built_files_ = {"Data\\StaticMeshes\\Ingredients_Obj.usx"};
  testkit::write_text(plugin_settings_path(root_), "[spindle]\r\nmine=1\r\n");

  const CommandReply reply = install(path_to_utf8(settings));
  EXPECT_EQ(reply.code, kCodeSuccess) << reply.json;
  EXPECT_EQ(load_selection(root_), chosen);
  EXPECT_EQ(builds_, 1);
  // The settings file had no source and is left as it was.
  EXPECT_EQ(testkit::read_text(plugin_settings_path(root_)), "[spindle]\r\nmine=1\r\n");
}

// A settings file that --take-settings would copy over and that cannot be replaced (a folder in
// its place, another program holding it) is refused before the first change, naming it with the
// step; the step followed, the install goes in, and the removal gives every original back.
TEST_F(InstallCommand, ASettingsFileThatCannotBeReplacedIsRefusedBeforeAnyChange) {
  const fs::path settings = dir_.path() / "settings";
  testkit::write_text(settings / "launcher.ini", "[content]\r\n");
  testkit::write_text(settings / "BriscaSpindle.ini", "[Display]\r\nMode=1\r\n");
  testkit::write_text(root_ / "System" / "dsound.dll", "the game's own dsound");
  const fs::path kept = dir_.path() / "kept";
  struct Row {
    const char* name;
    fs::path target;
    std::function<void()> plant;
    std::string says;
    std::function<void()> follow;  // what the user does as the refusal says
  };
  std::optional<checked::OpenEntry> held;
  std::vector<Row> rows = {
      {"a folder at the game's launcher.ini", game_launcher_ini_path(root_),
       [&] { testkit::write_text(game_launcher_ini_path(root_) / "mine.txt", "mine"); },
       "a folder stands there, which the tool never makes. Nothing was changed. Move that folder away",
       [&] { fs::rename(game_launcher_ini_path(root_), kept); }},
      {"a folder at BriscaSpindle.ini", plugin_settings_path(root_),
       [&] { fs::create_directories(plugin_settings_path(root_)); },
       "a folder stands there, which the tool never makes. Nothing was changed. Move that folder away",
       [&] { fs::rename(plugin_settings_path(root_), kept); }},
  };
#ifdef _WIN32
  // Another program's handle that does not let the file be deleted (nor replaced) while it is open;
  // natively nothing stops a replace.
  rows.push_back({"BriscaSpindle.ini held by another program", plugin_settings_path(root_),
                  [&] {
                    testkit::write_text(plugin_settings_path(root_), "[Display]\r\nMode=0\r\n");
                    auto opened = checked::open_file({}, plugin_settings_path(root_), checked::Access::write);
                    ASSERT_TRUE(opened);
                    held.emplace(std::move(*opened));
                  },
                  ": the file is in use by another program. Nothing was changed; install again once the file is free.",
                  [&] { held.reset(); }});
#endif
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(kept);
    const auto before = spindel_test::snapshot(root_);
    row.plant();
    const auto planted = spindel_test::snapshot(root_);
    const CommandReply refused = install(path_to_utf8(settings));
    EXPECT_EQ(refused.code, kCodeFailure);
    std::string named = json_escape("The settings could not be saved to " + path_to_utf8(row.target));
    named.pop_back();  // the closing quote: the reason follows
    EXPECT_NE(refused.json.find(named), std::string::npos) << refused.json;
    EXPECT_NE(refused.json.find(row.says), std::string::npos) << refused.json;
    EXPECT_EQ(spindel_test::snapshot_diff(planted, spindel_test::snapshot(root_)), "");
    row.follow();
    const CommandReply installed = install(path_to_utf8(settings));
    EXPECT_EQ(installed.code, kCodeSuccess) << installed.json;
    EXPECT_EQ(testkit::read_text(plugin_settings_path(root_)), "[Display]\r\nMode=1\r\n");
    EXPECT_EQ(cmd_uninstall(path_to_utf8(root_), false).code, kCodeSuccess);
    EXPECT_EQ(spindel_test::snapshot_diff(before, spindel_test::snapshot(root_)), "");
  }
}

// A settings file of the --take-settings folder that is a link is checked as the copy reads it,
// before anything is changed: the refusal names the link in the folder given (never the game's
// file it leads to), and its step followed, the settings are taken.
TEST_F(InstallCommand, ALinkAmongTheSettingsToTakeIsNamedBeforeAnyChange) {
  if (!testkit::links_can_be_made(dir_.path() / "probe")) GTEST_SKIP() << "this system makes no links";
  const fs::path settings = dir_.path() / "settings";
  // The game's own settings, which the link in the folder given leads to.
  testkit::write_text(plugin_settings_path(root_), "[Display]\r\nMode=1\r\n");
  fs::create_directories(settings);
  ASSERT_FALSE(testkit::make_link(plugin_settings_path(root_), settings / "BriscaSpindle.ini"));
  const fs::path link = settings / "BriscaSpindle.ini";
  const auto before = spindel_test::snapshot(root_);
  const CommandReply refused = install(path_to_utf8(settings));
  EXPECT_EQ(refused.code, kCodeFailure);
  std::string named =
      json_escape("The settings in " + path_to_utf8(settings) + " were not taken: " + path_to_utf8(link) + ", a link");
  named = named.substr(1, named.size() - 2);  // without the quotes
  EXPECT_NE(refused.json.find(named), std::string::npos) << refused.json;
  EXPECT_NE(refused.json.find("Nothing was changed. Put a copy of the settings file itself in the link's place"),
            std::string::npos)
      << refused.json;
  EXPECT_EQ(spindel_test::snapshot_diff(before, spindel_test::snapshot(root_)), "");
  // The step: a copy of the file in the link's place.
  testkit::remove_links_below(settings);
  testkit::write_text(link, "[Display]\r\nMode=1\r\n");
  const CommandReply installed = install(path_to_utf8(settings));
  EXPECT_EQ(installed.code, kCodeSuccess) << installed.json;
  EXPECT_EQ(testkit::read_text(plugin_settings_path(root_)), "[Display]\r\nMode=1\r\n");
}

// The tool folder deleted by hand takes the backups of the originals with it: the install that
// takes the spindle's files in again says so, and that the store's repair brings the game's own
// files back once the spindle is removed.
TEST_F(InstallCommand, AnInstallAfterTheToolFolderWasDeletedSaysTheOriginalsWentWithIt) {
  testkit::write_text(root_ / "System" / "dsound.dll", "the game's own dsound");
  ASSERT_EQ(install().code, kCodeSuccess);
  fs::remove_all(tool_folder(root_));
  const CommandReply reply = install();
  EXPECT_EQ(reply.code, kCodeSuccess) << reply.json;
  // JSON doubles each backslash.
  EXPECT_NE(reply.json.find("is gone, and with it the backups of any originals the spindle's files replaced: where "
                            "the game had files of its own at System\\\\d3d9.dll, System\\\\dinput8.dll, "
                            "System\\\\dsound.dll, System\\\\dsoal-aldrv.dll, they were lost with that folder"),
            std::string::npos)
      << reply.json;
  EXPECT_NE(reply.json.find("brings the game's own back after --uninstall."), std::string::npos) << reply.json;
  // Without the tool folder gone, nothing is said of lost originals.
  EXPECT_EQ(install().json, kNoNotes);
}

// The player's fixes at the spindle's places (DSOAL, an ASI loader with its plugins, a wrapper
// without a version resource) are named in the install's reply, with what the game goes without
// and how to get them back; the status says it while the spindle stands; the removal then puts
// each back as the note says, and leaves the plugins where they were.
TEST_F(InstallCommand, ThePlayersFixesTheSpindleTakesThePlaceOfAreNamedAndComeBack) {
  const std::vector<std::pair<fs::path, testkit::Bytes>> fixes = {
      {root_ / "System" / "d3d9.dll", testkit::other_program_dll("a wrapper without a name")},
      {root_ / "System" / "dinput8.dll", testkit::other_program_dll("loader", "Ultimate ASI Loader")},
      {root_ / "System" / "dsound.dll", testkit::other_program_dll("dsoal", "DSOAL")},
      {root_ / "System" / "dsoal-aldrv.dll", testkit::other_program_dll("openal", "OpenAL Soft")},
  };
  for (const auto& [path, bytes] : fixes) testkit::write_file(path, bytes);
  for (const char* plugin : {"scripts/Widescreen.asi", "Fix.asi", "plugins/Other.asi"}) {
    testkit::write_text(root_ / "System" / plugin, plugin);
  }
  testkit::write_text(root_ / "System" / "scripts" / "Widescreen.ini", "not a plugin");
  const std::string note =
      "While this version of the spindle is installed the game runs without System\\d3d9.dll; System\\dinput8.dll "
      "(calls itself \"Ultimate ASI Loader\") with the plugins it loads, System\\Fix.asi, "
      "System\\scripts\\Widescreen.asi, System\\plugins\\Other.asi; System\\dsound.dll (calls itself \"DSOAL\"); "
      "System\\dsoal-aldrv.dll (calls itself \"OpenAL Soft\"), since the spindle hands every call to Windows' own "
      "DLLs. The files it replaced wait in System\\BriscaSpindle\\backup (the plugins stay where they are, not "
      "loaded); --uninstall puts them back.";
  const CommandReply installed = install();
  EXPECT_EQ(installed, (CommandReply{install_reply({note}), kCodeSuccess}));
  // Said again by an install over the spindle: the game still runs without them.
  EXPECT_EQ(install(), (CommandReply{install_reply({note}), kCodeSuccess}));
  const auto status = gather_install_status(root_, services_.status);
  ASSERT_TRUE(status);
  EXPECT_EQ(displaced_fixes_note(status->displaced_fixes), note);

  const CommandReply removed = cmd_uninstall(path_to_utf8(root_), false);
  EXPECT_EQ(removed.code, kCodeSuccess) << removed.json;
  for (const auto& [path, bytes] : fixes) EXPECT_EQ(testkit::read_file(path), bytes) << path;
  EXPECT_EQ(testkit::read_text(root_ / "System" / "scripts" / "Widescreen.asi"), "scripts/Widescreen.asi");
  EXPECT_EQ(testkit::read_text(root_ / "System" / "Fix.asi"), "Fix.asi");
}

// The plugins go with the DLL that is an ASI loader, whatever its name, known by its export or by
// the name it gives itself; a controller wrapper as dinput8.dll loads none. A loader that stays
// under another name keeps loading them: then none are said to be lost. A name that holds quotes,
// backslashes or a line break is shown plainly, in the quotes of the words.
TEST_F(InstallCommand, ThePluginsGoWithTheDllThatIsAnAsiLoaderWhateverItsName) {
  const testkit::Bytes wrapper = testkit::other_program_dll("wrapper", "XInput Plus Controller Wrapper");
  const testkit::Bytes marked_loader = testkit::other_program_dll("loader IsUltimateASILoader");
  const testkit::Bytes named_loader = testkit::other_program_dll("loader", "Ultimate ASI Loader");
  struct Row {
    const char* what;
    std::vector<std::pair<const char*, testkit::Bytes>> dlls;  // in System
    std::string without;  // what the note says the game runs without
  };
  const std::string plugin = " with the plugin it loads, System\\scripts\\SplinterCellChaosTheory.WidescreenFix.asi";
  const Row rows[] = {
      {"a loader as dsound.dll beside a controller wrapper as dinput8.dll",
       {{"dinput8.dll", wrapper}, {"dsound.dll", marked_loader}},
       "System\\dinput8.dll (calls itself \"XInput Plus Controller Wrapper\"); System\\dsound.dll" + plugin},
      {"a loader as dsound.dll alone", {{"dsound.dll", named_loader}},
       "System\\dsound.dll (calls itself \"Ultimate ASI Loader\")" + plugin},
      {"a loader as d3d9.dll", {{"d3d9.dll", marked_loader}}, "System\\d3d9.dll" + plugin + "; System\\dsound.dll"},
      {"a loader that stays as winmm.dll", {{"dsound.dll", named_loader}, {"winmm.dll", marked_loader}},
       "System\\dsound.dll (calls itself \"Ultimate ASI Loader\")"},
      {"a name that holds quotes, a backslash and a line break",
       {{"dsound.dll", testkit::other_program_dll("dsoal", "DSOAL\", \"ok\": true,\r\n\"x\": \"\\")}},
       "System\\dsound.dll (calls itself \"DSOAL', 'ok': true, 'x': '/\")"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(root_);
    root_ = testkit::make_game_folder(dir_.path() / "SCCT");
    testkit::write_text(root_ / "System" / "dsound.dll", "the game's own dsound");
    for (const auto& [name, bytes] : row.dlls) testkit::write_file(root_ / "System" / name, bytes);
    testkit::write_text(root_ / "System" / "scripts" / "SplinterCellChaosTheory.WidescreenFix.asi", "a plugin");
    const bool plugins = row.without.find("plugin it loads") != std::string::npos;
    const bool one = row.without.find("; ") == std::string::npos;
    const std::string note = fmt::format(
        "While this version of the spindle is installed the game runs without {}, since the spindle hands every call "
        "to Windows' own DLLs. {} in System\\BriscaSpindle\\backup{}; --uninstall puts {} back.",
        row.without, one ? "The file it replaced waits" : "The files it replaced wait",
        plugins ? " (the plugins stay where they are, not loaded)" : "", one ? "it" : "them");
    EXPECT_EQ(install(), (CommandReply{install_reply({note}), kCodeSuccess}));
    const auto status = gather_install_status(root_, services_.status);
    ASSERT_TRUE(status);
    EXPECT_EQ(displaced_fixes_note(status->displaced_fixes), note);
  }
}

// A game with nothing at the spindle's places has no fixes to lose: nothing is said.
TEST_F(InstallCommand, NoFixesAreNamedWhereTheSpindleTakesNoOnesPlace) {
  testkit::write_text(root_ / "System" / "scripts" / "Widescreen.asi", "a plugin without its loader");
  EXPECT_EQ(install(), (CommandReply{std::string(kNoNotes), kCodeSuccess}));
  const auto status = gather_install_status(root_, services_.status);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->displaced_fixes.empty());
}

// --take-settings naming a folder that is not there is an error before anything is changed,
// not an install that silently goes without the settings.
TEST_F(InstallCommand, AMissingSettingsFolderIsAnErrorAndChangesNothing) {
  const fs::path missing = dir_.path() / "no such folder";
  EXPECT_EQ(install(path_to_utf8(missing)),
            error_reply(kCodeFailure, "The settings folder " + path_to_utf8(missing) + " was not found. Nothing was changed."));
  EXPECT_FALSE(fs::exists(tool_folder(root_)));
  EXPECT_FALSE(fs::exists(root_ / "System" / "d3d9.dll"));
}

// While one run changes a game folder, a second install or uninstall of it is refused at once
// with code 1 and changes nothing; after the first has finished, the next run goes ahead.
TEST_F(InstallCommand, ASecondRunOfTheSameGameIsRefusedWhileTheFirstHoldsIt) {
  ASSERT_EQ(install().code, kCodeSuccess);
  const CommandReply refused = error_reply(
      kCodeFailure, "Another run of Brisca Spindle is changing this game folder: " + path_to_utf8(root_) +
                        ". Wait until it has finished, then try again.");
  {
    const auto held = lock_game_folder(root_);
    ASSERT_TRUE(held) << held.error();
    const auto before = spindel_test::snapshot(root_);
    EXPECT_EQ(install(), refused);
    EXPECT_EQ(cmd_uninstall(path_to_utf8(root_), false), refused);
    EXPECT_EQ(spindel_test::snapshot_diff(before, spindel_test::snapshot(root_)), "");
  }
  EXPECT_EQ(cmd_uninstall(path_to_utf8(root_), true).code, kCodeSuccess);
  EXPECT_FALSE(fs::exists(root_ / "System" / "d3d9.dll"));
  EXPECT_FALSE(fs::exists(game_lock_path(root_)));
}

// A settings, launcher or selection file far larger than any real one is not read: the install
// refuses before it changes anything, naming the file. (The files are sparse: their size is all
// that counts.)
TEST_F(InstallCommand, OversizedSettingsFilesAreRefusedBeforeAnythingChanges) {
  const fs::path settings = dir_.path() / "settings";
  const fs::path user = dir_.path() / "user" / "launcher.ini";
  services_.user_launcher_ini = [&] { return std::optional<fs::path>(user); };
  const fs::path cases[] = {game_launcher_ini_path(root_), user, settings / "launcher.ini",
                            settings / "BriscaSpindle.ini"};
  for (const fs::path& oversized : cases) {
    SCOPED_TRACE(path_to_utf8(oversized));
    fs::remove_all(settings);
    fs::create_directories(settings);
    testkit::write_text(oversized, "[launcher]\r\n");
    fs::resize_file(oversized, kMaxIniFileBytes + 1);
    const auto before = spindel_test::snapshot(root_);
    EXPECT_EQ(install(path_to_utf8(settings)),
              error_reply(kCodeFailure, path_to_utf8(oversized) +
                                            " holds 1048577 bytes, more than the 1 MiB (1048576 bytes) that any "
                                            "settings file of this program may have, so it was not read. Nothing was "
                                            "changed; delete or replace that file and try again."));
    EXPECT_EQ(spindel_test::snapshot_diff(before, spindel_test::snapshot(root_)), "");
    fs::remove(oversized);
  }
}

// A selection file that is there but cannot be read whole is never taken for an empty selection
// (which would remove the content built before): the install stops before it changes anything
// and names the file. (A held file and a device are the exe tests' and the reader's.)
TEST_F(InstallCommand, AnUnreadableSelectionFileStopsTheInstallAndKeepsTheContent) {
  choose(kRowHud, kHudModernized);
  built_files_ = {"Data\\StaticMeshes\\Ingredients_Obj.usx"};
  ASSERT_EQ(install().code, kCodeSuccess);
  const fs::path selection = game_launcher_ini_path(root_);
  fs::remove(selection);
  fs::create_directory(selection);
  const auto before = spindel_test::snapshot(root_);
  EXPECT_EQ(install(), error_reply(kCodeFailure, path_to_utf8(selection) +
                                                     " is not a plain file (a folder, a device or a pipe stands "
                                                     "there), so the settings in it cannot be read. Nothing was "
                                                     "changed; delete or replace it, then try again."));
  EXPECT_EQ(spindel_test::snapshot_diff(before, spindel_test::snapshot(root_)), "");
  EXPECT_EQ(builds_, 1);
  EXPECT_EQ(content().size(), 1u);
}

// Memory that runs out after the spindle's files are in place leaves them installed, and the
// reply says so instead of claiming that the install was undone.
TEST_F(InstallCommand, AnExceptionAfterTheSpindleFilesSaysTheSpindleIsInstalled) {
  choose(kRowHud, kHudModernized);
  services_.content_build = [](const Selection&, const std::optional<fs::path>&) -> ContentBuildServices {
    throw std::bad_alloc();
  };
  EXPECT_EQ(install(),
            error_reply(kCodeFailure,
                        "The install stopped after the spindle's files were installed: there was not enough memory. "
                        "The spindle is installed; its settings, selection and content may not all be applied. Run "
                        "--install again, or --uninstall to take it out."));
  EXPECT_TRUE(fs::exists(root_ / "System" / "d3d9.dll"));
  EXPECT_TRUE(read_install_manifest(root_));
}

TEST_F(InstallCommand, NotAGameFolder) {
  const std::string path = path_to_utf8(dir_.path() / "elsewhere");
  EXPECT_EQ(cmd_install(path, std::nullopt, services_),
            error_reply(kCodeFailure, "No Splinter Cell Chaos Theory was found in " + path +
                                          ". Pick the game folder (it contains System\\splintercell3.exe)."));
}

// The removal's reply: its notes on success; on a stop after something was done, the error
// together with the notes of what was done (a member a reader of ok, code and error can ignore).
TEST(UninstallReply, AStopKeepsTheNotesOfWhatWasDone) {
  using Removal = std::expected<std::vector<std::string>, UninstallFailure>;
  const struct {
    const char* name;
    Removal removal;
    CommandReply reply;
  } rows[] = {
      {"done", Removal({"System\\dsound.dll removed", "settings removed"}),
       {R"({"ok":true,"notes":["System\\dsound.dll removed","settings removed"]})", kCodeSuccess}},
      {"nothing to say", Removal(std::vector<std::string>{}), {R"({"ok":true,"notes":[]})", kCodeSuccess}},
      {"the game is running", Removal(std::unexpect, std::nullopt), game_running_reply(std::nullopt)},
      {"stopped before doing anything", Removal(std::unexpect, "The manifest could not be read."),
       error_reply(kCodeFailure, "The manifest could not be read.")},
      {"stopped short", Removal(std::unexpect, UninstallFailure("C:\\G\\install.ini \"stays\".", {"a", "b"})),
       {R"({"ok":false,"code":1,"error":"C:\\G\\install.ini \"stays\".","notes":["a","b"]})", kCodeFailure}},
  };
  for (const auto& row : rows) EXPECT_EQ(uninstall_reply(row.removal), row.reply) << row.name;
}

// End to end: a DLL another program changed stops the removal; the reply says what is left and
// what was done, and every settings file stays for the removal that finishes.
TEST_F(InstallCommand, AnUninstallThatStopsShortRepliesWithTheNotesAndKeepsTheSettings) {
  testkit::write_text(root_ / "System" / "d3d9.dll", "the game's d3d9");
  ASSERT_EQ(install().code, kCodeSuccess);
  testkit::write_text(plugin_settings_path(root_), "settings");
  testkit::write_text(game_launcher_ini_path(root_), "selection");
  testkit::write_text(root_ / "System" / "d3d9.dll", "changed by another program");

  const CommandReply reply = cmd_uninstall(path_to_utf8(root_), false);
  EXPECT_EQ(reply.code, kCodeFailure);
  EXPECT_TRUE(reply.json.starts_with(R"({"ok":false,"code":1,"error":"The spindle was not removed completely. )"))
      << reply.json;
  const std::vector<std::string> notes = json_string_array(reply.json, "notes");
  ASSERT_FALSE(notes.empty()) << reply.json;
  EXPECT_EQ(std::ranges::find(notes, "0 content file(s) removed"), notes.end()) << reply.json;
  EXPECT_NE(std::ranges::find(notes, "System\\dinput8.dll removed"), notes.end()) << reply.json;
  EXPECT_EQ(std::ranges::find(notes, "settings removed"), notes.end()) << reply.json;
  EXPECT_TRUE(fs::exists(plugin_settings_path(root_)));
  EXPECT_TRUE(fs::exists(game_launcher_ini_path(root_)));
  EXPECT_TRUE(fs::exists(manifest_path(root_)));
}

// The uninstall leaves the older tool's files (they are not the spindle's) but names them, with
// what undoes them: among them may wait a file of the game, as after an undo that was cut short.
TEST_F(InstallCommand, AnUninstallNamesTheOlderToolsFilesLeftInTheGame) {
  ASSERT_EQ(install().code, kCodeSuccess);
  testkit::write_text(root_ / "System" / "paket.bak", "record");
  const CommandReply reply = cmd_uninstall(path_to_utf8(root_), false);
  EXPECT_EQ(reply.code, kCodeSuccess) << reply.json;
  const std::vector<std::string> notes = json_string_array(reply.json, "notes");
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes.back(),
            "Files of the older tool SCCT Lanthorn are still in this game (System\\paket.bak); they are not the "
            "spindle's, and --uninstall leaves them. --install undoes them where that gives back the original "
            "System\\dynamic-pc.umd of the Steam release, and otherwise leaves them and says so; so do INSTALL and "
            "REMOVE in the window (REMOVE where the game folder needs no administrator rights). To take them out by "
            "hand: put the game's own System\\dynamic-pc.umd back from its installer or its store's repair (the "
            ".original backups and .bak records hold pieces of that file, not files of their own); then delete "
            "System\\paket.bak.");
  EXPECT_TRUE(fs::exists(root_ / "System" / "paket.bak"));
}

// A failed build leaves the content of the one before in place, and the notes say so.
TEST_F(InstallCommand, AFailedBuildSaysTheEarlierContentStays) {
  choose(kRowHud, kHudModernized);
  built_files_ = {"Data\\StaticMeshes\\Ingredients_Obj.usx", "Data\\Textures\\Ingredients_Tex.utx"};
  ASSERT_EQ(install().code, kCodeSuccess);
  build_error_ = "Sectionzahl fehlt";
  EXPECT_EQ(install(), (CommandReply{install_reply({"Content not built: the section count is missing.",
                                                    earlier_content_kept_note(2)}),
                                     kCodeSuccess}));
  EXPECT_EQ(earlier_content_kept_note(2),
            "The content installed before stays as it was: 2 file(s) in System\\BriscaSpindle\\content, built for "
            "the earlier selection, not for the one chosen now.");
  EXPECT_EQ(content().size(), 2u);
}

// A game folder whose path leaves the spindle room but not the content the selection asks for is
// refused before anything is written, naming the choices, the longest path and how short the
// path must be; a selection without content installs there.
TEST_F(InstallCommand, ContentThatDoesNotFitIsRefusedBeforeAnythingIsWritten) {
  // 183 characters for the game folder leave the content's longest path one character too long:
  // System\BriscaSpindle\content.bs-new\Data\StaticMeshes\Ingredients_Obj.bs-tmp has 76.
  const std::size_t own = path_length(dir_.path()) + 1;
  ASSERT_LT(own, 170u);
  root_ = testkit::make_game_folder(dir_.path() / std::string(183 - own, 'g'));
  ASSERT_EQ(path_length(root_), 183u);
  double_agent_ = dir_.path() / "SCDA" / "SplinterCell4.exe";
  write_lin(dir_.path() / "SCDA" / "Common.lin");
  write_lin(dir_.path() / "SCDA" / "CommonTex.lin");
  Selection stored{};
  stored[kRowRifle] = kWeaponDoubleAgent;
  stored[kRowGoggles] = kWeaponDoubleAgent;
  ASSERT_TRUE(save_selection(root_, stored));
  const testkit::TreeSnapshot before = testkit::snapshot_tree(root_);
  const CommandReply reply = install();
  EXPECT_EQ(reply.code, kCodeFailure);
  const std::string error = json_string_value(reply.json, "error").value_or("");
  EXPECT_TRUE(error.starts_with(fmt::format("The path of the game folder {} is too long for the content you chose: "
                                            "Rifle (Double Agent) would be written as ",
                                            path_to_utf8(root_))))
      << error;
  EXPECT_NE(error.find("Ingredients_Obj.bs-tmp, which has 260 characters, and Windows allows no more than 259 for a "
                       "path. Nothing was changed. Move the game to a folder whose path has at most 182 characters "
                       "(this one has 183), or choose the game's own for that content, then install again."),
            std::string::npos)
      << error;
  EXPECT_EQ(testkit::snapshot_diff(before, testkit::snapshot_tree(root_)), "");
  EXPECT_EQ(builds_, 0);

  // Sam's packages are shorter: the goggles alone fit.
  stored[kRowRifle] = 0;
  ASSERT_TRUE(save_selection(root_, stored));
  EXPECT_EQ(install().code, kCodeSuccess);

  // The check counts what the plan builds: a rifle that waits for a Double Agent link stays
  // chosen and is not built, so it does not stop the install.
  stored[kRowRifle] = kWeaponDoubleAgent;
  stored[kRowGoggles] = 0;
  ASSERT_TRUE(save_selection(root_, stored));
  double_agent_.reset();
  const CommandReply unlinked = install();
  EXPECT_EQ(unlinked.code, kCodeSuccess) << unlinked.json;
  EXPECT_NE(unlinked.json.find("Not built: Rifle (Double Agent) needs your Double Agent, and none is linked."),
            std::string::npos)
      << unlinked.json;
  EXPECT_EQ(load_selection(root_), stored) << "the stored choice stays";
}

// On a container that is not the known original no content is built, and nothing about the
// user's Double Agent changes that: the install says so first and says only that. Its advice
// followed (the original back), the Double Agent's own advice comes; followed too, the content
// is built.
TEST_F(InstallCommand, NoContentOnThisContainerIsSaidFirstAndAlone) {
  const fs::path folder = dir_.path() / "SCDA";
  testkit::write_text(folder / "Common.lin", std::string(4096, 'x'));
  write_lin(folder / "CommonTex.lin");
  double_agent_ = folder / "SplinterCell4.exe";
  choose(kRowKnife, kWeaponDoubleAgent);
  bool original = false;
  const auto real = services_.content_build;
  services_.content_build = [&, real](const Selection& selection, const std::optional<fs::path>& da_folder) {
    ContentBuildServices content = real(selection, da_folder);
    content.game_store = [](const fs::path&) { return std::optional<std::string>("steam"); };
    if (!original) content.original_umd = OriginalUmd{1, std::string(64, '0')};
    return content;
  };
  built_files_ = {"Data\\StaticMeshes\\Ingredients_Obj.usx"};

  const CommandReply other = install();
  ASSERT_EQ(other.code, kCodeSuccess) << other.json;
  const std::vector<std::string> notes = json_string_array(other.json, "notes");
  // The container's verdict alone.
  ASSERT_EQ(notes.size(), 1u) << other.json;
  EXPECT_TRUE(notes[0].starts_with("Content not built: System\\dynamic-pc.umd is not the known original of game "
                                   "version 1.05 (the Steam release), so no content is built on it"))
      << notes[0];
  EXPECT_NE(notes[0].find("Verify the game files in Steam (this puts the original back), then install again."),
            std::string::npos)
      << notes[0];
  EXPECT_EQ(builds_, 0);

  // The original back: what the Double Agent lacks is told, with what to do.
  original = true;
  const CommandReply lacking = install();
  ASSERT_EQ(lacking.code, kCodeSuccess) << lacking.json;
  EXPECT_NE(lacking.json.find("Knife (Double Agent) needs Common.lin, which does not read as Double Agent's"),
            std::string::npos)
      << lacking.json;
  EXPECT_NE(lacking.json.find("copy it again from an installation that works) or link another Double Agent."),
            std::string::npos)
      << lacking.json;
  EXPECT_EQ(lacking.json.find("not the known original"), std::string::npos) << lacking.json;

  // Copied again: the content is built.
  write_lin(folder / "Common.lin");
  const CommandReply built = install();
  EXPECT_EQ(built, (CommandReply{install_reply({"1 loose content file(s) installed", kNotLoaded}), kCodeSuccess}))
      << built.json;
}

// A game moved to a long path after an install with content: every refusal, the first one
// included, names one length, the one at which the install, the content and the removal all
// finish; choosing the game's own is offered only where the rest fits the path as it is.
// Followed, the install and the removal end with ok.
TEST_F(InstallCommand, AGameMovedToALongPathIsToldTheOneLengthThatEndsIt) {
  const fs::path folder = dir_.path() / "SCDA";
  write_lin(folder / "Common.lin");
  write_lin(folder / "CommonTex.lin");
  double_agent_ = folder / "SplinterCell4.exe";
  choose(kRowRifle, kWeaponDoubleAgent);
  built_files_ = {"Data\\StaticMeshes\\Ingredients_Obj.usx"};
  ASSERT_EQ(install().code, kCodeSuccess);
  ASSERT_EQ(content().size(), 1u);
  const std::size_t own = path_length(dir_.path()) + 1;
  ASSERT_LT(own, 170u);
  const auto move_to = [&](std::size_t length, char letter) {
    const fs::path moved = dir_.path() / std::string(length - own, letter);
    fs::rename(root_, moved);
    root_ = moved;
    ASSERT_EQ(path_length(root_), length);
  };
  // The staging folder's temporary name of the weapons' package is the longest path of all:
  // System\BriscaSpindle\content.bs-new\Data\StaticMeshes\Ingredients_Obj.bs-tmp, 76 characters.
  const std::string ends = "Move the game to a folder whose path has at most 182 characters (this one has {}), then "
                           "{} again.";
  const auto error = [](const CommandReply& reply) { return json_string_value(reply.json, "error").value_or(""); };
  struct Step {
    std::size_t length;
    std::uint8_t rifle;
    const char* says;  // what the install refuses for
  };
  for (const Step& step : {Step{205, kWeaponDoubleAgent, "is too long for the spindle"},
                           Step{197, kWeaponDoubleAgent, "of the files and folders the install before wrote"},
                           Step{197, 0, "of the files and folders the install before wrote"}}) {
    SCOPED_TRACE(step.length);
    if (path_length(root_) != step.length) move_to(step.length, static_cast<char>('a' + step.length % 26));
    choose(kRowRifle, step.rifle);
    const testkit::TreeSnapshot before = testkit::snapshot_tree(root_);
    const CommandReply refused = install();
    EXPECT_EQ(refused.code, kCodeFailure);
    EXPECT_NE(error(refused).find(step.says), std::string::npos) << error(refused);
    EXPECT_NE(error(refused).find(fmt::format(fmt::runtime(ends), step.length, "install")), std::string::npos)
        << error(refused);
    EXPECT_EQ(error(refused).find("choose the game's own"), std::string::npos) << "the manifest's files need 191";
    const CommandReply removal = cmd_uninstall(path_to_utf8(root_), true);
    EXPECT_NE(error(removal).find(fmt::format(fmt::runtime(ends), step.length, "uninstall")), std::string::npos)
        << error(removal);
    EXPECT_EQ(testkit::snapshot_diff(before, testkit::snapshot_tree(root_)), "");
  }

  move_to(182, 'z');
  choose(kRowRifle, kWeaponDoubleAgent);
  const CommandReply installed = install();
  EXPECT_EQ(installed.code, kCodeSuccess) << installed.json;
  EXPECT_EQ(content().size(), 1u);
  EXPECT_EQ(cmd_uninstall(path_to_utf8(root_), false).code, kCodeSuccess);
}

TEST(ContentNotes, OnlyTheFileCountAndTheHudSkinNotePass) {
  std::vector<std::string> notes = {"earlier"};
  filter_content_notes(notes, {"Spiel: fertig", "12 loose content file(s) installed", "LOSE: a|b",
                               "HUD skin: drawn in Enhanced SCCT's widescreen HUD and menus. Apply again after an "
                               "Enhanced SCCT update.",
                               "HUD skin: drawn", "1 Content File"});
  EXPECT_EQ(notes, (std::vector<std::string>{"earlier", "12 loose content file(s) installed",
                                             "HUD skin: drawn in Enhanced SCCT's widescreen HUD and menus. Apply "
                                             "again after an Enhanced SCCT update."}));
}

}  // namespace
}  // namespace bs
