#include "spindel/spindle_verdict.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "auswahl/catalogue.h"
#include "json/json.h"
#include "report/status_reply.h"
#include "spindel/install.h"
#include "spindel/manifest.h"
#include "spindel/spindel_fixture_test.h"

namespace bs {
namespace {

namespace fs = std::filesystem;

class SpindleVerdictTest : public spindel_test::GameFixture {
 protected:
  SpindleVerdict verdict() const {
    const auto status = gather_install_status(root_, status_services());
    EXPECT_TRUE(status) << status.error();
    return spindle_verdict(*status);
  }
  // The reply of --status for the game, read as the members a script reads.
  std::string status_json() const {
    const auto status = gather_install_status(root_, status_services());
    EXPECT_TRUE(status);
    return install_status_json(*status, Selection{});
  }
};

// What is in the game decides, not whether a manifest is there: the states a user meets, each
// with START's line, the bottom bar's badge and what --status says.
TEST_F(SpindleVerdictTest, TellsWhatIsInTheGame) {
  struct Row {
    const char* name;
    std::function<void()> make;
    SpindlePresence presence;
    std::string_view line;
    std::string_view badge;
    std::string_view installiert;  // JSON: the manifest's version, whatever the verdict
    std::string_view taken = "[]";    // JSON: the places that hold another program's file
    std::string_view missing = "[]";  // JSON: the listed files that are gone
    std::string_view step = "";       // words of the window's step
    std::string_view json_step = "";  // words of the command line's step
  };
  const auto install = [this] { ASSERT_TRUE(install_spindle_files(game(), files_)); };
  const Row rows[] = {
      {"nothing", [] {}, SpindlePresence::not_installed, "Spindle not installed",
       "SPINDLE NOT INSTALLED", "null"},
      {"installed", install, SpindlePresence::installed, "Spindle v2.01 installed", "SPINDLE v2.01 INSTALLED",
       "\"2.01\""},
      {"the manifest lost, the DLLs and a backup there",
       [&] {
         put("System\\d3d9.dll", "the game's d3d9");
         install();
         fs::remove(manifest_path(root_));
       },
       SpindlePresence::without_record, "Spindle's files are here without a record", "SPINDLE FILES WITHOUT A RECORD",
       "null", "[]", "[]", "Keep System\\BriscaSpindle: originals may wait in its backup folder."},
      // The spindle's DLLs copied in without their tool folder: no backup to keep.
      {"the spindle's DLLs without a tool folder",
       [&] {
         install();
         fs::remove_all(tool_folder(root_));
       },
       SpindlePresence::without_record, "Spindle's files are here without a record", "SPINDLE FILES WITHOUT A RECORD",
       "null", "[]", "[]", "System\\BriscaSpindle is not here, so no original waits in its backup folder.",
       "the notes say what brings back the game's own files"},
      {"another program's DLL where the spindle's goes, nothing of the spindle",
       [this] { put("System\\d3d9.dll", "another program's d3d9"); },
       SpindlePresence::not_installed, "Spindle not installed", "SPINDLE NOT INSTALLED", "null"},
      {"a tool folder copied from another game",
       [&] {
         install();
         const fs::path copied = root_.parent_path() / (root_.filename().string() + " copied");
         fs::copy(tool_folder(root_), copied, fs::copy_options::recursive);
         root_ = testkit::make_game_folder(root_.parent_path() / (root_.filename().string() + " here"));
         fs::copy(copied, tool_folder(root_), fs::copy_options::recursive);
       },
       SpindlePresence::copied_record, "Spindle not installed: copied tool folder",
       "TOOL FOLDER OF ANOTHER GAME", "\"2.01\""},
      // Installed only while whole: another program's DLL over the spindle's (a ReShade-style
      // install), one of the spindle's files deleted, and what a removal that stopped short at
      // another program's file leaves (the manifest and the original's backup, none of the
      // spindle's files).
      {"another program's DLL over the spindle's",
       [&] {
         install();
         put("System\\d3d9.dll", "another program's d3d9");
       },
       SpindlePresence::incomplete, "Spindle v2.01 incomplete: 3 of 4 files here", "SPINDLE v2.01 INCOMPLETE", "\"2.01\"",
       "[\"System\\\\d3d9.dll\"]"},
      {"one of the spindle's files deleted",
       [&] {
         install();
         fs::remove(at("System\\dinput8.dll"));
       },
       SpindlePresence::incomplete, "Spindle v2.01 incomplete: 3 of 4 files here", "SPINDLE v2.01 INCOMPLETE", "\"2.01\"",
       "[]", "[\"System\\\\dinput8.dll\"]", "is not in the game any more: APPLY to write the spindle's files again",
       "is not in the game any more: run --install to write the spindle's files again"},
      // One of the spindle's files copied over another's place: the spindle's, but not whole.
      {"the spindle's dinput8.dll copied over its d3d9.dll",
       [&] {
         install();
         testkit::write_file(at("System\\d3d9.dll"), testkit::read_file(at("System\\dinput8.dll")));
       },
       SpindlePresence::incomplete, "Spindle v2.01 incomplete: 3 of 4 files here", "SPINDLE v2.01 INCOMPLETE", "\"2.01\"",
       "[\"System\\\\d3d9.dll\"]", "[]",
       "System\\d3d9.dll holds another of the spindle's files than its own: APPLY to write the right one.",
       "run --install to write the right one"},
      // No install writes over a folder at a spindle's place: the step is to move it out first.
      {"a folder where one of the spindle's files goes",
       [&] {
         install();
         fs::remove(at("System\\d3d9.dll"));
         fs::create_directories(at("System\\d3d9.dll"));
       },
       SpindlePresence::incomplete, "Spindle v2.01 incomplete: 3 of 4 files here", "SPINDLE v2.01 INCOMPLETE", "\"2.01\"",
       "[\"System\\\\d3d9.dll\"]", "[]",
       "System\\d3d9.dll is a folder or a link where the spindle's file belongs: move it out of the game folder, then "
       "APPLY."},
      {"a removal stopped short at another program's DLL",
       [&] {
         put("System\\d3d9.dll", "the game's d3d9");
         install();
         put("System\\d3d9.dll", "another program's d3d9");
         ASSERT_FALSE(uninstall_from_game(game(), options()));
       },
       SpindlePresence::incomplete, "Spindle v2.01: none of its files are here", "SPINDLE v2.01 INCOMPLETE", "\"2.01\"",
       "[\"System\\\\d3d9.dll\"]"},
      // The spindle stands whole, but the backup of the player's wrapper it replaced was taken (a
      // virus scanner's quarantine): START and --status name it and what the removal does.
      {"the backup of the file the spindle replaced gone",
       [&] {
         put("System\\d3d9.dll", "the player's d3d9 wrapper");
         install();
         fs::remove(at("System\\BriscaSpindle\\backup\\d3d9.dll"));
       },
       SpindlePresence::installed, "Spindle v2.01 installed", "SPINDLE v2.01 INSTALLED", "\"2.01\"", "[]", "[]",
       "System\\d3d9.dll: the backup of the file the spindle replaced is gone, so a removal (UNINSTALL) takes out the "
       "spindle's file but cannot put back what was there before; the WHOLE MESSAGE below says what brings it back.",
       "\"spindle_backups_lost\":[\"System\\\\d3d9.dll\"]"},
      // A removal that stopped short at a spindle's file it had to leave (on a copy of the game, it
      // asks whether the backup is this game's original) keeps the record of that file alone: the
      // spindle is no longer installed, though all it lists stands.
      {"a removal stopped short at a spindle's file it left",
       [&] {
         put("System\\dsound.dll", "the game's dsound");
         install();
         const fs::path copy = root_.parent_path() / (root_.filename().string() + " copy");
         fs::copy(root_, copy, fs::copy_options::recursive);
         root_ = copy;
         ASSERT_FALSE(uninstall_from_game(game(), options()));
         ASSERT_FALSE(has("System\\d3d9.dll"));
       },
       SpindlePresence::incomplete, "Spindle v2.01 partly removed: 1 file left", "SPINDLE v2.01 PARTLY REMOVED",
       "\"2.01\"", "[]", "[]",
       "A removal stopped short here: System\\dsound.dll is left, the rest of the spindle is out. UNINSTALL again: it "
       "names what keeps it there and finishes the removal once that is dealt with.",
       "Run --uninstall again: it names what keeps it there"},
      // A copy of the whole game while the first folder stands with its install: the spindle stands,
      // but its record is not proven, and the removal asks before it puts a backup in.
      {"a copy of the game whose first folder stands",
       [&] {
         put("System\\dsound.dll", "the game's dsound");
         install();
         const fs::path copy = root_.parent_path() / (root_.filename().string() + " copy");
         fs::copy(root_, copy, fs::copy_options::recursive);
         root_ = copy;
       },
       SpindlePresence::installed, "Spindle v2.01 installed, record not proven", "SPINDLE v2.01 INSTALLED", "\"2.01\"",
       "[]", "[]",
       "a removal (UNINSTALL) takes out the spindle's files, but for each one that replaced a file it first asks "
       "whether this folder was moved or copied whole, and an install (APPLY) changes nothing until then; the WHOLE "
       "MESSAGE below says why.",
       "a removal (run --uninstall) takes out"},
      {"a manifest that cannot be read",
       [&] {
         install();
         // Cut short: a manifest that names its game ends with its end line.
         testkit::write_text(manifest_path(root_), "[install]\r\nversion=2.01\r\ngame=C:\\SCCT\r\n");
       },
       SpindlePresence::refused_record, "Spindle's install manifest cannot be read", "INSTALL MANIFEST UNREADABLE",
       "null"},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    root_ = testkit::make_game_folder(temp_.path() / fmt::format("game {}", ++n));
    row.make();
    const SpindleVerdict v = verdict();
    EXPECT_EQ(v.presence, row.presence);
    EXPECT_EQ(v.line, row.line);
    EXPECT_EQ(v.badge, row.badge);
    EXPECT_NE(v.step.value_or("").find(row.step), std::string::npos) << v.step.value_or("");
    // Every state that asks for a step names it, and only those.
    EXPECT_EQ(v.step.has_value(), (row.presence != SpindlePresence::not_installed &&
                                   row.presence != SpindlePresence::installed) ||
                                      (row.presence == SpindlePresence::installed && !row.step.empty()));
    const std::string json = status_json();
    EXPECT_NE(json.find(fmt::format("\"installiert\":{},", row.installiert)), std::string::npos) << json;
    EXPECT_NE(json.find(fmt::format("\"spindle\":\"{}\",\"spindle_places_taken\":{},\"spindle_files_missing\":{},"
                                    "\"spindle_step\":{}",
                                    spindle_presence_text(row.presence), row.taken, row.missing,
                                    v.step ? "\"" : "null")),
              std::string::npos)
        << json;
    EXPECT_NE(json.find(row.json_step), std::string::npos) << json;
  }
}

// The game's own file back at its place over the spindle's (the store's file check, or the player
// copying DSOAL back): START, --status and --verify say what stands and what each step then does,
// and the removal and the install then do exactly that.
TEST_F(SpindleVerdictTest, TheGamesOwnFileBackOverTheSpindlesIsToldAsTheStepsThenFindIt) {
  constexpr std::string_view kOriginal = "the game's dsound";
  struct Row {
    const char* name;
    bool backup_copy;  // the backup is still a copy of the file back in place
    std::string_view step;
    std::string_view json_step;
    std::string_view verify;
  };
  const Row rows[] = {
      {"copied back, the backup a copy of it", true,
       "System\\dsound.dll: the file the install replaced is back at its place, and the backup is a copy of it. APPLY to put "
       "the spindle's file there again, or UNINSTALL: it removes the copy and leaves that file.",
       "Run --install to put the spindle's file there again, or run --uninstall: it removes the copy and leaves that "
       "file.",
       "System\\dsound.dll: the file the install replaced is back at its place (not the spindle's); the backup is a "
       "copy of it, and --uninstall removes the copy and leaves the file"},
      {"copied back, the backup deleted since", false,
       "System\\dsound.dll: the file the install replaced is back at its place. APPLY to put the spindle's file there again, or "
       "UNINSTALL: it leaves that file.",
       "Run --install to put the spindle's file there again, or run --uninstall: it leaves that file.",
       "System\\dsound.dll: the file the install replaced is back at its place (not the spindle's); --uninstall leaves it there"},
  };
  int n = 0;
  for (const Row& row : rows) {
    for (const bool removal : {true, false}) {
      SCOPED_TRACE(fmt::format("{}, then {}", row.name, removal ? "UNINSTALL" : "APPLY"));
      root_ = testkit::make_game_folder(temp_.path() / fmt::format("back {}", ++n));
      put("System\\dsound.dll", kOriginal);
      install();
      put("System\\dsound.dll", kOriginal);
      if (!row.backup_copy) fs::remove(at("System\\BriscaSpindle\\backup\\dsound.dll"));

      const SpindleVerdict v = verdict();
      EXPECT_EQ(v.presence, SpindlePresence::incomplete);
      EXPECT_EQ(v.line, "Spindle v2.01 incomplete: 3 of 4 files here");
      EXPECT_EQ(v.step, row.step);
      EXPECT_TRUE(v.missing.empty());
      EXPECT_TRUE(v.taken.empty());
      const std::string json = status_json();
      EXPECT_NE(json.find("\"spindle_places_taken\":[],\"spindle_files_missing\":[]"), std::string::npos) << json;
      EXPECT_NE(json.find("\"spindle_originals_back\":[\"System\\\\dsound.dll\"]"), std::string::npos) << json;
      EXPECT_NE(json.find(row.json_step), std::string::npos) << json;
      const auto checked = verify_installation(root_, status_services());
      ASSERT_TRUE(checked);
      EXPECT_FALSE(checked->ok);
      EXPECT_TRUE(std::ranges::find(checked->lines, row.verify) != checked->lines.end())
          << spindel_test::lines_of(checked->lines);

      if (removal) {
        // The file stays as it is, the copy goes with the tool folder.
        ASSERT_TRUE(remove(options()));
        EXPECT_EQ(text("System\\dsound.dll"), kOriginal);
        EXPECT_FALSE(has("System\\BriscaSpindle"));
      } else {
        // The spindle's file in its place again, the original kept in the backup.
        ASSERT_TRUE(install_spindle_files(game(), files_));
        EXPECT_EQ(text("System\\dsound.dll"), payload(2));
        EXPECT_EQ(text("System\\BriscaSpindle\\backup\\dsound.dll"), kOriginal);
        EXPECT_EQ(verdict().presence, SpindlePresence::installed);
      }
    }
  }
}

// The player's DSOAL copied back over the spindle's dsound.dll is named as DSOAL, not as the game's
// own file; and a copy of the whole game, its first folder standing with its install, is promised
// nothing that its removal then asks about: --status carries no note that the removal puts the
// files back, and the removal asks, as the step says.
TEST_F(SpindleVerdictTest, DsoalBackAndACopyOfTheGameAreToldAsTheyStand) {
  testkit::write_file(at("System\\dsound.dll"), testkit::other_program_dll("DSOAL's dsound", "DSOAL"));
  install();
  testkit::write_file(at("System\\dsound.dll"), testkit::read_file(at("System\\BriscaSpindle\\backup\\dsound.dll")));
  EXPECT_EQ(verdict().step.value_or("").find("System\\dsound.dll (calls itself \"DSOAL\"): the file the install replaced is back at its "
                                             "place, and the backup is a copy of it."),
            0u)
      << verdict().step.value_or("");
  const auto checked = verify_installation(root_, status_services());
  ASSERT_TRUE(checked);
  EXPECT_TRUE(std::ranges::find(checked->lines,
                                "System\\dsound.dll (calls itself \"DSOAL\"): the file the install replaced is back at its place (not "
                                "the spindle's); the backup is a copy of it, and --uninstall removes the copy and "
                                "leaves the file") != checked->lines.end())
      << spindel_test::lines_of(checked->lines);
  EXPECT_EQ(status_json().find("game's own file"), std::string::npos) << status_json();

  root_ = testkit::make_game_folder(temp_.path() / "first");
  put("System\\dsound.dll", "the game's dsound");
  install();
  // Installed here, the game runs without its own dsound.dll until the removal puts it back.
  EXPECT_NE(status_json().find("--uninstall puts it back"), std::string::npos) << status_json();
  const fs::path copy = temp_.path() / "copy";
  fs::copy(root_, copy, fs::copy_options::recursive);
  root_ = copy;
  const std::string json = status_json();
  EXPECT_NE(json.find("is not proven to be this game's record"), std::string::npos) << json;
  EXPECT_EQ(json.find("puts it back"), std::string::npos) << json;
  EXPECT_EQ(json.find("The file it replaced waits"), std::string::npos) << json;
  const auto removed = uninstall_from_game(game(), options());
  ASSERT_FALSE(removed);
  ASSERT_TRUE(removed.error());
  EXPECT_NE(removed.error()->find("If this game folder was moved or copied whole"), std::string::npos)
      << *removed.error();
}

}  // namespace
}  // namespace bs
