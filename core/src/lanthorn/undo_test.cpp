#include "lanthorn/undo.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>

#include "fileio/output_file.h"
#include "fileio/spliced_output.h"
#include "lanthorn/leftovers.h"
#include "reader/byte_writer.h"
#include "sha256/sha256.h"
#include "testkit/content_game.h"
#include "testkit/failing_container_writer.h"
#include "testkit/failing_file_ops.h"
#include "testkit/files.h"
#include "testkit/lanthorn_game.h"
#include "testkit/temp_dir.h"
#include "text/utf8.h"
#include "umd/umd_archive.h"

namespace bs {
namespace {

namespace fs = std::filesystem;
using testkit::Bytes;
using testkit::FailingFileOps;
using testkit::LanthornTrace;
using Op = FailingFileOps::Op;
using Lines = std::vector<std::string>;

BuildGame build_game(const fs::path& root) { return testkit::content_build_game(root); }

// The report lines of each of the three steps.
struct UndoRun {
  Lines rebuild, fast_path, delivery;
};

// The installer's sequence: the three steps, the first failure ending it, then the stale
// rewritten container deleted.
std::expected<UndoRun, std::string> undo_all(const BuildGame& game, FileOps& files,
                                             std::span<const InstalledFileDigest> installed = {},
                                             const UmdOutputOpeners& output = {}) {
  UndoRun run;
  auto rebuild = undo_container_rebuild(game, files, output);
  if (!rebuild) return std::unexpected(rebuild.error());
  run.rebuild = *rebuild;
  auto fast_path = undo_fast_path_patch(game, files);
  if (!fast_path) return std::unexpected(fast_path.error());
  run.fast_path = *fast_path;
  auto delivery = restore_delivery_state(game, installed, files);
  if (!delivery) return std::unexpected(delivery.error());
  run.delivery = *delivery;
  (void)files.remove_file(game.system / "dynamic-pc.umd.neu");
  return run;
}

std::string denied_text() { return os_error_text(std::make_error_code(std::errc::permission_denied)); }

const Lines kNothingLeftFastPath = {"Waffen sind wieder normal gross."};
const Lines kNothingLeftDelivery = {"Das Spiel ist wieder im Auslieferungszustand."};

class LanthornUndo : public testing::Test {
 protected:
  testkit::LanthornGame make(std::initializer_list<LanthornTrace> traces) {
    auto game = testkit::make_lanthorn_game(dir_.path() / "SCCT", traces);
    game_ = build_game(game.root);
    return game;
  }

  // A second run finds nothing: only the two closing lines, and not one file changes.
  void expect_second_run_changes_nothing() {
    const auto before = testkit::snapshot_tree(game_.root);
    const auto again = undo_all(game_, real_file_ops());
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(again->rebuild, Lines{});
    EXPECT_EQ(again->fast_path, kNothingLeftFastPath);
    EXPECT_EQ(again->delivery, kNothingLeftDelivery);
    EXPECT_EQ(testkit::snapshot_diff(before, testkit::snapshot_tree(game_.root)), "");
  }

  testkit::TempDir dir_{"lanthorn-undo"};
  BuildGame game_;
};

struct TraceCase {
  const char* name;
  std::vector<LanthornTrace> traces;
};

std::vector<TraceCase> trace_cases() {
  using T = LanthornTrace;
  std::vector<TraceCase> cases = {
      {"ObjBackup", {T::ObjBackup}},           {"TexBackup alone", {T::TexBackup}},
      {"SamBackup", {T::SamBackup}},           {"SamTexBackup", {T::SamTexBackup}},
      {"HudBackup", {T::HudBackup}},           {"MapsBackup", {T::MapsBackup}},
      {"LoadingsBackup", {T::LoadingsBackup}}, {"PatchRecord", {T::PatchRecord}},
      {"SilencerRecord", {T::SilencerRecord}}, {"HiddenEntry", {T::HiddenEntry}},
      {"Marker", {T::Marker}},                 {"LooseFile", {T::LooseFile}},
      {"LooseFileOverEarlier with its marker", {T::LooseFileOverEarlier, T::Marker}},
      {"StaleRewrite", {T::StaleRewrite}},
  };
  std::vector<LanthornTrace> all_but_obj, all_but_hidden;
  for (const LanthornTrace t : testkit::kAllLanthornTraces) {
    if (t != T::ObjBackup) all_but_obj.push_back(t);
    if (t != T::HiddenEntry) all_but_hidden.push_back(t);
  }
  cases.push_back({"everything with the hidden entry", all_but_obj});
  cases.push_back({"everything with the Obj backup", all_but_hidden});
  return cases;
}

// Each kind of trace, alone and all together: the game ends up exactly as it was before the
// older tool (the container byte for byte), no leftover is listed, and a second run changes
// nothing.
TEST_F(LanthornUndo, EveryTraceIsUndone) {
  for (const TraceCase& c : trace_cases()) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_.path() / "SCCT");
    const auto game = testkit::make_lanthorn_game(dir_.path() / "SCCT", c.traces);
    game_ = build_game(game.root);

    const auto run = undo_all(game_, real_file_ops());
    ASSERT_TRUE(run.has_value()) << run.error();
    EXPECT_EQ(testkit::snapshot_diff(game.restored, testkit::snapshot_tree(game.root)), "");
    EXPECT_EQ(list_container_leftovers(game_.system), Lines{});
    expect_second_run_changes_nothing();
  }
}

TEST_F(LanthornUndo, ReportLines) {
  using T = LanthornTrace;
  const auto game = make({T::TexBackup, T::HudBackup, T::MapsBackup, T::PatchRecord, T::SilencerRecord, T::HiddenEntry,
                          T::LooseFileOverEarlier, T::Marker});
  const auto run = undo_all(game_, real_file_ops());
  ASSERT_TRUE(run.has_value()) << run.error();
  EXPECT_EQ(run->rebuild, (Lines{"1 HUD-Blaetter zurueckgenommen", "1 Missionsbilder zurueckgenommen",
                                 fmt::format("Container neu gebaut: {} B", game.original_container.size()),
                                 "Nachgeprueft: alle 20.252 Eintraege ausgerichtet, alle anderen bytegleich",
                                 "Getauscht.", "Container ist wieder im Auslieferungszustand."}));
  EXPECT_EQ(run->fast_path, (Lines{"paket.bak: 32 Bytes im Container zurueckgeschrieben",
                                   "silencer.bak: 8 Bytes im Container zurueckgeschrieben",
                                   "Ausgeblendeter Containereintrag wieder eingeblendet",
                                   "Waffen sind wieder normal gross."}));
  EXPECT_EQ(run->delivery, (Lines{"Geloescht: " + path_to_utf8(game_.ingredients_obj),
                                  "Vorherige Datei wiederhergestellt",
                                  "Das Spiel ist wieder im Auslieferungszustand."}));
}

// A failure at each file operation of the sequence. Before the swap nothing has changed; a
// failure after it leaves a container that still reads; and the next run, without the failure,
// finishes the undo.
struct Fault {
  const char* name;
  std::optional<Op> op;  // none: the new container's writer fails or changes a byte
  const char* file;
  std::size_t nth;
  std::string error;          // the whole text, or its beginning when it ends in "..."
  bool nothing_changed;       // the game is byte for byte as before
};

TEST_F(LanthornUndo, AFailureAtEachFileOperationLeavesAGameTheNextRunRestores) {
  using T = LanthornTrace;
  const std::vector<Fault> faults = {
      {"reading a package backup", Op::read, "ESam_TEX.utx.original", 1, denied_text(), true},
      {"reading a picture backup", Op::read, "HUD.original", 1, denied_text(), true},
      {"writing the new container", std::nullopt, "disk full", 1, "Neubau: E/A-Fehler: ...", false},
      {"a byte changed in the new container", std::nullopt, "flip", 1,
       "Nachpruefung fehlgeschlagen, nichts getauscht: ...", false},
      {"the swap", Op::rename, "dynamic-pc.umd", 1, "Umbenennen: " + denied_text(), false},
      {"deleting a backup", Op::remove, "HUD.original", 1, "", false},
      {"reading a patch record", Op::read, "paket.bak", 1, denied_text(), false},
      {"writing a patch record back", Op::write_at, "dynamic-pc.umd", 1, denied_text(), false},
      {"deleting a patch record", Op::remove, "paket.bak", 1, "", false},
      {"unhiding the entry", Op::write_at, "dynamic-pc.umd", 3, "E/A-Fehler: Schreiben von ...", false},
      {"deleting the loose file", Op::remove, "Ingredients_Obj.usx", 1, "Loeschen: " + denied_text(), false},
      {"renaming the earlier file back", Op::rename, "Ingredients_Obj.usx", 1, "Wiederherstellen: " + denied_text(),
       false},
      {"deleting the marker", Op::remove, "scct-torvel.txt", 1, "", false},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    fs::remove_all(dir_.path() / "SCCT");
    const auto game = make({T::SamTexBackup, T::HudBackup, T::MapsBackup, T::PatchRecord, T::SilencerRecord,
                            T::HiddenEntry, T::Marker, T::LooseFileOverEarlier});
    const auto before = testkit::snapshot_tree(game.root);
    FailingFileOps files;
    if (fault.op) files.fail_named(*fault.op, fault.file, fault.nth);
    UmdOutputOpeners output;
    const std::string writer_fault = fault.op ? "" : fault.file;
    if (!writer_fault.empty()) {
      output.spliced = [](const fs::path&, const fs::path&,
                          std::uint64_t) -> std::expected<std::unique_ptr<SplicedOutput>, std::error_code> {
        return std::unexpected(std::make_error_code(std::errc::operation_not_supported));
      };
      output.buffered = [writer_fault](const fs::path& path) -> std::expected<std::unique_ptr<OutputFile>, std::error_code> {
        if (writer_fault == "disk full") return std::unexpected(std::make_error_code(std::errc::no_space_on_device));
        // The first 100 bytes of the new file come out changed.
        struct Flipping final : OutputFile {
          std::unique_ptr<OutputFile> inner;
          std::expected<void, std::error_code> write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
            Bytes copy(bytes.begin(), bytes.end());
            for (std::size_t i = 0; i < copy.size() && offset + i < 100; ++i) copy[i] ^= 0xFF;
            return inner->write_at(offset, copy);
          }
          std::expected<void, std::error_code> close() override { return inner->close(); }
        };
        auto flipping = std::make_unique<Flipping>();
        auto inner = open_output_file(path);
        if (!inner) return std::unexpected(inner.error());
        flipping->inner = std::move(*inner);
        return flipping;
      };
    }

    const auto run = undo_all(game_, files, {}, output);
    if (fault.error.empty()) {
      EXPECT_TRUE(run.has_value()) << run.error();
    } else if (fault.error.ends_with("...")) {
      ASSERT_FALSE(run.has_value());
      EXPECT_TRUE(run.error().starts_with(fault.error.substr(0, fault.error.size() - 3))) << run.error();
    } else {
      EXPECT_EQ(run, std::unexpected(fault.error));
    }
    if (fault.nothing_changed) {
      EXPECT_EQ(testkit::snapshot_diff(before, testkit::snapshot_tree(game.root)), "");
    }
    // Before the swap the old container is untouched; after it, it still reads whole.
    const auto directory = read_umd_directory(game_.container);
    ASSERT_TRUE(directory.has_value()) << display_archive_error(directory.error());
    EXPECT_EQ(directory->entries.size(), testkit::lanthorn_container_entries().size());
    if (fault.op == Op::read && std::string_view(fault.file).ends_with(".original")) {
      EXPECT_EQ(testkit::read_file(game_.container), game.changed_container);
    }

    const auto rerun = undo_all(game_, real_file_ops());
    ASSERT_TRUE(rerun.has_value()) << rerun.error();
    EXPECT_EQ(testkit::snapshot_diff(game.restored, testkit::snapshot_tree(game.root)), "");
  }
}

// Where the swap failed, the old container is still the game's, the verified new one is gone
// again and the backups stay for the next run.
TEST_F(LanthornUndo, AFailedSwapKeepsTheOldContainerAndTheBackups) {
  const auto game = make({LanthornTrace::HudBackup});
  FailingFileOps files;
  files.fail_named(Op::rename, "dynamic-pc.umd");
  EXPECT_EQ(undo_container_rebuild(game_, files), std::unexpected("Umbenennen: " + denied_text()));
  EXPECT_EQ(testkit::read_file(game_.container), game.changed_container);
  EXPECT_FALSE(fs::exists(game_.system / "dynamic-pc.umd.neu"));
  EXPECT_TRUE(fs::exists(hud_backup_path(game_)));
}

// The offsets of patch records come from files anyone can edit: a record whose bytes would
// reach past the container's end is refused before either record is written back.
TEST_F(LanthornUndo, PatchRecordsPastTheContainersEndAreRefusedBeforeAnyWrite) {
  const auto game = make({LanthornTrace::PatchRecord, LanthornTrace::SilencerRecord});
  const std::uint64_t size = game.changed_container.size();
  const Bytes paket = testkit::read_file(game_.system / "paket.bak");
  struct Case {
    std::uint64_t offset;
    bool refused;
  };
  for (const Case c : {Case{size - 8, false}, Case{size - 7, true}, Case{size, true}, Case{~std::uint64_t{0}, true},
                       Case{~std::uint64_t{0} - 7, true}}) {
    SCOPED_TRACE(c.offset);
    testkit::write_file(game_.container, game.changed_container);
    testkit::write_file(game_.system / "paket.bak", paket);
    Bytes record;
    append_u32(record, static_cast<std::uint32_t>(c.offset));
    append_u32(record, static_cast<std::uint32_t>(c.offset >> 32));
    append_bytes(record, testkit::bytes_of("8 bytes!"));
    testkit::write_file(game_.system / "silencer.bak", record);
    const auto before = testkit::snapshot_tree(game.root);

    if (c.refused) {
      // The installer's form names the record and the real reason.
      const ExpectedContainer original{sha256_hex(game.original_container), game.original_container.size()};
      const auto checked = undo_fast_path_patch_checked(game_, original, real_file_ops());
      ASSERT_FALSE(checked.has_value());
      EXPECT_EQ(checked.error().kind, UndoFailure::Kind::unusable);
      EXPECT_EQ(checked.error().file, game_.system / "silencer.bak");
      EXPECT_EQ(checked.error().text, fmt::format("its 8 bytes from offset {} reach past the end of "
                                                  "System\\dynamic-pc.umd, which has {} bytes",
                                                  c.offset, size));
      EXPECT_EQ(testkit::snapshot_diff(before, testkit::snapshot_tree(game.root)), "");
    }
    const auto run = undo_fast_path_patch(game_, real_file_ops());
    if (c.refused) {
      EXPECT_EQ(run, std::unexpected(fmt::format("silencer.bak: 8 Bytes ab Offset {} reichen ueber das Ende des "
                                                 "Containers ({} B) -- nichts zurueckgeschrieben",
                                                 c.offset, size)));
      EXPECT_EQ(testkit::snapshot_diff(before, testkit::snapshot_tree(game.root)), "");
    } else {
      ASSERT_TRUE(run.has_value()) << run.error();
      const Bytes container = testkit::read_file(game_.container);
      EXPECT_EQ(container.size(), size);
      EXPECT_EQ(std::string(container.end() - 8, container.end()), "8 bytes!");
    }
  }
}

TEST_F(LanthornUndo, RecordsOfEightBytesOrFewerAreOnlyDeleted) {
  const auto game = make({});
  for (const std::size_t length : {0, 8, 9}) {
    SCOPED_TRACE(length);
    Bytes record(8, 0);  // offset 0
    record.resize(length, 0x7E);
    testkit::write_file(game_.system / "paket.bak", record);
    const auto run = undo_fast_path_patch(game_, real_file_ops());
    ASSERT_TRUE(run.has_value()) << run.error();
    Bytes want = game.changed_container;
    if (length == 9) want[0] = 0x7E;
    EXPECT_EQ(testkit::read_file(game_.container), want);
    EXPECT_EQ(run->size(), length == 9 ? 2u : 1u);
    if (length == 9) {
      EXPECT_EQ(run->front(), "paket.bak: 1 Bytes im Container zurueckgeschrieben");
    }
    EXPECT_FALSE(fs::exists(game_.system / "paket.bak"));
  }
}

// A loose file that the spindle's own manifest lists with its present digest is no leftover of
// the older tool: it stays, and the earlier file is not renamed over it.
TEST_F(LanthornUndo, TheSpindlesOwnLooseFileStays) {
  const auto game = make({LanthornTrace::LooseFileOverEarlier});
  const std::string digest = sha256_hex(testkit::read_file(game_.ingredients_obj));
  const auto before = testkit::snapshot_tree(game.root);
  const std::vector<InstalledFileDigest> listed = {{"System\\d3d9.dll", digest},
                                                   {"data/staticmeshes/INGREDIENTS_OBJ.usx", digest}};
  const auto kept = restore_delivery_state(game_, listed, real_file_ops());
  ASSERT_TRUE(kept.has_value()) << kept.error();
  EXPECT_EQ(*kept, (Lines{"Behalten: " + path_to_utf8(game_.ingredients_obj) + " (von Brisca Spindle installiert)",
                          "Nicht zurueckbenannt: " + path_to_utf8(game_.ingredients_obj) + ".vorher",
                          "Das Spiel ist wieder im Auslieferungszustand."}));
  EXPECT_EQ(testkit::snapshot_diff(before, testkit::snapshot_tree(game.root)), "");

  // Listed with another digest (or under another path), and with the older tool's marker, it is
  // the older tool's and goes.
  fs::remove_all(dir_.path() / "SCCT");
  const auto marked = make({LanthornTrace::LooseFileOverEarlier, LanthornTrace::Marker});
  const std::vector<InstalledFileDigest> other = {{"Data\\StaticMeshes\\Ingredients_Obj.usx", std::string(64, '0')},
                                                  {"Data\\Ingredients_Obj.usx", digest}};
  ASSERT_TRUE(restore_delivery_state(game_, other, real_file_ops()).has_value());
  EXPECT_EQ(testkit::snapshot_diff(marked.restored, testkit::snapshot_tree(marked.root)), "");
}

// A loose file beside the .vorher file without the older tool's marker may be the user's own:
// nothing tells which of the two is the game's, so both stay, and the leftover list names the
// .vorher file (the same rule decides for both), however often the undo runs.
TEST_F(LanthornUndo, ALooseFileBesideTheEarlierOneWithoutTheMarkerStays) {
  const auto game = make({LanthornTrace::LooseFileOverEarlier});
  const auto before = testkit::snapshot_tree(game.root);
  for (int run = 0; run < 2; ++run) {
    const auto kept = restore_delivery_state(game_, {}, real_file_ops());
    ASSERT_TRUE(kept.has_value()) << kept.error();
    EXPECT_EQ(*kept, (Lines{"Nicht zurueckbenannt: " + path_to_utf8(game_.ingredients_obj) + ".vorher",
                            "Das Spiel ist wieder im Auslieferungszustand."}));
    EXPECT_EQ(testkit::snapshot_diff(before, testkit::snapshot_tree(game.root)), "");
    EXPECT_EQ(list_container_leftovers(game_.system), Lines{"Data\\StaticMeshes\\Ingredients_Obj.usx.vorher"});
  }
}

// Without the marker or the earlier file beside it, a loose file may be the earlier file that an
// undo put back before: it stays.
TEST_F(LanthornUndo, ALooseFileWithoutATraceOfTheOlderToolStays) {
  const auto game = make({LanthornTrace::PatchRecord});
  testkit::write_text(game_.ingredients_obj, "someone's loose package");
  const auto run = restore_delivery_state(game_, {}, real_file_ops());
  ASSERT_TRUE(run.has_value()) << run.error();
  EXPECT_EQ(run->back(), "Das Spiel ist wieder im Auslieferungszustand.");
  EXPECT_EQ(testkit::read_text(game_.ingredients_obj), "someone's loose package");
}

// A backup that cannot be put back stops the undo before anything is written.
TEST_F(LanthornUndo, UnusableBackupsChangeNothing) {
  struct Case {
    const char* backup;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"Ingredients_Obj.usx.original", "Sicherung unbrauchbar: KeinPaket(\"Signatur 0x"},
      {"Ingredients_Tex.utx.original", "Textursicherung unbrauchbar: KeinPaket(\"Signatur 0x"},
      {"ESam.ukx.original", "Sam-Sicherung unbrauchbar: KeinPaket(\"Signatur 0x"},
      {"ESam_TEX.utx.original", "Sam-Textursicherung unbrauchbar: Lese(Ende { offset: 0, brauche: 4, habe: 3 })"},
      {"HUD.original", "keine HUD-Sicherung"},
      {"Maps.original", "HUD-Sicherung abgeschnitten"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.backup);
    fs::remove_all(dir_.path() / "SCCT");
    make({LanthornTrace::HudBackup});
    const std::string junk = std::string(c.backup).starts_with("ESam_TEX") ? "abc"
                             : std::string(c.backup) == "Maps.original" ? std::string("HUDB\x02\0\0\0", 8)
                                                                         : "not a package or a backup";
    testkit::write_text(game_.system / c.backup, junk);
    const auto before = testkit::snapshot_tree(game_.root);
    const auto run = undo_container_rebuild(game_, real_file_ops());
    ASSERT_FALSE(run.has_value());
    EXPECT_TRUE(run.error().starts_with(c.error)) << run.error();
    EXPECT_EQ(testkit::snapshot_diff(before, testkit::snapshot_tree(game_.root)), "");
  }
}

// A HUD backup without entries restores nothing: no rewrite, and the file stays.
TEST_F(LanthornUndo, AnEmptyPictureBackupAloneRestoresNothing) {
  make({});
  testkit::write_text(hud_backup_path(game_), std::string("HUDB\0\0\0\0", 8));
  const auto before = testkit::snapshot_tree(game_.root);
  EXPECT_EQ(undo_container_rebuild(game_, real_file_ops()), Lines{});
  EXPECT_EQ(testkit::snapshot_diff(before, testkit::snapshot_tree(game_.root)), "");
  EXPECT_EQ(list_container_leftovers(game_.system), Lines{"HUD.original"});
}

// The marker is the older tool's only in its own layout and naming this game's loose file. Any
// other file of that name is somebody else's: it is no trace, it stays, and so does the loose
// file it would have vouched for.
TEST_F(LanthornUndo, OnlyTheOlderToolsMarkerIsATrace) {
  make({});
  const std::string loose = path_to_utf8(game_.ingredients_obj);
  std::string upper = loose;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string tail = "\nSeiten: 36\nVisier: 0\nQuelle: C:\\SCCT\\System\\dynamic-pc.umd\n";
  const struct {
    const char* name;
    std::string text;
    bool marker;
  } rows[] = {
      {"as written", "SCCT Torvel\nZiel: " + loose + tail, true},
      {"path in other letter case", "SCCT Torvel\nZiel: " + upper + tail, true},
      {"any text", "hello", false},
      {"another game's loose file", "SCCT Torvel\nZiel: C:\\Other\\Data\\StaticMeshes\\Ingredients_Obj.usx" + tail, false},
      {"no number of sides", "SCCT Torvel\nZiel: " + loose + "\nSeiten: many\nVisier: 0\nQuelle: x\n", false},
      {"a sixth line", "SCCT Torvel\nZiel: " + loose + tail + "more\n", false},
      {"the last line without LF", "SCCT Torvel\nZiel: " + loose + tail.substr(0, tail.size() - 1), false},
      {"another first line", "SCCT Lanthorn\nZiel: " + loose + tail, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(is_torvel_marker(row.text, game_), row.marker);
  }

  // The marker of a game that was moved or copied since (or is reached through a link now) names
  // the loose file of a game elsewhere: it is the older tool's all the same. One that names any
  // other file is not.
  const struct {
    const char* name;
    std::string text;
    bool foreign;
  } markers[] = {
      {"this game", "SCCT Torvel\nZiel: " + loose + tail, false},
      {"the game moved", "SCCT Torvel\nZiel: D:\\Old Place\\SCCT\\Data\\StaticMeshes\\Ingredients_Obj.usx" + tail, false},
      {"another file", "SCCT Torvel\nZiel: D:\\Old Place\\SCCT\\System\\Ingredients_Obj.usx" + tail, true},
      {"any text", "hello", true},
  };
  for (const auto& row : markers) {
    SCOPED_TRACE(row.name);
    testkit::write_text(game_.system / "scct-torvel.txt", row.text);
    EXPECT_EQ(has_foreign_marker(game_, real_file_ops()), row.foreign);
  }

  testkit::write_text(game_.system / "scct-torvel.txt", "hello");
  testkit::write_text(game_.ingredients_obj, "someone's loose package");
  EXPECT_TRUE(has_foreign_marker(game_, real_file_ops()));
  const auto before = testkit::snapshot_tree(game_.root);
  const auto run = restore_delivery_state(game_, {}, real_file_ops());
  ASSERT_TRUE(run.has_value()) << run.error();
  EXPECT_EQ(testkit::snapshot_diff(before, testkit::snapshot_tree(game_.root)), "");
}

// With the known original given, patch records go back only when the container they (and the
// renamed entry) would give is that original; anything else changes nothing.
TEST_F(LanthornUndo, PatchRecordsGoBackOnlyOntoTheKnownOriginal) {
  const auto game = make({LanthornTrace::PatchRecord, LanthornTrace::SilencerRecord, LanthornTrace::HiddenEntry});
  const ExpectedContainer original{sha256_hex(game.original_container), std::nullopt};
  const ExpectedContainer unknown{};
  const ExpectedContainer other{std::string(64, '0'), std::nullopt};
  const ExpectedContainer other_size{original.sha256, game.original_container.size() + 1};
  for (const ExpectedContainer* refused : {&unknown, &other, &other_size}) {
    const auto before = testkit::snapshot_tree(game.root);
    const auto run = undo_fast_path_patch(game_, real_file_ops(), refused);
    EXPECT_EQ(run, std::unexpected(std::string(
                       "paket.bak, silencer.bak, Ingredients_Obz.usx: der Container waere danach nicht das bekannte "
                       "Original -- nichts zurueckgeschrieben")));
    EXPECT_EQ(testkit::snapshot_diff(before, testkit::snapshot_tree(game.root)), "");
  }
  // A foreign record among them: refused as a whole.
  const Bytes paket = testkit::read_file(game_.system / "paket.bak");
  Bytes foreign(8, 0);
  append_bytes(foreign, testkit::bytes_of("foreign"));
  testkit::write_file(game_.system / "paket.bak", foreign);
  EXPECT_FALSE(undo_fast_path_patch(game_, real_file_ops(), &original).has_value());
  EXPECT_EQ(testkit::read_file(game_.container), game.changed_container);

  testkit::write_file(game_.system / "paket.bak", paket);
  const auto run = undo_fast_path_patch(game_, real_file_ops(), &original);
  ASSERT_TRUE(run.has_value()) << run.error();
  EXPECT_EQ(testkit::read_file(game_.container), game.original_container);
}

// The installer's sequence against the expected container, the first failure ending it, then
// the stale rewritten container deleted.
std::expected<UndoRun, UndoFailure> undo_all_checked(const BuildGame& game, const ExpectedContainer& expected,
                                                     FileOps& files, const UmdOutputOpeners& output = {}) {
  UndoRun run;
  auto rebuild = undo_container_rebuild_checked(game, expected, files, output);
  if (!rebuild) return std::unexpected(rebuild.error());
  run.rebuild = *rebuild;
  auto fast_path = undo_fast_path_patch_checked(game, expected, files);
  if (!fast_path) return std::unexpected(fast_path.error());
  run.fast_path = *fast_path;
  auto delivery = restore_delivery_state_checked(game, {}, expected, files);
  if (!delivery) return std::unexpected(delivery.error());
  run.delivery = *delivery;
  (void)files.remove_file(game.system / "dynamic-pc.umd.neu");
  return run;
}

// The checked undo on every kind of trace together gives the original, and a second run changes
// nothing; on a container that is the original already, the backups and records go unused.
TEST_F(LanthornUndo, TheCheckedUndoRestoresTheOriginal) {
  std::vector<LanthornTrace> all_but_obj;
  for (const LanthornTrace t : testkit::kAllLanthornTraces) {
    if (t != LanthornTrace::ObjBackup) all_but_obj.push_back(t);
  }
  const auto game = testkit::make_lanthorn_game(dir_.path() / "SCCT", all_but_obj);
  game_ = build_game(game.root);
  const ExpectedContainer original{sha256_hex(game.original_container), game.original_container.size()};
  const auto run = undo_all_checked(game_, original, real_file_ops());
  ASSERT_TRUE(run.has_value()) << run.error().text;
  EXPECT_EQ(testkit::snapshot_diff(game.restored, testkit::snapshot_tree(game.root)), "");
  expect_second_run_changes_nothing();

  fs::remove_all(game.root);
  const auto verified = make({LanthornTrace::SamBackup, LanthornTrace::HudBackup, LanthornTrace::PatchRecord,
                              LanthornTrace::SilencerRecord, LanthornTrace::LooseFile});
  testkit::write_file(game_.container, verified.original_container);  // as Steam's verification leaves it
  const auto shortcut = undo_all_checked(game_, original, real_file_ops());
  ASSERT_TRUE(shortcut.has_value()) << shortcut.error().text;
  EXPECT_EQ(shortcut->rebuild, Lines{"Container ist schon das Original, ungenutzt geloescht: ESam.ukx.original, "
                                     "HUD.original, paket.bak, silencer.bak"});
  EXPECT_EQ(testkit::snapshot_diff(verified.restored, testkit::snapshot_tree(verified.root)), "");
}

// Hostile and failing cases of the checked undo. Each one that fails before the swap leaves
// the game byte for byte as it was (apart from a stale rewrite that the rewrite deletes first,
// absent here) and no rewritten container behind; the failure says what stopped it.
TEST_F(LanthornUndo, TheCheckedUndoChangesNothingUnlessItGivesTheOriginal) {
  using T = LanthornTrace;
  using Kind = UndoFailure::Kind;
  const std::vector<std::string> all_four = {"ESam.ukx.original", "HUD.original", "GenLoadings.original", "paket.bak"};
  struct Row {
    const char* name;
    std::function<void(const BuildGame&)> spoil;  // done to the game before the undo
    std::optional<ExpectedContainer> expected;    // none: the game's own original
    std::optional<Op> op;                         // a file operation that fails
    const char* op_file;
    std::error_code writer_error;  // the new container's writer fails so
    Kind kind;
    std::vector<std::string> traces;  // not_original: the traces named
    std::string file;                 // file, unusable: the file's name
    UndoFailure::Action action;
  };
  const auto flip_byte = [](const char* name, std::size_t at) {
    return [name, at](const BuildGame& game) {
      Bytes bytes = testkit::read_file(game.system / name);
      bytes[at] ^= 0x01;
      testkit::write_file(game.system / name, bytes);
    };
  };
  const auto nothing = [](const BuildGame&) {};
  const std::vector<Row> rows = {
      // One changed byte deep inside a package backup, which still parses.
      {"a changed byte in ESam.ukx.original", flip_byte("ESam.ukx.original", 200), {}, {}, "", {},
       Kind::not_original, all_four, "", {}},
      {"a changed byte in GenLoadings.original's picture", flip_byte("GenLoadings.original", 300), {}, {}, "", {},
       Kind::not_original, all_four, "", {}},
      {"a changed byte in paket.bak", flip_byte("paket.bak", 12), {}, {}, "", {}, Kind::not_original, all_four, "", {}},
      {"a patch record past the container's end",
       [](const BuildGame& game) {
         Bytes record(8, 0xFF);
         append_bytes(record, testkit::bytes_of("past"));
         testkit::write_file(game.system / "paket.bak", record);
       },
       {}, {}, "", {}, Kind::not_original, all_four, "", {}},
      {"another original", nothing, ExpectedContainer{std::string(64, 'a'), std::nullopt}, {}, "", {},
       Kind::not_original, all_four, "", {}},
      {"no original known", nothing, ExpectedContainer{}, {}, "", {}, Kind::not_original, all_four, "", {}},
      {"a backup that is no package", [](const BuildGame& game) { testkit::write_text(game.system / "ESam.ukx.original", "junk"); },
       {}, {}, "", {}, Kind::unusable, {}, "ESam.ukx.original", {}},
      {"a backup that cannot be read", nothing, {}, Op::read, "HUD.original", {}, Kind::file, {}, "HUD.original",
       UndoFailure::Action::read},
      {"the disk full while the new container is written", nothing, {}, {}, "", std::make_error_code(std::errc::no_space_on_device),
       Kind::file, {}, "dynamic-pc.umd.neu", UndoFailure::Action::write},
      {"the container held at the swap", nothing, {}, Op::rename, "dynamic-pc.umd", {}, Kind::file, {}, "dynamic-pc.umd",
       UndoFailure::Action::replace},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(dir_.path() / "SCCT");
    const auto game = make({T::SamBackup, T::HudBackup, T::LoadingsBackup, T::PatchRecord, T::HiddenEntry, T::LooseFile});
    row.spoil(game_);
    const auto before = testkit::snapshot_tree(game.root);
    FailingFileOps files;
    if (row.op) files.fail_named(*row.op, row.op_file);
    const ExpectedContainer expected =
        row.expected.value_or(ExpectedContainer{sha256_hex(game.original_container), std::nullopt});

    const auto run = undo_all_checked(
        game_, expected, files,
        row.writer_error ? testkit::failing_container_writer(row.writer_error) : UmdOutputOpeners{});
    ASSERT_FALSE(run.has_value());
    const UndoFailure& failure = run.error();
    EXPECT_EQ(failure.kind, row.kind) << failure.text;
    EXPECT_EQ(failure.traces, row.traces);
    EXPECT_EQ(failure.hidden_entry, row.kind == Kind::not_original);
    EXPECT_FALSE(failure.changed);
    if (!row.file.empty()) {
      EXPECT_EQ(failure.file.filename(), row.file);
    }
    if (row.kind == Kind::file) {
      EXPECT_EQ(failure.action, row.action);
      EXPECT_TRUE(failure.error);
    }
    EXPECT_EQ(testkit::snapshot_diff(before, testkit::snapshot_tree(game.root)), "");
  }
}

// The failure text of a refusal names what took part.
TEST_F(LanthornUndo, ARefusalNamesTheTracesThatTookPart) {
  const auto game = make({LanthornTrace::TexBackup, LanthornTrace::MapsBackup, LanthornTrace::SilencerRecord});
  const ExpectedContainer other{std::string(64, 'b'), std::nullopt};
  const auto run = undo_container_rebuild_checked(game_, other, real_file_ops());
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().text,
            "Ingredients_Tex.utx.original, Maps.original, silencer.bak: der Container waere danach nicht das bekannte "
            "Original -- nichts zurueckgeschrieben");
}

// Once the container is rewritten, a patch record that cannot be written back stops the undo
// part-way: the failure says so, and the next run finishes.
TEST_F(LanthornUndo, AFailureAfterTheSwapSaysTheGameWasChanged) {
  const auto game = make({LanthornTrace::HudBackup, LanthornTrace::PatchRecord, LanthornTrace::SilencerRecord});
  const ExpectedContainer original{sha256_hex(game.original_container), std::nullopt};
  FailingFileOps files;
  files.fail_named(Op::write_at, "dynamic-pc.umd", 2);  // silencer.bak, after paket.bak
  const auto run = undo_all_checked(game_, original, files);
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().kind, UndoFailure::Kind::file);
  EXPECT_EQ(run.error().action, UndoFailure::Action::write);
  EXPECT_TRUE(run.error().changed);
  EXPECT_FALSE(fs::exists(hud_backup_path(game_)));
  EXPECT_TRUE(fs::exists(game_.system / "silencer.bak"));

  ASSERT_TRUE(undo_all_checked(game_, original, real_file_ops()).has_value());
  EXPECT_EQ(testkit::snapshot_diff(game.restored, testkit::snapshot_tree(game.root)), "");
}

}  // namespace
}  // namespace bs
