/*
 * Checks the JSON text of the status and verify replies, through the commands on temporary folders
 * and through install_status_json on status values filled in by hand. The command tests pass stub
 * services, so what those services report is fixed and the folder supplies the rest. The
 * hand-filled tests walk a table of cases, with one status built per row. Long replies are
 * compared by their start, their end or a fragment, while the short error replies are compared
 * whole together with their code.
 */
#include "report/status_reply.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "auswahl/selection_file.h"
#include "json/json.h"
#include "testkit/files.h"
#include "testkit/game_folder.h"
#include "testkit/temp_dir.h"
#include "text/utf8.h"

namespace bs {
namespace {

namespace fs = std::filesystem;

// Services of a game without Enhanced SCCT and without the older tool's files.
StatusServices plain_services() {
  StatusServices services;
  services.detect_enhanced = [](const fs::path&) -> std::optional<EnhancedFacts> { return std::nullopt; };
  services.detect_enhanced_version = [](const fs::path&) -> std::optional<EnhancedVersionFact> {
    return std::nullopt;
  };
  services.list_leftovers = [](const fs::path&) { return std::vector<std::string>{}; };
  // Mode 0 reads as "none" in the reply's `enhanced` member; EnhancedVersionMembers sets 1 and
  // expects "beside".
  services.detect_loader_mode = [](const fs::path&, const std::optional<InstallManifest>&) {
    return std::uint8_t{0};
  };
  // Empty totals are returned as a value of the std::expected, so the loose file check counts as
  // carried out and not as failed.
  services.check_loose_files = [](const fs::path&, std::span<const std::string>,
                                  std::span<const LooseFile>) -> std::expected<LooseCheckTotals, std::string> {
    return LooseCheckTotals{};
  };
  return services;
}

TEST(StatusReply, GameWithoutSpindle) {
  testkit::TempDir dir;
  const fs::path root = testkit::make_game_folder(dir.path() / "Chaos Theory");
  const CommandReply reply = cmd_status(path_to_utf8(root), plain_services());
  EXPECT_EQ(reply.code, kCodeSuccess);
  // The compared start stops after the first DLL, so the other entries of `dlls` are left open
  // here.
  const std::string expected_start = "{\"ok\":true,\"pfad\":" + json_escape(path_to_utf8(root)) +
                                     ",\"installiert\":null,\"spiel_laeuft\":false,\"dlls\":{\"d3d9.dll\":false,";
  EXPECT_EQ(reply.json.substr(0, expected_start.size()), expected_start) << reply.json;
  EXPECT_NE(reply.json.find(",\"content\":[],\"selection\":{\"pistol\":\"standard\","), std::string::npos);
  // The reply must close right after `game_uninstalled`: the notes, the originals that are back
  // and the backup members are written only when they have entries, and this folder gives none.
  const std::string expected_end =
      "\"goggles\":\"original\"},\"legacy\":[],\"enhanced\":\"none\",\"umd_extracted\":false,"
      "\"hud_layouts_stale\":false,\"enhanced_made_for\":\"1.0\",\"enhanced_installed\":null,"
      "\"enhanced_version\":null,\"spindle_files\":[],\"spindle\":\"not_installed\",\"spindle_places_taken\":[],"
      "\"spindle_files_missing\":[],\"spindle_step\":null,\"game_uninstalled\":false}";
  // A reply shorter than the expected end would wrap the unsigned subtraction below and make
  // substr throw, so the test stops here first.
  ASSERT_GE(reply.json.size(), expected_end.size());
  EXPECT_EQ(reply.json.substr(reply.json.size() - expected_end.size()), expected_end) << reply.json;
}

TEST(StatusReply, SelectionComesFromTheGameCopyOfLauncherIni) {
  testkit::TempDir dir;
  const fs::path root = testkit::make_game_folder(dir.path() / "game");
  Selection selection{};
  // Only the rifle row is changed. The pistol must still read "standard", which would show a
  // choice that landed in the wrong row.
  selection[kRowRifle] = kWeaponHighDetail;
  // If the save failed, the check below would only see the selection of a game without a saved
  // one, so nothing after it would mean anything.
  ASSERT_TRUE(save_selection(root, selection));
  const CommandReply reply = cmd_status(path_to_utf8(root), plain_services());
  EXPECT_NE(reply.json.find("\"selection\":{\"pistol\":\"standard\",\"rifle\":\"high-detail\","), std::string::npos)
      << reply.json;
}

TEST(StatusReply, EnhancedVersionMembers) {
  // The two expected texts are raw JSON with their quotes, so a null and a string are told apart.
  struct Case {
    std::optional<EnhancedVersionFact> fact;
    std::string installed;
    std::string version;
  };
  // No fact gives null twice. "supported" takes its version from kEnhancedScctMadeFor, which is
  // why the empty text in the fact still comes out as "1.0". "other" passes the fact's own text
  // on, and its quotes show that it is escaped. "unknown" keeps the kind but has no version.
  const Case cases[] = {
      {std::nullopt, "null", "null"},
      {EnhancedVersionFact{"supported", ""}, "\"supported\"", "\"1.0\""},
      {EnhancedVersionFact{"other", "1.3 \"beta\""}, "\"other\"", "\"1.3 \\\"beta\\\"\""},
      {EnhancedVersionFact{"unknown", ""}, "\"unknown\"", "null"},
  };
  for (const Case& c : cases) {
    InstallStatus status;
    status.root = "C:/Games/SCCT";
    status.enhanced_version = c.fact;
    status.loader_mode = 1;
    status.installed_version = "2.01";
    status.spindle_files = {"System\\d3d9.dll"};
    status.dlls = {{"d3d9.dll", true}, {"dinput8.dll", false}};
    status.content = {"Data\\Magma\\DataPC\\hud.mgm"};
    status.legacy = {"SCCT_Lanthorn.ini"};
    // Paths hold one backslash in memory and two in the JSON, which makes four in the literals
    // below: System\d3d9.dll is written there as System\\\\d3d9.dll.
    const std::string json = install_status_json(status, Selection{});
    EXPECT_NE(json.find(",\"installiert\":\"2.01\",\"spiel_laeuft\":false,"
                        "\"dlls\":{\"d3d9.dll\":true,\"dinput8.dll\":false},"
                        "\"content\":[\"Data\\\\Magma\\\\DataPC\\\\hud.mgm\"],"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"legacy\":[\"SCCT_Lanthorn.ini\"],\"enhanced\":\"beside\","), std::string::npos) << json;
    const std::string end = "\"enhanced_made_for\":\"1.0\",\"enhanced_installed\":" + c.installed +
                            ",\"enhanced_version\":" + c.version +
                            ",\"spindle_files\":[\"System\\\\d3d9.dll\"],\"spindle\":\"installed\",\"spindle_places_taken\":[],"
                            "\"spindle_files_missing\":[],\"spindle_step\":null,\"game_uninstalled\":false}";
    EXPECT_EQ(json.substr(json.size() - end.size()), end) << json;
  }
}

// Launchers key on "installiert": it is the manifest's version wherever one is there, whatever
// stands of the spindle; "spindle" carries the verdict beside it.
TEST(StatusReply, InstalledIsTheManifestsVersionAndSpindleTheVerdict) {
  struct Case {
    const char* name;
    ManifestState manifest;
    std::optional<std::string> version;
    std::vector<std::string> here;  // the spindle's files standing in the game
    const char* installiert;
    const char* spindle;
    bool uninstalled = false;  // the game's store uninstalled it, the tool's files left
  };
  // The version and the verdict move apart on purpose in these rows: "2.01" stands beside
  // installed, incomplete and copied_record alike, while a missing version goes with not_installed
  // even where a manifest exists.
  const Case cases[] = {
      {"whole", ManifestState::this_game, "2.01", {"System\\d3d9.dll", "System\\dinput8.dll"}, "\"2.01\"",
       "installed"},
      {"an ASI loader over dinput8.dll", ManifestState::this_game, "2.01", {"System\\d3d9.dll"}, "\"2.01\"",
       "incomplete"},
      {"an older version, none of its files here", ManifestState::this_game, "1.4", {}, "\"1.4\"", "incomplete"},
      {"a tool folder copied from another game", ManifestState::other_game, "2.01", {}, "\"2.01\"",
       "copied_record"},
      {"a manifest without a version", ManifestState::this_game, std::nullopt, {}, "null", "not_installed"},
      {"no manifest", ManifestState::none, std::nullopt, {}, "null", "not_installed"},
      {"the game uninstalled by its store", ManifestState::this_game, "2.01", {"System\\d3d9.dll", "System\\dinput8.dll"},
       "\"2.01\"", "installed", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallStatus status;
    status.root = "C:/Games/SCCT";
    status.manifest = c.manifest;
    status.installed_version = c.version;
    // Each manifest lists the same two files, so for a versioned manifest of this game the verdict
    // turns on `here`: both files give installed, one or none gives incomplete.
    if (c.manifest != ManifestState::none) status.listed_files = {"System\\d3d9.dll", "System\\dinput8.dll"};
    status.spindle_files = c.here;
    status.game_uninstalled = c.uninstalled;
    const std::string json = install_status_json(status, Selection{});
    // A launcher tells a game that is gone by its own member, and the step is the removal.
    EXPECT_NE(json.find(fmt::format(",\"game_uninstalled\":{}", c.uninstalled)), std::string::npos) << json;
    // The spindle is whole in this row, so its verdict brings no step of its own. As the status
    // has no notes either, install_status_json falls back to game_uninstalled_sentence, which
    // names the root.
    if (c.uninstalled) {
      EXPECT_NE(json.find(",\"spindle_step\":\"The game was uninstalled from C:/Games/SCCT: "), std::string::npos) << json;
      EXPECT_NE(json.find("--uninstall takes out the spindle's files"), std::string::npos) << json;
    }
    // The pattern runs on into the next member, so the whole value is compared and not just its
    // beginning.
    EXPECT_NE(json.find(fmt::format(",\"installiert\":{},\"spiel_laeuft\":", c.installiert)), std::string::npos)
        << json;
    EXPECT_NE(json.find(fmt::format(",\"spindle\":\"{}\",", c.spindle)), std::string::npos) << json;
  }
}

// Both commands hand the error of a failed gathering or check to game_running_reply, so one
// expected reply serves for the two.
TEST(StatusReply, NotAGameFolderIsCodeOneForBothCommands) {
  testkit::TempDir dir;
  // The folder is named but not created, so there is nothing at the path to recognise as a game.
  const std::string path = path_to_utf8(dir.path() / "nothing here");
  const std::string expected =
      error_reply(kCodeFailure, "No Splinter Cell Chaos Theory was found in " + path +
                                    ". Pick the game folder (it contains System\\splintercell3.exe).")
          .json;
  EXPECT_EQ(cmd_status(path, plain_services()), (CommandReply{expected, kCodeFailure}));
  EXPECT_EQ(cmd_verify(path, plain_services()), (CommandReply{expected, kCodeFailure}));
}

// The error says what the report line says: nothing is installed, so nothing fails to match.
TEST(VerifyReply, GameWithoutManifestFailsAsNotInstalled) {
  // The folder is a game this time, so cmd_verify gets a verification whose `ok` and `installed`
  // are both false. That picks kVerifyNotInstalledMessage over the mismatch text, and the report
  // is still sent along.
  testkit::TempDir dir;
  const fs::path root = testkit::make_game_folder(dir.path() / "game");
  EXPECT_EQ(cmd_verify(path_to_utf8(root), plain_services()),
            (CommandReply{"{\"ok\":false,\"code\":1,\"error\":\"Brisca Spindle is not installed in this game: it has "
                          "no install manifest to check against.\","
                          "\"report\":[\"not installed (no install manifest)\"]}",
                          kCodeFailure}));
}

}  // namespace
}  // namespace bs
