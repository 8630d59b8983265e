// Runs cut short: the process dies after any number of changes to the game folder (the kill of
// FaultyFileOps: nothing after that point reaches the disk, the roll-back included), and the
// next run, an uninstall or an install, must still give every original back byte for byte. The
// same for the content build: the next build ends where a whole one would have, and the
// uninstall leaves no content file or folder behind.

#include <gtest/gtest.h>

#include <algorithm>

#include "fileio/checked_entry.h"
#include "loose/loose_files.h"
#include "platform/platform.h"
#include "sha256/sha256.h"
#include "spindel/content_build.h"
#include "spindel/default_services.h"
#include "spindel/faulty_file_ops.h"
#include "spindel/install.h"
#include "spindel/content_record.h"
#include "spindel/manifest.h"
#include "spindel/spindel_fixture_test.h"
#include "spindel/uninstall.h"

namespace bs {
namespace {

using spindel_test::snapshot;
using spindel_test::snapshot_diff;
using Snapshot = std::map<std::string, std::string>;

class Interrupted : public spindel_test::GameFixture {
 protected:
  // A fresh game with two originals the spindle replaces; its snapshot.
  Snapshot fresh_game() {
    fresh_ = std::make_unique<testkit::TempDir>();
    root_ = testkit::make_game_folder(fresh_->path() / "game");
    put("System\\d3d9.dll", "the game's d3d9");
    put("System\\dsound.dll", "the game's dsound");
    return snapshot(root_);
  }

  // Uninstalls with the real file system; the notes, which never call an original "changed".
  std::vector<std::string> uninstall() {
    const auto notes = remove(options());
    EXPECT_TRUE(notes) << notes.error().value_or("running");
    if (!notes) return {};
    for (const std::string& note : *notes) {
      EXPECT_EQ(note.find("changed by another program"), std::string::npos) << note;
    }
    return *notes;
  }

  std::unique_ptr<testkit::TempDir> fresh_;
};

TEST_F(Interrupted, AnInstallCutShortIsUndoneByTheUninstallOrFinishedByTheNextInstall) {
  for (const bool install_again : {false, true}) {
    int changes = 0;
    for (;; ++changes) {
      SCOPED_TRACE(testing::Message() << (install_again ? "install again" : "uninstall") << " after " << changes);
      const Snapshot before = fresh_game();
      FaultyFileOps killed;
      killed.kill_after(changes);
      (void)install_spindle_files(game(), files_, killed);
      if (!killed.killed()) break;  // the install ran to its end

      if (install_again) {
        const auto manifest = install_spindle_files(game(), files_);
        ASSERT_TRUE(manifest) << manifest.error().value_or("running");
        EXPECT_EQ(text("System\\d3d9.dll"), payload(0));
        EXPECT_EQ(text("System\\BriscaSpindle\\backup\\d3d9.dll"), "the game's d3d9");
        EXPECT_EQ(text("System\\BriscaSpindle\\backup\\dsound.dll"), "the game's dsound");
        // The digests of the two originals stay recorded while their backups exist.
        EXPECT_EQ(manifest->originals,
                  (std::vector<OriginalDigest>{{"System\\d3d9.dll", digest_of_original("System\\d3d9.dll", "the game's d3d9")},
                                               {"System\\dsound.dll", digest_of_original("System\\dsound.dll", "the game's dsound")}}));
      }
      uninstall();
      EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
      if (HasFailure()) return;
    }
    // Folders, a journal write and backup per original, a write and a rename per file.
    EXPECT_GT(changes, 20);
  }
}

TEST_F(Interrupted, AnUninstallCutShortIsFinishedByTheNextUninstallOrUndoneByAnInstall) {
  for (const bool install_again : {false, true}) {
    int changes = 0;
    for (;; ++changes) {
      SCOPED_TRACE(testing::Message() << (install_again ? "install again" : "uninstall") << " after " << changes);
      const Snapshot before = fresh_game();
      ASSERT_TRUE(install_spindle_files(game(), files_));
      FaultyFileOps killed;
      killed.kill_after(changes);
      (void)uninstall_from_game(game(), options(), killed);
      if (!killed.killed()) break;

      if (install_again) {
        ASSERT_TRUE(install_spindle_files(game(), files_));
        EXPECT_EQ(text("System\\BriscaSpindle\\backup\\d3d9.dll"), "the game's d3d9");
        EXPECT_EQ(text("System\\BriscaSpindle\\backup\\dsound.dll"), "the game's dsound");
      }
      const std::vector<std::string> notes = uninstall();
      if (!install_again && std::ranges::find(notes, "nothing was installed by this tool") == notes.end()) {
        // An original the cut-short run had already put back is recognised as such.
        for (const char* rel : {"System\\d3d9.dll", "System\\dsound.dll"}) {
          EXPECT_NE(std::ranges::find(notes, std::string(rel) + ": the file that was there before is back"), notes.end())
              << rel;
        }
      }
      EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
      if (HasFailure()) return;
    }
    // Two originals back, two files removed, the backup folder, the manifest, the tool folder.
    EXPECT_GE(changes, 7);
  }
}

// A game its store uninstalled (its program, container and Data gone, the tool's files left): a
// removal killed after any change, also once its manifest went and only the tool's empty folders
// are left, is finished by the next one, which answers ok and leaves nothing of the tool's, the
// player's own d3d9.dll back. With the settings kept, the next removal keeping them ends there too.
TEST_F(Interrupted, AnUninstalledGamesRemovalCutShortIsFinishedByTheNext) {
  namespace fs = std::filesystem;
  for (const bool keep_settings : {false, true}) {
    int changes = 0;
    for (;; ++changes) {
      SCOPED_TRACE(testing::Message() << (keep_settings ? "settings kept" : "everything") << " after " << changes);
      Snapshot before = fresh_game();
      ASSERT_TRUE(install_spindle_files(game(), files_));
      put("System\\BriscaSpindle\\BriscaSpindle.ini", "settings");
      fs::remove(at("System\\splintercell3.exe"));
      fs::remove(at("System\\dynamic-pc.umd"));
      fs::remove_all(root_ / "Data");
      std::erase_if(before, [](const auto& entry) {
        return entry.first == "System\\splintercell3.exe" || entry.first == "System\\dynamic-pc.umd" ||
               entry.first.starts_with("Data");
      });
      UninstallOptions asked = options();
      asked.keep_settings = keep_settings;
      FaultyFileOps killed;
      killed.kill_after(changes);
      (void)uninstall_from_game(game(), asked, killed);
      if (!killed.killed()) break;

      const auto notes = remove(asked);
      ASSERT_TRUE(notes) << notes.error().value_or("running");
      Snapshot after = snapshot(root_);
      if (keep_settings) {
        // The kept settings, and nothing else of the tool's.
        EXPECT_EQ(text("System\\BriscaSpindle\\BriscaSpindle.ini"), "settings");
        after.erase("System\\BriscaSpindle");
        after.erase("System\\BriscaSpindle\\BriscaSpindle.ini");
      }
      EXPECT_EQ(snapshot_diff(before, after), "");
      EXPECT_EQ(fs::exists(at("System\\BriscaSpindle")), keep_settings);
      EXPECT_EQ(text("System\\d3d9.dll"), "the game's d3d9");
      if (HasFailure()) return;
    }
    // Two originals back, two files removed, the manifest, the tool's folders (and the settings).
    EXPECT_GE(changes, keep_settings ? 6 : 7);
  }
}

// A read-only original loses its flag for the moment its replacement is renamed over it: a kill
// right then leaves the original in place without the flag, and the next run, a removal or an
// install followed by one, gives the original back with the flag and time it had.
TEST_F(Interrupted, AKillRightAfterAnOriginalsReadOnlyFlagWentLosesNothing) {
  constexpr std::int64_t kLongAgo = 127'000'000'000'000'000;
  const auto fresh_read_only_game = [&] {
    const Snapshot before = fresh_game();
    EXPECT_FALSE(checked::set_look({}, at("System\\dsound.dll"), FileLook{kAttributeReadOnly, kLongAgo}));
    return before;
  };
  // Where the flag goes: the one change of a file's look in a whole install.
  (void)fresh_read_only_game();
  FaultyFileOps counted;
  ASSERT_TRUE(install_spindle_files(game(), files_, counted));
  const auto cleared = std::ranges::find(counted.changes(), FaultyFileOps::Op::look);
  ASSERT_NE(cleared, counted.changes().end());
  const int right_after = static_cast<int>(cleared - counted.changes().begin()) + 1;

  for (const bool install_again : {false, true}) {
    SCOPED_TRACE(install_again ? "install again" : "uninstall");
    const Snapshot before = fresh_read_only_game();
    // As the system keeps it (Wine adds the archive attribute).
    const auto was = checked::look_of({}, at("System\\dsound.dll"));
    ASSERT_TRUE(was);
    ASSERT_TRUE(was->read_only());
    ASSERT_EQ(was->written, kLongAgo);
    FaultyFileOps killed;
    killed.kill_after(right_after);
    (void)install_spindle_files(game(), files_, killed);
    ASSERT_TRUE(killed.killed());
    ASSERT_EQ(text("System\\dsound.dll"), "the game's dsound");
    ASSERT_FALSE(platform::is_read_only(at("System\\dsound.dll")));  // the kill came right after the flag went

    if (install_again) install();
    uninstall();
    EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
    EXPECT_EQ(checked::look_of({}, at("System\\dsound.dll")), was);
    (void)checked::set_look({}, at("System\\dsound.dll"), FileLook{});  // so the temporary folder can go
  }
}

// A change of the loader way (Enhanced SCCT arrived) puts originals back while it installs; cut
// short anywhere, the next install ends where one uninterrupted install would have.
TEST_F(Interrupted, AWayChangeCutShortEndsWhereAWholeOneWould) {
  const auto prepare = [this] {
    fresh_game();
    ASSERT_TRUE(install_spindle_files(game(), files_));
    add_enhanced(true);
  };
  prepare();
  ASSERT_TRUE(install_spindle_files(game(), files_));
  const Snapshot whole = snapshot(root_);
  int changes = 0;
  for (;; ++changes) {
    SCOPED_TRACE(testing::Message() << "after " << changes);
    prepare();
    FaultyFileOps killed;
    killed.kill_after(changes);
    (void)install_spindle_files(game(), files_, killed);
    if (!killed.killed()) break;
    const auto again = install_spindle_files(game(), files_);
    ASSERT_TRUE(again) << again.error().value_or("running");
    EXPECT_EQ(snapshot_diff(whole, snapshot(root_)), "");
    if (HasFailure()) return;
  }
  EXPECT_GT(changes, 10);
}


// Content builds cut short anywhere: while the loose files go into the staging folder, the
// earlier content is set aside, the new files move in, or the manifest is written. Natively at
// every change; under Wine, where each cut costs many times more, at the first change of each
// kind and a fixed spread of the rest (`cut_points`).
struct ContentScenario;

class InterruptedContent : public Interrupted {
 protected:
  using Files = std::vector<std::pair<std::string, std::string>>;

  void cut_everywhere(const ContentScenario& scenario);

  // The driver with a build that writes `files` into the staging folder the way the real one
  // does (through the loose-file writer and `ops`), or fails when there are none to write and a
  // build was asked for.
  ContentBuildServices content_services(FileOps& ops, const Files& files) const {
    ContentBuildServices services = default_content_build_services(Selection{}, std::nullopt, ops);
    const std::filesystem::path container = root_ / "System" / "dynamic-pc.umd";
    services.original_umd = OriginalUmd{std::filesystem::file_size(container), digest_text(*sha256_file(container))};
    services.check_free_space = [](const std::filesystem::path&, std::uint64_t, std::string_view) {
      return std::expected<void, std::string>();
    };
    services.run_content_build = [&ops, files](const GameFolder& game) -> ContentBuildResult {
      if (files.empty()) return std::unexpected(std::string("Kontrolle: kaputt"));
      std::vector<LooseFile> loose;
      std::vector<std::string> names;
      for (const auto& [name, text] : files) {
        loose.push_back({name, testkit::bytes_of(text)});
        names.push_back(name);
      }
      ReportLines report;
      if (auto written = write_loose_files_as(ops, *game.staging, loose, names, report); !written) {
        return std::unexpected(written.error());
      }
      return BuiltContent{std::move(report), std::move(names)};
    };
    return services;
  }

  std::expected<ReportLines, BuildFailure> build(const Files& files, bool anything,
                                                 FileOps& ops = platform_file_ops()) {
    return build_content(root_, ContentRequest{anything, false}, content_services(ops, files));
  }

  // A package of the user's in the content folder, at the path of an entry of the game's container
  // that these builds do not write: no build cut short, nor the removal after it, may take it away.
  static constexpr std::string_view kUsersPackage = "System\\BriscaSpindle\\content\\Data\\Textures\\ESam_TEX.utx";

  // Whatever a cut-short build left, every file in the content folder but the user's is listed in
  // the manifest and proven the tool's by the bytes it records.
  void expect_content_listed() const {
    const auto manifest = load_install_manifest(root_);
    ASSERT_TRUE(manifest.has_value()) << manifest.error();
    ASSERT_TRUE(manifest->has_value());
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(content_folder(root_), ec), end; !ec && it != end;
         it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      const std::string entry = manifest_relative_path(root_, it->path());
      if (same_entry(entry, kUsersPackage)) continue;
      EXPECT_TRUE(std::ranges::any_of((*manifest)->content, [&](const std::string& e) { return same_entry(e, entry); }))
          << entry << " is in the content folder but not in the manifest";
      const ContentRecord record(**manifest);
      EXPECT_TRUE(record.recorded(entry) && record.proves(entry, it->path())) << entry << " is not proven the tool's";
    }
  }
};

// A build of `scenario` cut short at every point (`cut_points`), then each way on: the uninstall,
// the same build again, a build that fails. The earlier build: three files, one in a folder of
// its own. The next: two of the same names, one new in a folder of its own. Each scenario is a
// test of its own, so that under Wine none runs long as one process.
struct ContentScenario {
  const char* name;
  bool has_earlier;  // whether content was installed before
  bool builds;       // false: a selection of nothing, which removes the earlier content
};

void InterruptedContent::cut_everywhere(const ContentScenario& scenario) {
  const Files earlier = {{"Data\\a.utx", "A1"}, {"Data\\Old\\o.utx", "O1"}, {"Data\\Sam\\ESam.ukx", "S1"}};
  const Files next = {{"Data\\a.utx", "A2"}, {"Data\\Sam\\ESam.ukx", "S2"}, {"Data\\New\\n.dds", "N2"}};
  enum class After { uninstall, build_again, failing_build };
  const Files& built = scenario.builds ? next : Files{};
  // The game before anything was installed, as it stands before the build (kept as a copy to
  // start each run from), and where one whole build leaves it.
  fresh_game();
  put(kUsersPackage, "the user's sounds");
  const Snapshot pristine = snapshot(root_);
  ASSERT_TRUE(install_spindle_files(game(), files_));
  if (scenario.has_earlier) {
    ASSERT_TRUE(build(earlier, true));
  }
  const Snapshot installed = snapshot(root_);
  testkit::TempDir stock;
  spindel_test::copy_whole(root_, stock.path() / "game");
  // The whole build, with the kind of each of its changes.
  FaultyFileOps counted;
  ASSERT_TRUE(build(built, scenario.builds, counted));
  const Snapshot whole = snapshot(root_);
  const std::vector<FaultyFileOps::Op> changes = counted.changes();
  EXPECT_GT(changes.size(), scenario.builds ? 30u : 12u);
  const auto prepare = [&] {
    fresh_game();
    std::filesystem::remove_all(root_);
    spindel_test::copy_whole(stock.path() / "game", root_);
    EXPECT_EQ(snapshot_diff(installed, snapshot(root_)), "");
  };

  for (const After after : {After::uninstall, After::build_again, After::failing_build}) {
    if (after == After::failing_build && !scenario.builds) continue;
    // Under Wine each of the three goes through its own spread of the cut points.
    for (const int cut : cut_points(changes, static_cast<int>(after))) {
      SCOPED_TRACE(testing::Message() << scenario.name << ", then "
                                      << (after == After::uninstall     ? "uninstall"
                                          : after == After::build_again ? "build again"
                                                                        : "a failing build")
                                      << ", cut short after " << cut);
      prepare();
      FaultyFileOps killed;
      killed.kill_after(cut);
      (void)build(built, scenario.builds, killed);
      ASSERT_TRUE(killed.killed());
      expect_content_listed();

      if (after == After::build_again) {
        const auto notes = build(built, scenario.builds);
        ASSERT_TRUE(notes) << error_text_or_running(notes.error());
        EXPECT_EQ(snapshot_diff(whole, snapshot(root_)), "");
      } else if (after == After::failing_build) {
        // A failing build keeps the content installed: the earlier one, or the new one when
        // the cut came after it was made the installed one.
        const auto notes = build(Files{}, true);
        ASSERT_FALSE(notes);
        EXPECT_EQ(notes.error().message, "Kontrolle: kaputt");
        // A manifest write cut short leaves its temporary file, which the next manifest write
        // removes; this failing build writes none.
        Snapshot now = snapshot(root_);
        std::erase_if(now, [](const auto& entry) {
          return entry.first.starts_with("System\\BriscaSpindle\\install.bs") && entry.first.ends_with(".bs-tmp");
        });
        EXPECT_TRUE(now == installed || now == whole) << "earlier:\n"
                                                      << snapshot_diff(installed, now) << "new:\n"
                                                      << snapshot_diff(whole, now);
      }
      uninstall();
      EXPECT_EQ(snapshot_diff(pristine, snapshot(root_)), "");
      if (HasFailure()) return;
    }
  }
}

TEST_F(InterruptedContent, AFirstBuildCutShortIsUndoneByTheUninstallOrEndedByTheNextBuild) {
  cut_everywhere({"first build", false, true});
}

TEST_F(InterruptedContent, ARebuildCutShortIsUndoneByTheUninstallOrEndedByTheNextBuild) {
  cut_everywhere({"rebuild", true, true});
}

TEST_F(InterruptedContent, AContentRemovalCutShortIsUndoneByTheUninstallOrEndedByTheNextBuild) {
  cut_everywhere({"removal", true, false});
}

}  // namespace
}  // namespace bs
