// The older tool's traces taken out of a game by the installer with the real undo: through
// remove_lanthorn_install, through --install and through the window's install job, on the
// platform's own file operations (under Wine the swap is the checked rename over the old container)
// with chosen ones failing.
#include "spindel/lanthorn_removal.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "fileio/output_file.h"
#include "fileio/spliced_output.h"
#include "json/json.h"
#include "lanthorn/leftovers.h"
#include "sha256/sha256.h"
#include "spindel/commands.h"
#include "spindel/content_build.h"
#include "spindel/default_services.h"
#include "spindel/faulty_file_ops.h"
#include "spindel/manifest.h"
#include "spindel/spindel_fixture_test.h"
#include "testkit/failing_container_writer.h"
#include "testkit/lanthorn_game.h"
#include "testkit/temp_dir.h"
#include "text/utf8.h"
#include "ui/jobs.h"

namespace bs {
namespace {

namespace fs = std::filesystem;
using testkit::LanthornTrace;
using Op = FaultyFileOps::Op;

// The real services, with the synthetic game's own container as the known original (or
// `original` in its place), changing the game through `files` and writing the rewritten
// container through `output`.
ContentBuildServices services_for(const testkit::LanthornGame& game, FileOps& files = platform_file_ops(),
                                  const UmdOutputOpeners& output = {},
                                  std::optional<std::string> original = std::nullopt) {
  ContentBuildServices s = default_content_build_services(Selection{}, std::nullopt, files, output);
  s.original_umd = OriginalUmd{std::nullopt, original.value_or(sha256_hex(game.original_container))};
  return s;
}

// The paths that differ between two snapshots, one per line ("missing", "changed", "added"),
// without their contents.
std::string tree_changes(const testkit::TreeSnapshot& before, const testkit::TreeSnapshot& after) {
  std::string out;
  for (const auto& [path, content] : before) {
    const auto it = after.find(path);
    if (it == after.end()) {
      out += "missing " + path + "\n";
    } else if (it->second != content) {
      out += "changed " + path + "\n";
    }
  }
  for (const auto& [path, content] : after) {
    if (!before.contains(path)) out += "added " + path + "\n";
  }
  return out;
}

void flip_byte(const fs::path& file, std::size_t at) {
  testkit::Bytes bytes = testkit::read_file(file);
  bytes[at] ^= 0x01;
  testkit::write_file(file, bytes);
}

class LanthornRemoval : public testing::Test {
 protected:
  LanthornRemoval() { game_ = make(dir_.path() / "SCCT"); }

  static testkit::LanthornGame make(const fs::path& root) {
    using T = LanthornTrace;
    return testkit::make_lanthorn_game(root, {T::SamBackup, T::HudBackup, T::LoadingsBackup, T::PatchRecord,
                                              T::HiddenEntry, T::LooseFile, T::StaleRewrite});
  }

  ContentBuildServices services(FileOps& files = platform_file_ops()) const { return services_for(game_, files); }

  fs::path container() const { return game_.root / "System" / "dynamic-pc.umd"; }
  std::string container_text() const { return path_to_utf8(container()); }

  testkit::TempDir dir_{"lanthorn-removal"};
  testkit::LanthornGame game_;
};

const std::string kFound =
    "scct-torvel.txt, ESam.ukx.original, HUD.original, GenLoadings.original, paket.bak, dynamic-pc.umd.neu";
// What the undo names as removed: the traces and the older tool's loose file with its marker.
const std::string kRemoved = kFound + ", Data\\StaticMeshes\\Ingredients_Obj.usx";
const std::string kRemovedJson = kFound + ", Data\\\\StaticMeshes\\\\Ingredients_Obj.usx";

// The note of an install (or a removal) that leaves the traces of the standard game in place;
// `why` says why.
std::string traces_kept(const std::string& why, LanthornPurpose purpose = LanthornPurpose::install) {
  const bool removal = purpose == LanthornPurpose::removal;
  return "SCCT Lanthorn's files stay in place (System\\scct-torvel.txt, System\\ESam.ukx.original, "
         "System\\HUD.original, System\\GenLoadings.original, System\\paket.bak, System\\dynamic-pc.umd.neu, "
         "Data\\StaticMeshes\\Ingredients_Obj.usx): " +
         why + ", so System\\dynamic-pc.umd is not changed" +
         (removal ? "; the removal leaves them"
                  : " and no content is built on this container. The spindle does not depend on that file") +
         ". On the Steam release, verify the game files in Steam (this puts the original System\\dynamic-pc.umd "
         "back), then " +
         (removal ? "UNINSTALL" : "install") +
         " again: SCCT Lanthorn's backups are then removed unused. On another release, take SCCT Lanthorn out by "
         "hand: put the game's own System\\dynamic-pc.umd back from its installer or its store's repair (the "
         ".original backups and .bak records hold pieces of that file, not files of their own); delete "
         "Data\\StaticMeshes\\Ingredients_Obj.usx; then delete System\\scct-torvel.txt, System\\ESam.ukx.original, "
         "System\\HUD.original, System\\GenLoadings.original, System\\paket.bak and System\\dynamic-pc.umd.neu.";
}

const std::string kNotOriginalWithThem =
    "with them put back, System\\dynamic-pc.umd would not be the known original of game version 1.05 (the Steam "
    "release)";

const std::string kCloseAndInstall =
    "Close the program that holds the game's files (the game itself, or Steam while it verifies or updates the "
    "game), then install again.";

const std::string kPartWay =
    "The undo stopped part-way: what it did so far stays done, and the rest of SCCT Lanthorn's files are still there.";

TEST_F(LanthornRemoval, RestoresTheOriginalGameAndASecondRunChangesNothing) {
  EXPECT_EQ(remove_lanthorn_install(game_.root, services()).value().note,
            "The older SCCT Lanthorn install was removed (" + kRemoved + "); dynamic-pc.umd is the original again.");
  EXPECT_EQ(testkit::snapshot_diff(game_.restored, testkit::snapshot_tree(game_.root)), "");

  EXPECT_EQ(remove_lanthorn_install(game_.root, services()).value().note,
            "No older SCCT Lanthorn install was found; there was nothing to restore.");
  EXPECT_EQ(testkit::snapshot_diff(game_.restored, testkit::snapshot_tree(game_.root)), "");
}

// A game moved or copied after the older tool ran: its marker names the loose file at the old
// place. The traces here are undone all the same, and the note says so.
TEST_F(LanthornRemoval, AMarkerOfTheGameAtAnotherPlaceIsTheOlderToolsAndSaidSo) {
  fs::remove_all(game_.root);
  const auto moved = testkit::make_lanthorn_game(game_.root, {LanthornTrace::LooseFile, LanthornTrace::Marker});
  const std::string old_place = "D:\\Old Place\\SCCT\\Data\\StaticMeshes\\Ingredients_Obj.usx";
  testkit::write_text(game_.root / "System" / "scct-torvel.txt",
                      "SCCT Torvel\nZiel: " + old_place + "\nSeiten: 36\nVisier: 0\nQuelle: x\n");
  const auto removed = remove_lanthorn_install(game_.root, services());
  ASSERT_TRUE(removed.has_value()) << removed.error().message.value_or("");
  EXPECT_TRUE(removed->note.starts_with("The older tool's marker names " + old_place +
                                        ": the game was there when SCCT Lanthorn ran and has been moved or copied "
                                        "since; its traces in this folder are undone all the same. The older SCCT "
                                        "Lanthorn install was removed ("))
      << removed->note;
  EXPECT_EQ(testkit::snapshot_diff(moved.restored, testkit::snapshot_tree(game_.root)), "");
}

// Hostile games and failing file operations. Each row ends in the stated state and a message
// that says what was changed and what to do; then the next run (after what the message asks
// for) finishes the undo.
TEST_F(LanthornRemoval, EveryFailureSaysWhatItLeftAndWhatToDo) {
  struct Row {
    const char* name;
    std::function<void(const fs::path& root)> spoil;  // done to the game before the run
    std::function<void(FaultyFileOps&)> fault;
    std::error_code writer_error;  // the rewritten container's writer fails with it
    std::function<std::string(const fs::path& root)> message;
    // What differs from the game before the run ("" = nothing), as snapshot_diff tells it.
    std::function<std::string(const fs::path& root)> left;
  };
  const auto system = [](const fs::path& root) { return root / "System"; };
  const auto container_of = [system](const fs::path& root) { return path_to_utf8(system(root) / "dynamic-pc.umd"); };
  const auto nothing = [](const fs::path&) { return std::string(); };
  // A rewrite deletes a stale rewritten container before it writes.
  const auto stale_rewrite_gone = [](const fs::path&) { return std::string("missing System\\dynamic-pc.umd.neu\n"); };
  const auto fails = [](Op op, const char* name, std::error_code error) {
    return [op, name, error](FaultyFileOps& files) { files.fail(op, FaultyFileOps::named(name), error); };
  };
  const auto no_fault = [](FaultyFileOps&) {};
  const auto untouched = [](const fs::path&) {};
  const std::vector<Row> rows = {
      {"the container in use at the swap",
       untouched,
       fails(Op::rename, "dynamic-pc.umd", in_use_error()),
       {},
       [container_of](const fs::path& root) {
         return "The older install could not be restored: " + container_of(root) +
                " could not be replaced (the file is in use by another program). Nothing was changed. " +
                kCloseAndInstall;
       },
       stale_rewrite_gone},
      {"the swap refused with access denied",
       untouched,
       fails(Op::rename, "dynamic-pc.umd", access_denied_error()),
       {},
       [container_of](const fs::path& root) {
         return "The older install could not be restored: " + container_of(root) +
                " could not be replaced (access denied). Nothing was changed. " + kCloseAndInstall;
       },
       stale_rewrite_gone},
      {"the disk full while the new container is written", untouched, no_fault, disk_full_error(),
       [container_of](const fs::path& root) {
         return "The older install could not be restored: " + container_of(root) +
                ".neu could not be written (the disk is full). Nothing was changed. Free some space on that drive, "
                "then install again.";
       },
       stale_rewrite_gone},
      {"too little free space for the new container",
       untouched,
       [](FaultyFileOps& files) { files.set_free_space(1024); },
       {},
       [system](const fs::path& root) {
         return "Not enough free disk space to restore the original game file: 65 MB are needed, 0 MB are free on "
                "that drive. Nothing was changed; free some space on the drive of " +
                path_to_utf8(system(root)) + ", then install again.";
       },
       nothing},
      {"a patch record that cannot be written back",
       untouched,
       fails(Op::write_at, "dynamic-pc.umd", in_use_error()),
       {},
       [container_of](const fs::path& root) {
         return "The older install could not be restored: " + container_of(root) +
                " could not be written (the file is in use by another program). " + kPartWay + " " + kCloseAndInstall;
       },
       [](const fs::path&) {
         return std::string(
             "missing System\\ESam.ukx.original\nmissing System\\GenLoadings.original\nmissing System\\HUD.original\n"
             "changed System\\dynamic-pc.umd\n"
             "missing System\\dynamic-pc.umd.neu\n");
       }},
      {"the loose file that cannot be deleted",
       untouched,
       fails(Op::remove, "Ingredients_Obj.usx", access_denied_error()),
       {},
       [](const fs::path& root) {
         return "The older install could not be restored: " +
                path_to_utf8(root / "Data" / "StaticMeshes" / "Ingredients_Obj.usx") + " could not be deleted (access "
                "denied). " + kPartWay + " " + kCloseAndInstall;
       },
       [](const fs::path&) {
         return std::string(
             "missing System\\ESam.ukx.original\nmissing System\\GenLoadings.original\nmissing System\\HUD.original\n"
             "changed System\\dynamic-pc.umd\n"
             "missing System\\dynamic-pc.umd.neu\nmissing System\\paket.bak\n");
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path root = dir_.path() / "Rows";
    fs::remove_all(root);
    const auto game = make(root);
    row.spoil(root);
    const auto before = testkit::snapshot_tree(root);
    FaultyFileOps files;
    row.fault(files);
    const UmdOutputOpeners output = row.writer_error ? testkit::failing_container_writer(row.writer_error) : UmdOutputOpeners{};

    const auto removed = remove_lanthorn_install(root, services_for(game, files, output));
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(removed.error().message, row.message(root));
    EXPECT_EQ(tree_changes(before, testkit::snapshot_tree(root)), row.left(root));

    // What the message asks for, then the next install.
    const auto again = remove_lanthorn_install(root, services_for(game));
    EXPECT_TRUE(again.has_value()) << again.error().message.value_or("running");
    EXPECT_EQ(testkit::snapshot_diff(game.restored, testkit::snapshot_tree(root)), "");
  }
}

// File operations of the platform that let another program write one byte into the container
// right after the rewritten container has been renamed over it.
class WritesAfterTheSwap final : public FileOps {
 public:
  explicit WritesAfterTheSwap(std::function<void()> meddle) : meddle_(std::move(meddle)) {}
  std::error_code rename_file(const fs::path& from, const fs::path& to) override {
    const std::error_code error = real().rename_file(from, to);
    if (!error && from.filename() == "dynamic-pc.umd.neu") meddle_();
    return error;
  }
  std::error_code create_folders(const fs::path& folder) override { return real().create_folders(folder); }
  std::error_code create_directory(const fs::path& path) override { return real().create_directory(path); }
  std::error_code write_new_file(const fs::path& path, std::span<const std::uint8_t> bytes) override {
    return real().write_new_file(path, bytes);
  }
  std::error_code remove_file(const fs::path& path) override { return real().remove_file(path); }
  std::error_code remove_empty_folder(const fs::path& path) override { return real().remove_empty_folder(path); }
  std::error_code write_at(const fs::path& path, std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    return real().write_at(path, offset, bytes);
  }
  std::expected<std::vector<std::uint8_t>, std::error_code> read_file(const fs::path& path) override {
    return real().read_file(path);
  }
  std::error_code copy_file(const fs::path& from, const fs::path& to) override { return real().copy_file(from, to); }
  std::optional<std::uint64_t> free_space(const fs::path& folder) override { return real().free_space(folder); }

 private:
  static FileOps& real() { return platform_file_ops(); }
  std::function<void()> meddle_;
};

// Another program writes one byte into the container while the undo rewrites it: when the new
// file is opened (the byte is copied into it), when it is closed (the container is no longer the
// one that was checked) and right after the swap. Where the platform lets the undo hold the
// container (Windows), the first two writes are refused and the undo goes through; where the
// byte gets in, nothing is swapped in (or, after the swap, nothing more is done) and every backup
// stays, with a message that says what happened.
TEST_F(LanthornRemoval, AContainerChangedWhileItIsRestoredIsNeverTakenForTheOriginal) {
  enum class When { writer_opened, writer_closed, after_swap };
  struct Row {
    const char* name;
    When when;
  };
  const std::vector<Row> rows = {{"when the new file is opened", When::writer_opened},
                                 {"when the new file is closed", When::writer_closed},
                                 {"right after the swap", When::after_swap}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path root = dir_.path() / "Meddled";
    fs::remove_all(root);
    const auto game = make(root);
    const fs::path umd = root / "System" / "dynamic-pc.umd";
    bool got_in = false;
    const auto meddle = [&] {
      const std::array<std::uint8_t, 1> byte = {0xA5};
      got_in = !platform_file_ops().write_at(umd, 100, byte);
    };
    UmdOutputOpeners output;
    output.spliced = [](const fs::path&, const fs::path&,
                        std::uint64_t) -> std::expected<std::unique_ptr<SplicedOutput>, std::error_code> {
      return std::unexpected(std::make_error_code(std::errc::operation_not_supported));
    };
    output.buffered = [&](const fs::path& path) -> std::expected<std::unique_ptr<OutputFile>, std::error_code> {
      struct Meddling final : OutputFile {
        std::unique_ptr<OutputFile> inner;
        std::function<void()> on_close;
        std::expected<void, std::error_code> write_at(std::uint64_t offset,
                                                      std::span<const std::uint8_t> bytes) override {
          return inner->write_at(offset, bytes);
        }
        std::expected<void, std::error_code> close() override {
          if (on_close) on_close();
          return inner->close();
        }
      };
      if (row.when == When::writer_opened) meddle();
      auto inner = open_output_file(path);
      if (!inner) return std::unexpected(inner.error());
      auto meddling = std::make_unique<Meddling>();
      meddling->inner = std::move(*inner);
      if (row.when == When::writer_closed) meddling->on_close = meddle;
      return meddling;
    };
    WritesAfterTheSwap files(row.when == When::after_swap ? std::function<void()>(meddle) : [] {});
    const auto before = testkit::snapshot_tree(root);

    const auto removed = remove_lanthorn_install(root, services_for(game, files, output));
#ifdef _WIN32
    // Windows refuses every writer while the container is held.
    EXPECT_EQ(got_in, row.when == When::after_swap);
#endif
    if (!got_in) {
      // Held off: the undo went through on the container it had checked.
      EXPECT_TRUE(removed.has_value()) << removed.error().message.value_or("running");
      EXPECT_EQ(testkit::snapshot_diff(game.restored, testkit::snapshot_tree(root)), "");
      continue;
    }
    ASSERT_FALSE(removed.has_value());
    const std::string changed = row.when == When::after_swap
                                    ? ". " + kPartWay
                                    : ", so nothing was swapped in. Nothing was changed; every backup of SCCT "
                                      "Lanthorn is still there.";
    EXPECT_EQ(removed.error().message,
              "The older install could not be restored: " + path_to_utf8(umd) +
                  " was changed by another program while it was being restored" + changed +
                  " Close the program that writes to the game's files (Steam while it verifies or updates the game), "
                  "then install again.");
    // The foreign byte, and the stale rewrite gone; every backup and record still there.
    EXPECT_EQ(tree_changes(before, testkit::snapshot_tree(root)),
              "changed System\\dynamic-pc.umd\nmissing System\\dynamic-pc.umd.neu\n");
  }
}

// The undo stopped after each of its changes in turn, as a process killed there would leave it
// (the rewritten container's writing counts as one change): whatever is left, the next run still
// finds a trace of the older tool to finish (--status lists it, --install undoes it), or the game
// is whole already; after that next run every file is byte for byte as before the older tool.
TEST_F(LanthornRemoval, AnUndoStoppedAfterAnyChangeIsFinishedByTheNextRun) {
  using T = LanthornTrace;
  const fs::path root = dir_.path() / "Killed";
  for (int changes = 0;; ++changes) {
    SCOPED_TRACE(fmt::format("stopped after {} change(s)", changes));
    fs::remove_all(root);
    const auto game =
        testkit::make_lanthorn_game(root, {T::SamBackup, T::HudBackup, T::PatchRecord, T::SilencerRecord,
                                           T::HiddenEntry, T::Marker, T::LooseFileOverEarlier, T::StaleRewrite});
    FaultyFileOps files;
    files.kill_after(changes);
    UmdOutputOpeners output;
    const UmdOutputOpeners real;
    output.spliced = [&](const fs::path& path, const fs::path& source,
                         std::uint64_t size) -> std::expected<std::unique_ptr<SplicedOutput>, std::error_code> {
      if (files.change_dies()) return std::unexpected(std::make_error_code(std::errc::operation_canceled));
      return real.spliced(path, source, size);
    };
    output.buffered = real.buffered;

    const auto removed = remove_lanthorn_install(root, services_for(game, files, output));
    const bool whole = testkit::snapshot_diff(game.restored, testkit::snapshot_tree(root)).empty();
    if (!files.killed()) {
      // The undo ran through: this was the last of its changes.
      EXPECT_TRUE(removed.has_value()) << removed.error().message.value_or("running");
      EXPECT_TRUE(whole);
      EXPECT_GT(changes, 8);
      break;
    }
    if (!whole) {
      EXPECT_FALSE(list_container_leftovers(root / "System").empty());
    }
    const auto again = remove_lanthorn_install(root, services_for(game));
    EXPECT_TRUE(again.has_value()) << again.error().message.value_or("running");
    EXPECT_EQ(testkit::snapshot_diff(game.restored, testkit::snapshot_tree(root)), "");
  }
}

// A rewritten container that does not read back as written: the message names the file, keeps
// the content layer's detail in brackets and says what to do.
TEST_F(LanthornRemoval, WhatCannotBeUsedIsNamed) {
  // Every byte of the new container comes out changed on its way to the disk.
  UmdOutputOpeners flipping = testkit::failing_container_writer({});
  flipping.buffered = [](const fs::path& path) -> std::expected<std::unique_ptr<OutputFile>, std::error_code> {
    struct Flipping final : OutputFile {
      std::unique_ptr<OutputFile> inner;
      std::expected<void, std::error_code> write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        testkit::Bytes copy(bytes.begin(), bytes.end());
        for (std::uint8_t& b : copy) b ^= 0x01;
        return inner->write_at(offset, copy);
      }
      std::expected<void, std::error_code> close() override { return inner->close(); }
    };
    auto inner = open_output_file(path);
    if (!inner) return std::unexpected(inner.error());
    auto flipping = std::make_unique<Flipping>();
    flipping->inner = std::move(*inner);
    return flipping;
  };
  const auto before = testkit::snapshot_tree(game_.root);
  const auto removed = remove_lanthorn_install(game_.root, services_for(game_, platform_file_ops(), flipping));
  ASSERT_FALSE(removed.has_value());
  EXPECT_TRUE(removed.error().message->starts_with("The older install could not be restored: the restored container " +
                                                   container_text() + ".neu did not read back as written ("))
      << *removed.error().message;
  EXPECT_TRUE(removed.error().message->ends_with(
      ") and was deleted again. Nothing was changed. Install again; if this happens again, check the drive for "
      "errors."))
      << *removed.error().message;
  EXPECT_EQ(tree_changes(before, testkit::snapshot_tree(game_.root)), "missing System\\dynamic-pc.umd.neu\n");
}

// A game whose container would not come out as the known original with the older tool's traces
// put back (another release, damaged backups): the container is not written and the traces stay,
// but the install goes on, and its note names the traces and says how to take them out. Traces
// that do not touch the container go; the note says that no content is built on it.
// What the undo will come to is worked out first, writing nothing, and said in the words of the
// removal that follows: for an install (no content then) and for a removal of the spindle.
TEST_F(LanthornRemoval, AContainerThatWouldNotBeTheOriginalKeepsTheTracesAndTheInstallGoesOn) {
  struct Row {
    const char* name;
    std::vector<LanthornTrace> traces;  // none: the standard game's
    std::function<void(const fs::path& root)> spoil;
    std::optional<std::string> original;  // none: the game's own
    std::function<std::string(const fs::path& root)> why;  // why the traces stay; none: they go
  };
  const auto untouched = [](const fs::path&) {};
  const auto backup = [](const fs::path& root) { return root / "System" / "ESam.ukx.original"; };
  const auto not_original = [](const fs::path&) { return kNotOriginalWithThem; };
  const std::vector<Row> rows = {
      {"one changed byte in ESam.ukx.original, which still reads as a package", {},
       [&](const fs::path& root) { flip_byte(backup(root), 200); }, {}, not_original},
      {"one changed byte in paket.bak", {}, [](const fs::path& root) { flip_byte(root / "System" / "paket.bak", 20); },
       {}, not_original},
      {"another release's container", {}, untouched, std::string(64, '0'), not_original},
      {"a backup that is no package", {},
       [&](const fs::path& root) { testkit::write_text(backup(root), "not a package"); }, {},
       [&](const fs::path& root) {
         return path_to_utf8(backup(root)) +
                " cannot be used as it is (it begins with 0x20746F6E, where an Unreal package begins with "
                "0x9E2A83C1)";
       }},
      {"only a marker and a loose file, on another release's container", {LanthornTrace::LooseFile}, untouched,
       std::string(64, '0'), {}},
  };
  // What the removal says of a container the undo leaves, that is not the known original.
  const std::string for_install =
      "System\\dynamic-pc.umd is not the known original of game version 1.05 (the Steam release), so no content is "
      "built on it: this version builds the Double Agent pistol, rifle, knife and goggles only from that file. The "
      "spindle does not depend on it. On the Steam release, verify the game files in Steam (this puts the original "
      "back), then install again. On another release this version builds no content.";
  const std::string for_removal =
      "System\\dynamic-pc.umd is not the known original of game version 1.05 (the Steam release); the removal leaves "
      "it as it is.";
  for (const Row& row : rows) {
    for (const LanthornPurpose purpose : {LanthornPurpose::install, LanthornPurpose::removal}) {
      const bool install = purpose == LanthornPurpose::install;
      SCOPED_TRACE(fmt::format("{}, {}", row.name, install ? "install" : "removal"));
      const fs::path root = dir_.path() / "Kept";
      fs::remove_all(root);
      const auto game = row.traces.empty() ? make(root) : testkit::make_lanthorn_game(root, row.traces);
      row.spoil(root);
      const auto before = testkit::snapshot_tree(root);
      const ContentBuildServices services = services_for(game, platform_file_ops(), {}, row.original);

      const LanthornOutlook outlook = lanthorn_outlook(root, services, purpose);
      EXPECT_EQ(tree_changes(before, testkit::snapshot_tree(root)), "") << "the outlook writes nothing";
      const auto removed = remove_lanthorn_install(root, services, purpose);
      ASSERT_TRUE(removed.has_value()) << removed.error().message.value_or("running");
      EXPECT_TRUE(removed->container_not_original);
      EXPECT_FALSE(outlook.refusal);
      if (row.why) {
        EXPECT_EQ(removed->note, traces_kept(row.why(root), purpose));
        EXPECT_EQ(tree_changes(before, testkit::snapshot_tree(root)), "");
        // Said before as the removal then says it; for an install it is why no content is built.
        EXPECT_EQ(outlook.said, removed->note);
        EXPECT_EQ(outlook.no_content, install ? std::optional(removed->note) : std::nullopt);
      } else {
        const std::string& container = install ? for_install : for_removal;
        // The older tool's loose file is named with its marker: the undo takes it out as well.
        EXPECT_EQ(removed->note, "The older SCCT Lanthorn install was removed (scct-torvel.txt, "
                                 "Data\\StaticMeshes\\Ingredients_Obj.usx). " + container);
        EXPECT_EQ(testkit::snapshot_diff(game.restored, testkit::snapshot_tree(root)), "");
        const std::string lead = fmt::format("An older SCCT Lanthorn install is in this game (scct-torvel.txt, "
                                             "Data\\StaticMeshes\\Ingredients_Obj.usx): it is removed {}.",
                                             install ? "first" : "as well");
        EXPECT_EQ(outlook.said, install ? lead : lead + " " + container);
        EXPECT_EQ(outlook.no_content, install ? std::optional(container) : std::nullopt);
      }
    }
  }
}

// A file at the marker's place that is not the older tool's marker is somebody else's: the
// install refuses to undo anything, names the file, and the game stays as it is (the loose
// file too, which such a marker cannot vouch for).
TEST_F(LanthornRemoval, AForeignMarkerChangesNothing) {
  testkit::write_text(game_.root / "System" / "scct-torvel.txt", "my own notes");
  const auto before = testkit::snapshot_tree(game_.root);
  const auto removed = remove_lanthorn_install(game_.root, services());
  ASSERT_FALSE(removed.has_value());
  EXPECT_EQ(removed.error().message,
            path_to_utf8(game_.root / "System" / "scct-torvel.txt") +
                " is not the marker SCCT Lanthorn writes for this game, so it is not taken for a trace of the older "
                "tool. Nothing was changed; move that file away and try again.");
  EXPECT_EQ(testkit::snapshot_diff(before, testkit::snapshot_tree(game_.root)), "");
}

// A loose file that the spindle's manifest lists with its digest is the spindle's, not a trace.
TEST_F(LanthornRemoval, TheManifestsOwnLooseFileStays) {
  const fs::path loose = game_.root / "Data" / "StaticMeshes" / "Ingredients_Obj.usx";
  InstallManifest manifest;
  manifest.version = "2.01";
  manifest.files = {{"Data\\StaticMeshes\\Ingredients_Obj.usx", FileOrigin::created,
                     sha256_hex(testkit::read_file(loose))}};
  fs::create_directories(game_.root / "System" / "BriscaSpindle");
  ASSERT_TRUE(write_install_manifest(manifest, game_.root).has_value());
  const std::string before = testkit::read_text(loose);

  EXPECT_TRUE(remove_lanthorn_install(game_.root, services()).has_value());
  EXPECT_EQ(testkit::read_text(loose), before);
}

InstallServices install_services(std::function<ContentBuildServices()> content) {
  InstallServices install;
  install.status = default_status_services();
  install.content_build = [content](const Selection&, const std::optional<fs::path>&) { return content(); };
  install.double_agent_exe = [] { return std::optional<fs::path>(); };
  return install;
}

// --install cleans the game first and goes on to install the spindle; a second install finds
// nothing of the older tool.
TEST_F(LanthornRemoval, InstallCleansTheGameAndGoesOn) {
  const InstallServices install = install_services([this] { return services(); });
  const CommandReply first = cmd_install(path_to_utf8(game_.root), std::nullopt, install);
  EXPECT_EQ(first, (CommandReply{"{\"ok\":true,\"installiert\":\"2.01\",\"notes\":[\"The older SCCT Lanthorn install was "
                                 "removed (" +
                                     kRemovedJson + "); dynamic-pc.umd is the original again.\"]}",
                                 kCodeSuccess}));
  EXPECT_TRUE(fs::exists(game_.root / "System" / "d3d9.dll"));
  EXPECT_EQ(testkit::read_file(container()), game_.original_container);

  // The spindle's files are written anew, with new times in the manifest; nothing else changes.
  const auto before = spindel_test::snapshot(game_.root);
  const CommandReply second = cmd_install(path_to_utf8(game_.root), std::nullopt, install);
  EXPECT_EQ(second, (CommandReply{"{\"ok\":true,\"installiert\":\"2.01\",\"notes\":[]}", kCodeSuccess}));
  EXPECT_EQ(testkit::snapshot_diff(before, spindel_test::snapshot(game_.root)), "");
}

// The window's install job and --install take the older tool out the same way: for the same game
// they succeed or fail alike, with the same words, and leave the same game behind.
TEST_F(LanthornRemoval, TheWindowAndInstallAgree) {
  struct Row {
    const char* name;
    std::vector<LanthornTrace> traces;
    std::function<void(const fs::path& root)> spoil;
    std::function<void(FaultyFileOps&)> fault;
    std::optional<std::string> original;  // none: the game's own
    bool ok;
  };
  using T = LanthornTrace;
  const std::vector<T> all = {T::SamBackup, T::HudBackup, T::PatchRecord, T::HiddenEntry, T::LooseFile};
  const auto untouched = [](const fs::path&) {};
  const auto no_fault = [](FaultyFileOps&) {};
  const std::vector<Row> rows = {
      {"every trace", all, untouched, no_fault, {}, true},
      {"a changed byte in a backup: the traces stay, the spindle goes in",
       all,
       [](const fs::path& root) { flip_byte(root / "System" / "HUD.original", 300); },
       no_fault,
       {},
       true},
      {"another release's container: the traces stay, the spindle goes in", all, untouched, no_fault,
       std::string(64, '0'), true},
      {"the container held at the swap",
       all,
       untouched,
       [](FaultyFileOps& files) { files.fail(Op::rename, FaultyFileOps::named("dynamic-pc.umd"), in_use_error()); },
       {},
       false},
      {"only a marker and a loose file on a container that is not the original",
       {T::LooseFile},
       untouched,
       no_fault,
       std::string(64, '0'),
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(dir_.path() / "Cli");
    fs::remove_all(dir_.path() / "Window");
    const auto cli_game = testkit::make_lanthorn_game(dir_.path() / "Cli", row.traces);
    const auto window_game = testkit::make_lanthorn_game(dir_.path() / "Window", row.traces);
    row.spoil(cli_game.root);
    row.spoil(window_game.root);

    FaultyFileOps cli_files;
    row.fault(cli_files);
    const InstallServices install = install_services(
        [&] { return services_for(cli_game, cli_files, {}, row.original); });
    const CommandReply reply = cmd_install(path_to_utf8(cli_game.root), std::nullopt, install);

    FaultyFileOps window_files;
    row.fault(window_files);
    ui::JobServices jobs = ui::default_job_services();
    jobs.helper_needed = [](const std::string&, bool) -> std::expected<bool, std::string> { return false; };
    jobs.remove_lanthorn_install = [&](const fs::path& root, LanthornPurpose purpose) {
      return remove_lanthorn_install(root, services_for(window_game, window_files, {}, row.original), purpose);
    };
    jobs.plan_services = [&] { return services_for(window_game, platform_file_ops(), {}, row.original); };
    jobs.build_content = [&](const fs::path& root, const Selection& selection, const std::optional<fs::path>&) {
      return build_content(root, content_request_for(selection), services_for(window_game, platform_file_ops(), {},
                                                                               row.original));
    };
    const ui::JobRequest request{window_game.root, Selection{}, SettingValues{}, std::nullopt};
    const ui::JobPlanFacts plan = ui::plan_job(request, ui::JobMode::install, false, jobs);
    const ui::JobResult job = run_job(request, ui::JobMode::install, jobs);

    EXPECT_EQ(reply.code == kCodeSuccess, row.ok) << reply.json;
    EXPECT_EQ(job.has_value(), row.ok) << (job ? *job : job.error());
    if (!row.ok) {
      // The same words, each naming its own game's files.
      std::string cli_error = json_string_value(reply.json, "error").value_or("");
      const std::string cli_root = path_to_utf8(cli_game.root);
      for (std::size_t at = cli_error.find(cli_root); at != std::string::npos; at = cli_error.find(cli_root, at)) {
        cli_error.replace(at, cli_root.size(), path_to_utf8(window_game.root));
      }
      EXPECT_EQ(cli_error, job.error());
      EXPECT_FALSE(fs::exists(cli_game.root / "System" / "d3d9.dll"));
      EXPECT_FALSE(fs::exists(window_game.root / "System" / "d3d9.dll"));
    } else {
      // The same first note (after the job's own sentence on the outcome); and where no content
      // was built, no text of either says otherwise.
      EXPECT_NE(job->find(json_string_array(reply.json, "notes").front()), std::string::npos) << *job;
      EXPECT_TRUE(fs::exists(cli_game.root / "System" / "d3d9.dll"));
      EXPECT_TRUE(fs::exists(window_game.root / "System" / "d3d9.dll"));
      if (reply.json.find("no content is built") != std::string::npos) {
        EXPECT_NE(job->find("no content is built"), std::string::npos) << *job;
        EXPECT_EQ(reply.json.find("content file"), std::string::npos) << reply.json;
        EXPECT_EQ(job->find("content file"), std::string::npos) << *job;
      }
      // The plan said beforehand what the job then did, in the words of both: that no content is
      // built on this container, and why.
      EXPECT_FALSE(plan.refusal);
      ASSERT_TRUE(plan.older_tool);
      const bool none = plan.container.kind == ContainerVerdict::Kind::not_run;
      EXPECT_EQ(none, job->find("no content was built on this container") != std::string::npos) << *job;
      EXPECT_EQ(none, reply.json.find("no content is built on") != std::string::npos) << reply.json;
      if (none) {
        EXPECT_NE(job->find(plan.container.why), std::string::npos) << plan.container.why << "\n" << *job;
        EXPECT_TRUE(json_string_array(reply.json, "notes").front().ends_with(plan.container.why)) << reply.json;
      }
    }
    // The same game left behind, the spindle's own files aside; a marker left stands in both.
    EXPECT_EQ(fs::exists(cli_game.root / "System" / "scct-torvel.txt"),
              fs::exists(window_game.root / "System" / "scct-torvel.txt"));
    auto cli_tree = testkit::snapshot_tree(cli_game.root);
    auto window_tree = testkit::snapshot_tree(window_game.root);
    // The marker names its own game folder.
    const auto own = [](const auto& entry) {
      return entry.first.find("BriscaSpindle") != std::string::npos || entry.first.ends_with("scct-torvel.txt");
    };
    std::erase_if(cli_tree, own);
    std::erase_if(window_tree, own);
    EXPECT_EQ(tree_changes(cli_tree, window_tree), "");
  }
}

// The window's install job on `game`, run in this process with the real undo (the synthetic
// game's container as the known original).
ui::JobResult window_install(const testkit::LanthornGame& game, ui::JobServices jobs = ui::default_job_services()) {
  jobs.helper_needed = [](const std::string&, bool) -> std::expected<bool, std::string> { return false; };
  jobs.remove_lanthorn_install = [&](const fs::path& root, LanthornPurpose purpose) {
    return remove_lanthorn_install(root, services_for(game), purpose);
  };
  return run_job({game.root, Selection{}, SettingValues{}, std::nullopt}, ui::JobMode::install, jobs);
}

// Every check that can refuse an install comes before the older tool's undo: --install and the
// window's install job refuse with the game as it was, the container still the older tool's;
// once the user has done what the message asks, the next install undoes the traces and goes in.
TEST_F(LanthornRemoval, ARefusedInstallChangesNothingAndItsRemedyEndsWell) {
  struct Row {
    const char* name;
    std::function<void(const fs::path& root)> spoil;
    std::function<std::string(const fs::path& root)> message;
    std::function<void(const fs::path& root, const fs::path& away)> remedy;  // what the message asks for
  };
  const auto manifest = [](const fs::path& root) { return root / "System" / "BriscaSpindle" / "install.ini"; };
  const auto backup = [](const fs::path& root) { return root / "System" / "BriscaSpindle" / "backup" / "d3d9.dll"; };
  const auto move_away = [](std::function<fs::path(const fs::path&)> file) {
    return [file](const fs::path& root, const fs::path& away) {
      fs::create_directories(away);
      fs::rename(file(root), away / file(root).filename());
    };
  };
  const std::vector<Row> rows = {
      {"an install manifest that cannot be read",
       [&](const fs::path& root) { testkit::write_text(manifest(root), "not a manifest"); },
       [&](const fs::path& root) {
         return "The install manifest could not be read: " + path_to_utf8(manifest(root)) +
                ": it has no [install] section. Nothing was changed: the originals it lists stay in " +
                path_to_utf8(backup(root).parent_path()) +
                ". Save it again as UTF-8 text with CR LF line ends, or move it away and run --install, which takes "
                "stock of the spindle's files and backups again; --status shows what is in the game.";
       },
       move_away(manifest)},
      {"a backup of the game's own d3d9.dll that no manifest accounts for",
       [&](const fs::path& root) {
         testkit::write_text(root / "System" / "d3d9.dll", "the game's own d3d9.dll");
         testkit::write_text(backup(root), "some other d3d9.dll");
       },
       [&](const fs::path& root) {
         return path_to_utf8(backup(root).parent_path()) +
                " already holds a backup of d3d9.dll that is not in the install manifest. Nothing was changed; move "
                "that backup away first.";
       },
       move_away(backup)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const bool window : {false, true}) {
      SCOPED_TRACE(window ? "the window's install job" : "--install");
      const fs::path root = dir_.path() / "Refused";
      fs::remove_all(root);
      fs::remove_all(dir_.path() / "away");
      const auto game = make(root);
      row.spoil(root);
      const auto before = testkit::snapshot_tree(root);
      const InstallServices install = install_services([&] { return services_for(game); });
      const auto run = [&]() -> std::expected<std::string, std::string> {
        if (window) return window_install(game);
        const CommandReply reply = cmd_install(path_to_utf8(root), std::nullopt, install);
        if (reply.code == kCodeSuccess) return reply.json;
        return std::unexpected(json_string_value(reply.json, "error").value_or(reply.json));
      };

      const auto refused = run();
      EXPECT_EQ(refused, (std::expected<std::string, std::string>(std::unexpect, row.message(root))));
      EXPECT_EQ(testkit::snapshot_diff(before, testkit::snapshot_tree(root)), "");

      row.remedy(root, dir_.path() / "away");
      const auto installed = run();
      ASSERT_TRUE(installed.has_value()) << installed.error();
      EXPECT_NE(installed->find("The older SCCT Lanthorn install was removed"), std::string::npos) << *installed;
      EXPECT_EQ(testkit::read_file(root / "System" / "dynamic-pc.umd"), game.original_container);
      EXPECT_TRUE(list_container_leftovers(root / "System").empty());
    }
  }
}

// A step that fails after the undo changed the game says what the undo did, which stays done: on
// the command line beside the notes so far, in the window after the failure's own words.
TEST_F(LanthornRemoval, AFailureAfterTheUndoSaysWhatTheUndoDid) {
  const std::string undone =
      " Done before that, and it stays done: The older SCCT Lanthorn install was removed (" + kRemoved +
      "); dynamic-pc.umd is the original again.";
  // The settings taken from a folder cannot be saved: another program puts a folder at the
  // spindle's settings file while the undo runs, after the checks found nothing in the way.
  const fs::path settings = dir_.path() / "settings";
  testkit::write_text(settings / "BriscaSpindle.ini", "[Display]\r\n");
  const fs::path target = game_.root / "System" / "BriscaSpindle" / "BriscaSpindle.ini";
  const CommandReply reply = cmd_install(path_to_utf8(game_.root), path_to_utf8(settings), install_services([&] {
                                           ContentBuildServices undo = services();
                                           undo.restore_delivery_state = [&, last = undo.restore_delivery_state](
                                                                             const GameFolder& game,
                                                                             const std::optional<OriginalUmd>& umd) {
                                             auto done = last(game, umd);
                                             fs::create_directories(target);
                                             return done;
                                           };
                                           return undo;
                                         }));
  EXPECT_EQ(reply.code, kCodeFailure) << reply.json;
  const std::string error = json_string_value(reply.json, "error").value_or("");
  EXPECT_TRUE(error.starts_with("The settings could not be saved to " + path_to_utf8(target) + ": ")) << error;
  // What the run did, and what it did not.
  EXPECT_NE(error.find(". The spindle's files were installed (each original backed up and listed in the install "
                       "manifest), but the settings of --take-settings were not all taken and no content was built. "
                       "Once that is cleared, run --install with --take-settings again."),
            std::string::npos)
      << error;
  EXPECT_TRUE(error.ends_with(undone)) << error;
  EXPECT_EQ(json_string_array(reply.json, "notes"),
            std::vector<std::string>{"The older SCCT Lanthorn install was removed (" + kRemoved +
                                     "); dynamic-pc.umd is the original again."});
  EXPECT_EQ(testkit::read_file(container()), game_.original_container);

  // The window's job, whose spindle install fails after the undo.
  fs::remove_all(game_.root);
  const auto game = make(game_.root);
  ui::JobServices jobs = ui::default_job_services();
  jobs.install_spindle_files = [](const std::string&) -> std::expected<InstallManifest, InstallFailure> {
    return std::unexpected(std::string("The file could not be written: X: the disk is full."));
  };
  EXPECT_EQ(window_install(game, jobs),
            ui::JobResult(std::unexpect, "The file could not be written: X: the disk is full." + undone));
  EXPECT_EQ(testkit::read_file(container()), game.original_container);
}

}  // namespace
}  // namespace bs
