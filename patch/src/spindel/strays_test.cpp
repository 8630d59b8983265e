#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "auswahl/catalogue.h"
#include "fileio/checked_entry.h"
#include "game/game_folder.h"
#include "platform/platform.h"
#include "spindel/install.h"
#include "spindel/manifest.h"
#include "spindel/removal_plan.h"
#include "spindel/spindel_fixture_test.h"
#include "spindel/status.h"
#include "spindel/tool_kinds.h"
#include "spindel/uninstall.h"
#include "testkit/links.h"
#include "text/utf8.h"

namespace bs {
namespace {

namespace fs = std::filesystem;
using spindel_test::lines_of;
using spindel_test::says;
using spindel_test::snapshot;
using spindel_test::snapshot_diff;
using Strings = std::vector<std::string>;

class Strays : public spindel_test::GameFixture {
 protected:
  UninstallOptions removal(bool keep_settings = false) const {
    UninstallOptions o = options();
    o.keep_settings = keep_settings;
    o.other_copies = [](const fs::path&) { return OtherCopies{}; };
    o.user_data_dir = user_dir();
    return o;
  }
  fs::path user_dir() const { return temp_.path() / "user"; }
  fs::path user_ini() const { return user_dir() / "launcher.ini"; }

  // Content of an earlier build: a loose file at the path of one of the container's entries.
  static constexpr std::string_view kContent =
      "System\\BriscaSpindle\\content\\Data\\StaticMeshes\\Ingredients_Obj.usx";
  static constexpr std::string_view kOriginal = "the game's own dsound";
};

// A file in the tool's folders that the tool never writes is the user's: the removal never calls
// it an original, never deletes it, never asks for an install to remove it, and names it with the
// step. Each row is followed as the words say, twice over (an install and a removal again, which
// must not loop), until the game is as it was and the user's file lies where the user put it.
TEST_F(Strays, AFileTheToolNeverWritesIsKeptAndNamedWithItsStep) {
  struct Row {
    const char* name;
    std::string rel;        // the user's file, below the game folder
    bool manifest_lost = false;
  };
  const Row rows[] = {
      {"Explorer's copy of a backup", "System\\BriscaSpindle\\backup\\d3d9 - Copy.dll"},
      {"Explorer's picture cache in the backup folder", "System\\BriscaSpindle\\backup\\Thumbs.db"},
      {"Explorer's copy of a backup, the manifest lost", "System\\BriscaSpindle\\backup\\dsound - Copy.dll", true},
      {"a Double Agent copy kept in the backup folder", "System\\BriscaSpindle\\backup\\SCDA\\Common.lin"},
      {"the user's readme in the content folder", "System\\BriscaSpindle\\content\\Data\\readme-user.txt"},
      {"the user's readme in the content folder, the manifest lost",
       "System\\BriscaSpindle\\content\\Data\\readme-user.txt", true},
      {"a Double Agent copy kept in the content folder", "System\\BriscaSpindle\\content\\SCDA\\SplinterCell4.exe"},
      {"a file in the content folder's place", "System\\BriscaSpindle\\content"},
      // Of a kind a build writes, but at a path no entry of the game's container has (every such
      // name is told in the table below, and followed with the real program in exe_originals).
      {"the user's texture pack in the content folder", "System\\BriscaSpindle\\content\\Textures\\MyTexturePack.utx"},
      {"the user's texture pack, the manifest lost", "System\\BriscaSpindle\\content\\Textures\\MyTexturePack.utx",
       true},
      {"a Double Agent copy holding a package in the content folder",
       "System\\BriscaSpindle\\content\\SCDA\\Textures\\sc4_Sam.utx"},
      {"the user's file directly in the tool folder", "System\\BriscaSpindle\\my-notes.txt"},
      {"the user's file directly in the tool folder, the manifest lost", "System\\BriscaSpindle\\my-notes.txt", true},
      {"a folder of the user's in the tool folder", "System\\BriscaSpindle\\mods\\pack.utx"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testkit::TempDir fresh;
    root_ = testkit::make_game_folder(fresh.path() / "game");
    put("System\\dsound.dll", kOriginal);
    const auto before = snapshot(root_);
    install();
    if (!row.rel.ends_with("\\content")) add_content(kContent);
    put(row.rel, "the user's own");
    if (row.manifest_lost) {
      fs::remove(at("System\\BriscaSpindle\\install.ini"));
      // The spindle's files without a manifest: the one install that records them, which must not
      // take the user's file for an original or for content.
      const auto refused = remove(removal());
      ASSERT_FALSE(refused);
      EXPECT_NE(refused.error()->find("Run --install once"), std::string::npos) << *refused.error();
      EXPECT_EQ(refused.error()->find(path_to_utf8(fs::path(row.rel).filename())), std::string::npos)
          << *refused.error();
      install();
      EXPECT_FALSE(std::ranges::any_of(read_install_manifest(root_)->content,
                                       [&](const std::string& c) { return same_entry(c, row.rel); }));
    }
    // Twice: the first removal, then an install and a removal again, each with the same end.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      const auto removed = remove(removal());
      ASSERT_TRUE(removed) << removed.error().value_or("the game is running");
      EXPECT_FALSE(says(*removed, "Run --install once")) << lines_of(*removed);
      EXPECT_TRUE(says(*removed, row.rel)) << lines_of(*removed);
      EXPECT_TRUE(says(*removed, "move them out of it, then run --uninstall again")) << lines_of(*removed);
      EXPECT_EQ(text(row.rel), "the user's own");
      EXPECT_EQ(text("System\\dsound.dll"), kOriginal);
      EXPECT_FALSE(has("System\\d3d9.dll"));
      // Without its manifest no record names the content's bytes: it stays as the user's, named.
      EXPECT_EQ(has(kContent), row.manifest_lost && !row.rel.ends_with("\\content"));
      if (has(kContent)) {
        EXPECT_TRUE(says(*removed, std::string(kContent))) << lines_of(*removed);
      }
      // The views say the same, and never that an install removes it.
      const Strings notes = status_notes();
      EXPECT_FALSE(says(notes, "Run --install once")) << lines_of(notes);
      EXPECT_TRUE(says(notes, row.rel)) << lines_of(notes);
      if (round == 0) install();
    }
    // A removal that finds nothing of the spindle's says so, and names the file all the same.
    const auto again = remove(removal());
    ASSERT_TRUE(again) << again.error().value_or("the game is running");
    EXPECT_EQ(again->front(), "nothing was installed by this tool");
    EXPECT_TRUE(says(*again, row.rel)) << lines_of(*again);
    // The step followed: the file moved out, the removal again, and the game is as it was.
    fs::create_directories(kept(""));
    fs::rename(at(row.rel), kept("mine"));
    if (has(kContent)) fs::rename(at(kContent), kept("content"));
    const auto last = remove(removal());
    ASSERT_TRUE(last) << last.error().value_or("the game is running");
    EXPECT_EQ(*last, Strings{"nothing was installed by this tool"});
    EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
    EXPECT_EQ(testkit::read_text(kept("mine")), "the user's own");
  }
}

// A file in the content folder that no record of the tool's names with its bytes is the user's,
// at the path of one of the container's entries or not, whether the container can be read or not:
// the removal takes out what the manifest lists and keeps every other file there, naming them
// with the step. Followed, the game is as it was.
TEST_F(Strays, WhatNoRecordNamesStaysWhateverTheContainerTells) {
  const std::string built = "System\\BriscaSpindle\\content\\Data\\Textures\\ESam_TEX.utx";
  const std::string mine = "System\\BriscaSpindle\\content\\Textures\\MyTexturePack.utx";
  const std::string container = "System\\dynamic-pc.umd";
  struct Row {
    const char* name;
    std::function<void()> spoil;
    bool tells_names;  // the container tells the user's pack from a path a build writes
  };
  const Row rows[] = {
      {"the container as it is", [] {}, true},
      {"the container missing", [&] { fs::remove(at(container)); }, false},
      {"the container damaged", [&] { put(container, "not a container"); }, false},
  };
  const std::string no_record = "No record says who wrote these files in System\\BriscaSpindle\\content: ";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testkit::TempDir fresh;
    root_ = testkit::make_game_folder(fresh.path() / "game");
    const auto before = snapshot(root_);
    install();
    add_content(kContent);
    put(built, "built by an install whose manifest was lost");
    put(mine, "the user's own");
    const std::string game_container = text(container);
    row.spoil();

    const auto kept_all = uninstall_from_game(game(), removal());
    ASSERT_TRUE(kept_all) << kept_all.error().value_or("the game is running");
    EXPECT_TRUE(says(*kept_all, "1 content file(s) removed")) << lines_of(*kept_all);
    // The package at an entry's path may be an earlier build's whose record was lost: no record says
    // who wrote it. The texture pack is at a path no build writes, where the container tells it.
    if (row.tells_names) {
      EXPECT_TRUE(says(*kept_all, no_record + built + ".")) << lines_of(*kept_all);
      EXPECT_TRUE(says(*kept_all, "(they are yours, or another program's): " + mine + ".")) << lines_of(*kept_all);
    } else {
      EXPECT_TRUE(says(*kept_all, no_record + built + ", " + mine + ".")) << lines_of(*kept_all);
    }
    EXPECT_FALSE(says(*kept_all, "that no install manifest listed")) << lines_of(*kept_all);
    EXPECT_FALSE(has(kContent));
    EXPECT_EQ(text(built), "built by an install whose manifest was lost");
    EXPECT_EQ(text(mine), "the user's own");

    put(container, game_container);
    fs::create_directories(kept(""));
    fs::rename(at(mine), kept("mine"));
    fs::rename(at(built), kept("built"));
    const auto last = uninstall_from_game(game(), removal());
    ASSERT_TRUE(last) << last.error().value_or("the game is running");
    EXPECT_EQ(*last, Strings{"nothing was installed by this tool"});
    EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
  }
}

// A package or layout of the user's in the content folder, at a path the game's container lists
// or not, in any letter case: no record of the tool's names its bytes, so before the first install
// and after one the status and the removal's plan (the UNINSTALL overlay) name it, an install whose
// content is built at its path is refused before anything changes, the install never takes it in,
// and the removal keeps it, named with the step. Followed, the game is as it was.
TEST_F(Strays, AUsersFileAtABuiltPathIsKeptNamedAndNeverBuiltOver) {
  struct Row {
    const char* name;
    std::string rel;        // below the game folder
    bool in_sams_way;       // a build of Sam's gear writes at its path
  };
  const std::string content = "System\\BriscaSpindle\\content\\";
  const Row rows[] = {
      {"a sound package, which no choice builds", content + "Data\\Sounds\\Town_Snd.uax", false},
      {"a HUD sheet, not built by this version", content + "Data\\Magma\\DataPC\\Textures\\HUD\\alarm.dds", false},
      {"Sam's package", content + "Data\\Animations\\ESam.ukx", true},
      {"Sam's package in capitals", content + "DATA\\ANIMATIONS\\ESAM.UKX", true},
      {"a layout of the user's", content + "Data\\Magma\\DataPC\\MyLayout.mgm", false},
  };
  // Names are compared as Windows compares them: under Wine the capitals may land in a folder
  // that is there already in other letters.
  const auto names = [](const std::vector<std::string>& notes, const std::string& rel) {
    return std::ranges::any_of(notes, [&](const std::string& note) {
      return ascii_lower(note).find(ascii_lower(rel)) != std::string::npos;
    });
  };
  Selection sam{};
  sam[kRowSam] = 1;
  Selection weapons{};
  weapons[kRowPistol] = 1;
  for (const Row& row : rows) {
    for (const bool installed : {false, true}) {
      SCOPED_TRACE(testing::Message() << row.name << (installed ? ", after an install" : ", before an install"));
      testkit::TempDir fresh;
      root_ = testkit::make_game_folder(fresh.path() / "game");
      const auto before = snapshot(root_);
      if (installed) {
        install();
        // The earlier build's file, with the digest that build recorded.
        add_content(kContent);
        auto manifest = read_install_manifest(root_).value();
        manifest.content_digests = {{std::string(kContent), *file_sha256_hex(at(kContent))}};
        ASSERT_TRUE(write_install_manifest(manifest, root_));
      }
      put(row.rel, "the user's own");

      EXPECT_TRUE(names(status_notes(), row.rel)) << lines_of(status_notes());
      EXPECT_TRUE(names(stays_words(plan_removal(game(), removal())), row.rel));
      // No record names it, so only the build can tell it from what it writes there: an install
      // whose content is built at its path is not refused before (the build keeps it unless its
      // bytes are the build's own).
      EXPECT_EQ(content_users_refusal(root_, sam), std::nullopt);
      // The earlier build's own file is no one's in the way.
      EXPECT_EQ(content_users_refusal(root_, weapons), std::nullopt);
      if (installed && row.in_sams_way) {
        // The earlier build's file changed since is the user's, known before anything is built.
        const std::string built = text(kContent);
        put(kContent, "changed by the user");
        const auto refused = content_users_refusal(root_, weapons);
        ASSERT_TRUE(refused);
        EXPECT_TRUE(names({*refused}, std::string(kContent)) && says({*refused}, "Nothing was changed") &&
                    says({*refused}, "were changed since"))
            << *refused;
        put(kContent, built);
      }

      install();
      EXPECT_FALSE(std::ranges::any_of(read_install_manifest(root_)->content,
                                       [&](const std::string& c) { return same_entry(c, row.rel); }));
      const auto removed = remove(removal());
      ASSERT_TRUE(removed) << removed.error().value_or("the game is running");
      EXPECT_TRUE(names(*removed, row.rel)) << lines_of(*removed);
      EXPECT_TRUE(says(*removed, "move them out of it, then run --uninstall again")) << lines_of(*removed);
      EXPECT_FALSE(has(kContent));
      EXPECT_EQ(text(row.rel), "the user's own");
      EXPECT_TRUE(names(status_notes(), row.rel)) << lines_of(status_notes());

      fs::create_directories(kept(""));
      fs::rename(at(row.rel), kept("mine"));
      const auto last = remove(removal());
      ASSERT_TRUE(last) << last.error().value_or("the game is running");
      EXPECT_EQ(*last, Strings{"nothing was installed by this tool"});
      EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
    }
  }
}

// What a run writes into its folders, by name: a backup by the name of a place the spindle's files
// go; content at the path of an entry of the game's container (any letter case, either separator),
// a temporary file of such a name, or a copy of one of Enhanced SCCT's layouts. Without a readable
// container only the layout copies are told; everything else there is left untold.
TEST_F(Strays, TheToolKnowsItsOwnFilesByName) {
  struct Row {
    std::string_view name;
    bool backup;
    ContentKind content;
    ContentKind without_container;
  };
  constexpr auto built = ContentKind::built;
  constexpr auto users = ContentKind::users;
  constexpr auto untold = ContentKind::untold;
  const Row rows[] = {
      {"d3d9.dll", true, users, untold},
      {"DSOUND.DLL", true, users, untold},
      {"BriscaSpindle.asi", true, users, untold},
      {"d3d9 - Copy.dll", false, users, untold},
      {"Thumbs.db", false, users, untold},
      {"Data\\StaticMeshes\\Ingredients_Obj.usx", false, built, untold},
      {"Data\\Animations\\ESam.ukx", false, built, untold},
      {"Data/Textures/ESam_TEX.utx", false, built, untold},
      {"DATA\\MAGMA\\DATAPC\\TEXTURES\\HUD\\HUD_WEAPONS.DDS", false, built, untold},
      {"Data\\Textures\\ESam_TEX.bs-tmp", false, built, untold},
      {"Data\\Textures\\ESam_TEX.bs0a1b2c3d.bs-tmp", false, built, untold},
      {"Data\\Magma\\DataPC\\hud.mgm", false, built, built},
      // The user's, though of a kind a build writes: no entry of the container has the name.
      {"Textures\\MyTexturePack.utx", false, users, untold},
      {"my-crosshair.dds", false, users, untold},
      {"Data\\Textures\\mine.utx", false, users, untold},
      {"Data\\Textures\\mine.bs-tmp", false, users, untold},
      {"Data\\Magma\\DataPC\\Textures\\HUD\\alarm.dds", false, users, untold},
      {"Data\\Magma\\DataPC\\Mine\\hud.mgm", false, users, untold},
      {"SCDA\\Common.lin", false, users, untold},
      {"SCDA\\System\\sc4_Sam.utx", false, users, untold},
      {"Data\\readme-user.txt", false, users, untold},
      {"Data\\usx", false, users, untold},
  };
  const ContentNames with = content_names(root_);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(is_backup_name(row.name), row.backup);
    EXPECT_EQ(with.of(row.name), row.content);
  }
  fs::remove(at("System\\dynamic-pc.umd"));
  const ContentNames without = content_names(root_);
  for (const Row& row : rows) EXPECT_EQ(without.of(row.name), row.without_container) << row.name;
}

// The settings go last, and only where they were and where the run removed the spindle: a run
// that stops keeps all of them, one that finds nothing of the spindle's keeps the per-user file
// (another copy the game search does not see may have the spindle), and the notes say what
// happened.
TEST_F(Strays, TheSettingsGoLastAndTheNotesSayWhatHappened) {
  const bool links = testkit::links_can_be_made(temp_.path() / "probe");
  struct Row {
    const char* name;
    std::function<void()> plant;
    bool keep_settings;
    Strings notes;                      // the notes of the removal (the last run)
    bool user_ini_stays;                // whether the per-user launcher.ini is there after it
    std::function<void()> first = {};  // a removal that must stop first, and what the user then does
    bool needs_links = false;
  };
  const auto settings = [&] {
    put("System\\BriscaSpindle\\BriscaSpindle.ini", "[Display]\r\n");
    testkit::write_text(user_ini(), "[launcher]\r\n");
  };
  const auto spindle_out = Strings{"System\\d3d9.dll removed",
                                   "System\\dinput8.dll removed", "System\\dsound.dll removed",
                                   "System\\dsoal-aldrv.dll removed"};
  const auto with = [](Strings notes, const Strings& more) {
    notes.insert(notes.end(), more.begin(), more.end());
    return notes;
  };
  // A game where nothing was installed never takes along a per-user file that names no game, and
  // says why.
  const std::string never_here =
      "Your launcher.ini on this PC (" + path_to_utf8(user_ini()) +
      ") stays, since it names no game folder and the spindle is not installed in this game (it has no install "
      "manifest); it holds the "
      "window's settings and the link to your Double Agent.";
  // What the removal says of a folder without the game's container (named once the row's game is made).
  const std::string missing_container = "<the container is missing>";
  const Row rows[] = {
      {"installed, with settings", [&] { install(); settings(); }, false, with(spindle_out, {"settings removed"}),
       false},
      {"installed, no settings anywhere", [&] { install(); }, false, spindle_out, false},
      {"installed, the settings kept", [&] { install(); settings(); }, true, with(spindle_out, {"settings kept"}),
       true},
      {"installed, nothing to keep", [&] { install(); }, true, spindle_out, false},
      {"a copy without the spindle", [&] { testkit::write_text(user_ini(), "[launcher]\r\n"); }, false,
       {"nothing was installed by this tool", never_here}, true},
      {"a second run after a finished removal",
       [&] {
         install();
         settings();
         ASSERT_TRUE(remove(removal()));
         testkit::write_text(user_ini(), "[launcher]\r\n");  // the window wrote it again since
       },
       false, {"nothing was installed by this tool", never_here}, true},
      {"a folder with only the game's program, the user's file in a content folder",
       [&] {
         fs::remove(at("System\\dynamic-pc.umd"));
         put("System\\BriscaSpindle\\content\\Data\\mine.usx", "the user's own");
         testkit::write_text(user_ini(), "[launcher]\r\n");
       },
       false, {"nothing was installed by this tool", missing_container}, true},
      {"a link deep in the backup folder",
       [&] {
         install();
         settings();
         fs::create_directories(at("System\\BriscaSpindle\\backup\\sub"));
         ASSERT_FALSE(testkit::make_link(temp_.path() / "elsewhere.txt", at("System\\BriscaSpindle\\backup\\sub\\x")));
       },
       // The stopped removal kept the manifest: the next one finishes with it and takes the settings.
       false, {"settings removed"}, false,
       [&] {
         const auto stopped = remove(removal());
         ASSERT_FALSE(stopped);
         EXPECT_NE(stopped.error()->find("Your settings stay until the uninstall has finished."), std::string::npos)
             << *stopped.error();
         EXPECT_EQ(text("System\\BriscaSpindle\\BriscaSpindle.ini"), "[Display]\r\n");
         EXPECT_TRUE(fs::exists(user_ini()));
         testkit::remove_links_below(at("System\\BriscaSpindle\\backup"));
       },
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.needs_links && !links) continue;
    testkit::TempDir fresh;
    root_ = testkit::make_game_folder(fresh.path() / "game");
    fs::remove_all(user_dir());
    testkit::write_text(temp_.path() / "elsewhere.txt", "not the tool's");
    row.plant();
    if (row.first) row.first();
    const auto removed = remove(removal(row.keep_settings));
    ASSERT_TRUE(removed) << removed.error().value_or("the game is running");
    Strings notes = row.notes;
    for (std::string& note : notes) {
      if (note == missing_container) note = missing_game_file_note(*locate_game_folder_to_remove_from(root_)).value_or("");
    }
    EXPECT_EQ(lines_of(*removed), lines_of(notes));
    EXPECT_EQ(fs::exists(user_ini()), row.user_ini_stays);
    EXPECT_EQ(has("System\\BriscaSpindle\\BriscaSpindle.ini"), row.keep_settings && row.user_ini_stays);
    EXPECT_FALSE(has("System\\d3d9.dll"));
    EXPECT_EQ(testkit::read_text(temp_.path() / "elsewhere.txt"), "not the tool's");
  }
}

// The game's program gone while its container is there (a virus scanner took it): every command
// names what is missing and the store's repair, and the removal takes the spindle out all the same.
TEST_F(Strays, AMissingProgramIsNamedAndTheSpindleStillComesOut) {
  put("System\\dsound.dll", kOriginal);
  const auto before = snapshot(root_);
  install();
  const std::string program = path_to_utf8(at("System\\splintercell3.exe"));
  const std::string bytes = text("System\\splintercell3.exe");
  fs::remove(at("System\\splintercell3.exe"));
  const auto status = gather_install_status(root_, status_services());
  ASSERT_FALSE(status);
  EXPECT_NE(status.error().find("The game's program " + program + " is missing"), std::string::npos) << status.error();
  EXPECT_NE(status.error().find("Verify integrity of game files"), std::string::npos) << status.error();
  const auto refused = install_spindle_files(game(), files_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(*refused.error(), status.error());

  const auto removed = remove(removal());
  ASSERT_TRUE(removed) << removed.error().value_or("the game is running");
  EXPECT_TRUE(says(*removed, "System\\dsound.dll: the file that was there before is back")) << lines_of(*removed);
  // The step the words named: the store's repair brings the program back.
  put("System\\splintercell3.exe", bytes);
  EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
}

// Something of the user's where the game has a file of its own or the spindle's file goes: every
// install names what stands there and the step, and the step followed, the install goes in and
// the removal gives the game back as it was.
TEST_F(Strays, WhatStandsInTheWayIsNamedWithItsStep) {
  const bool links = testkit::links_can_be_made(temp_.path() / "probe");
  struct Row {
    const char* name;
    std::function<void()> plant;
    std::function<std::vector<std::string>()> says;  // asked once the row's game is made
    std::function<void()> follow;
    bool needs_links = false;
  };
  const Row rows[] = {
      {"a folder where the spindle's d3d9.dll goes",
       [&] { put("System\\d3d9.dll\\mine.txt", "the user's own"); },
       [&] {
         return std::vector<std::string>{path_to_utf8(at("System\\d3d9.dll")) +
                                             " is a folder, where the spindle's d3d9.dll goes",
                                         "Nothing was changed. Move that folder out of the game folder"};
       },
       [&] {
         fs::create_directories(kept(""));
         fs::rename(at("System\\d3d9.dll"), kept("d3d9.dll"));
       }},
      {"a link that leads nowhere in the container's place",
       [&] {
         fs::create_directories(kept(""));
         fs::rename(at("System\\dynamic-pc.umd"), kept("dynamic-pc.umd"));
         ASSERT_FALSE(testkit::make_link(kept("gone.umd"), at("System\\dynamic-pc.umd")));
       },
       [&] {
         const std::string container = path_to_utf8(at("System\\dynamic-pc.umd"));
         return std::vector<std::string>{
             "The game's content container " + container + " is a link that leads nowhere",
             "Remove that link itself (" + container + "), then bring the file back with your store's repair"};
       },
       [&] {
         testkit::remove_links_below(at("System\\dynamic-pc.umd"));
         // The store's repair writes the container anew.
         fs::rename(kept("dynamic-pc.umd"), at("System\\dynamic-pc.umd"));
       },
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.needs_links && !links) continue;
    testkit::TempDir fresh;
    root_ = testkit::make_game_folder(fresh.path() / "game");
    const auto before = snapshot(root_);
    row.plant();
    for (int run = 0; run < 2; ++run) {  // every install says the same
      const auto refused = install_spindle_files(game(), files_);
      ASSERT_FALSE(refused);
      for (const std::string& words : row.says()) {
        EXPECT_NE(refused.error()->find(words), std::string::npos) << *refused.error();
      }
    }
    row.follow();
    install();
    const auto removed = remove(removal());
    ASSERT_TRUE(removed) << removed.error().value_or("the game is running");
    EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
  }
}

// A look at the game holds its folders so that another run can still delete them: a view that
// reads a backup while a removal runs never makes it fail as "another program holds it open".
TEST_F(Strays, AViewNeverBlocksARemoval) {
  put("System\\dsound.dll", kOriginal);
  const auto before = snapshot(root_);
  install();
  // What the window's status refresh does at that moment: a backup read, its folders held.
  auto view = checked::open_file(root_, at("System\\BriscaSpindle\\backup\\dsound.dll"), checked::Access::read);
  ASSERT_TRUE(view) << view.error().message();
  auto listing = checked::open_file(root_, at("System\\BriscaSpindle\\install.ini"), checked::Access::read);
  ASSERT_TRUE(listing) << listing.error().message();
  const auto removed = remove(removal());
  ASSERT_TRUE(removed) << removed.error().value_or("the game is running");
  EXPECT_EQ(text("System\\dsound.dll"), kOriginal);
  view = std::unexpected(std::error_code());
  listing = std::unexpected(std::error_code());
  // What a removal cannot delete while a reader holds it open finishes with the next one.
  if (has("System\\BriscaSpindle")) {
    ASSERT_TRUE(remove(removal()));
  }
  EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
}

}  // namespace
}  // namespace bs
