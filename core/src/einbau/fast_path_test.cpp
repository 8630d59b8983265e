#include "einbau/fast_path.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "einbau/game_running.h"
#include "lanthorn/leftovers.h"
#include "lanthorn/undo.h"
#include "rest/restblock.h"
#include "testkit/content_game.h"
#include "testkit/failing_file_ops.h"
#include "testkit/static_mesh_kit.h"
#include "testkit/temp_dir.h"
#include "testkit/text_match.h"
#include "testkit/weapon_package.h"
#include "testkit/weapon_textures.h"
#include "text/utf8.h"
#include "upkg/package.h"
#include "waffen/rifle_muzzle.h"

namespace bs {
namespace {

namespace fs = std::filesystem;
namespace tk = testkit;
using tk::Bytes;
using Lines = std::vector<std::string>;

constexpr std::size_t kWireLines = 1200;

// The content game with frames that have room for more sides in their wireframe lines.
std::vector<tk::GameFile> wired_entries() {
  std::vector<tk::GameFile> entries = tk::content_game_entries();
  entries.front().bytes = tk::wired_frames_package(kWireLines);
  return entries;
}

BuildContext side_counts(bool rifle, bool pistol) {
  BuildContext context;
  context.variant = 1;
  context.for_rifle = rifle ? 1 : 0;
  context.for_pistol = pistol ? 1 : 0;
  context.rifle_sides = 24;
  context.pistol_sides = 18;
  return context;
}

// The export's data in the package.
std::span<const std::uint8_t> data_of(const Bytes& package, std::string_view name) {
  const Package parsed = parse_package(package).value();
  const auto found = std::ranges::find(parsed.exports, name, &ExportEntry::object_name);
  EXPECT_NE(found, parsed.exports.end()) << name;
  return export_data(*found, package).value();
}

std::uint64_t offset_of(const Bytes& package, std::string_view name) {
  const Package parsed = parse_package(package).value();
  return static_cast<std::uint64_t>(std::ranges::find(parsed.exports, name, &ExportEntry::object_name)->serial_offset);
}

class FastPath : public testing::Test {
 protected:
  FastPath() {
    std::vector<tk::GameFile> files = tk::minimal_game_files();
    for (tk::GameFile& file : files) {
      if (file.relative == "System\\dynamic-pc.umd") file.bytes = tk::dynamic_pc_umd(wired_entries());
    }
    game_ = tk::content_build_game(tk::make_game_folder(dir_.path() / "SCCT", files));
    original_ = tk::read_file(game_.container);
  }

  tk::TempDir dir_{"fast-path"};
  BuildGame game_;
  Bytes original_;
};

// The fitted body takes exactly the old bytes, reads as a mesh, has more vertices and fewer
// wireframe lines, and its tail block, which moved inside the body, is marked for its new place.
TEST_F(FastPath, AFittedMeshKeepsItsSizeAndItsTailBlockMarkedForItsPlace) {
  const Bytes package = tk::wired_frames_package(kWireLines);
  const auto old_body = data_of(package, "FN2000_SAM_Frame");
  const std::uint64_t at = offset_of(package, "FN2000_SAM_Frame");

  const auto fitted =
      fit_mesh_into_size(old_body, old_body.size(), testkit::kit_body_names(), 24, rebuild_rifle_muzzle, at);
  ASSERT_TRUE(fitted) << fitted.error();
  EXPECT_EQ(fitted->body.size(), old_body.size());
  EXPECT_EQ(fitted->sides_before, 6u);
  EXPECT_EQ(fitted->sides_after, 24u);
  EXPECT_GT(fitted->vertices_after, fitted->vertices_before);
  EXPECT_LT(fitted->wireframe_lines, kWireLines);
  // One more line would not have fitted.
  StaticMeshRecord mesh = read_static_mesh(fitted->body, testkit::kit_body_names()).value();
  ASSERT_EQ(mesh.wireframe.size(), 2 * fitted->wireframe_lines);
  EXPECT_EQ(mesh.vertices.size(), fitted->vertices_after);
  // The zeros behind the tail block moved it forward in the body; its mark must still end the
  // same payload, not take the zeros in as payload.
  const StaticMeshRecord old_mesh = read_static_mesh(old_body, testkit::kit_body_names()).value();
  ASSERT_GT(mesh.rest.size(), old_mesh.rest.size()) << "the fit needs padding to show the mark";
  const auto old_block = parse_restblock(old_mesh.rest, true, at + old_body.size() - old_mesh.rest.size()).value();
  const auto new_block = parse_restblock(mesh.rest, true, at + fitted->body.size() - mesh.rest.size());
  ASSERT_TRUE(new_block) << new_block.error();
  EXPECT_EQ(new_block->lazy_payload, old_block.lazy_payload);

  // Without the lines there is no room at all.
  const Bytes bare = tk::wired_frames_package(0);
  const auto too_big = fit_mesh_into_size(data_of(bare, "FN2000_SAM_Frame"), data_of(bare, "FN2000_SAM_Frame").size(),
                                          testkit::kit_body_names(), 24, rebuild_rifle_muzzle,
                                          offset_of(bare, "FN2000_SAM_Frame"));
  ASSERT_FALSE(too_big);
  EXPECT_EQ(too_big.error(), fmt::format("24 Seiten passen nicht in {} B, auch nicht ohne Drahtgitter",
                                         data_of(bare, "FN2000_SAM_Frame").size()));
}

// The stages change only the chosen weapon's frame, in place, and the package passes the
// self-check and the jump-mark check; a second run finds the rings rebuilt and refuses.
TEST_F(FastPath, GeometryStagesRebuildOnlyTheChosenFramesInPlace) {
  const Bytes package = tk::wired_frames_package(kWireLines);
  const auto rifle = change_geometry_stages(package, side_counts(true, false));
  ASSERT_TRUE(rifle) << rifle.error();
  ASSERT_EQ(rifle->package.size(), package.size());
  ASSERT_EQ(rifle->report.size(), 2u);
  EXPECT_TRUE(rifle->report[0].starts_with("SC-20K (FN2000_SAM_Frame): Rohr 6 -> 24 Seiten, ")) << rifle->report[0];
  EXPECT_EQ(rifle->report[1],
            "Geprueft: 0 Fehler, 0 Warnungen, 3 andere Objekte bytegleich und an derselben Stelle, 3 Sprungmarken "
            "stimmen");
  EXPECT_TRUE(std::ranges::equal(data_of(rifle->package, "FN57_SAM_Frame"), data_of(package, "FN57_SAM_Frame")));

  const auto both = change_geometry_stages(package, side_counts(true, true));
  ASSERT_TRUE(both) << both.error();
  EXPECT_TRUE(both->report[1].starts_with("SC-Pistole (FN57_SAM_Frame): Rohr 6 -> 18 Seiten, ")) << both->report[1];

  struct Case {
    const char* what;
    Bytes package;
    BuildContext context;
    std::string text;
  };
  BuildContext full = side_counts(true, true);
  full.variant = 2;
  const Case cases[] = {
      {"rings rebuilt before", rifle->package, side_counts(true, false),
       "Das Gewehr hat schon 24 Seiten -- nichts geaendert."},
      {"a full rebuild", package, full, "Diese Modellstufe braucht den Containerneubau"},
      {"nothing chosen", package, side_counts(false, false), "Nichts ausgewaehlt"},
      {"frames without room", tk::wired_frames_package(0), side_counts(false, true), "18 Seiten passen nicht in ..."},
      {"no frame", tk::weapon_texture_package({{.name = "FN2000_SAM_Frame_D"}}), side_counts(true, false),
       "FN2000_SAM_Frame fehlt"},
  };
  for (const Case& c : cases) {
    const auto result = change_geometry_stages(c.package, c.context);
    ASSERT_FALSE(result) << c.what;
    EXPECT_TRUE(tk::text_matches(result.error(), c.text)) << c.what << ": " << result.error();
  }
}

// The route of a side-count choice without a staging folder: the package is patched into the
// container in place, with its patch record and marker, and the undo makes the container the
// original again, byte for byte.
TEST_F(FastPath, SideCountsArePatchedIntoTheContainerAndUndoneAgain) {
  tk::write_file(game_.ingredients_obj, tk::bytes_of("the older tool's loose file"));
  const auto built = choose_build_route(game_, side_counts(true, true));
  ASSERT_TRUE(built) << built.error();
  EXPECT_TRUE(built->loose_files.empty());
  const Lines& report = built->report;
  EXPECT_EQ(report.front(), "Spiel: " + path_to_utf8(game_.root));
  EXPECT_EQ(report.back(), "Kontrolle aus dem Container: Gewehr 24 Seiten, Pistole 18 Seiten");
  EXPECT_EQ(report[report.size() - 2], "Lose Datei im Suchpfad entfernt -- es wird nur der Container geaendert");
  EXPECT_FALSE(fs::exists(game_.ingredients_obj));

  const Bytes now = tk::read_file(game_.container);
  ASSERT_EQ(now.size(), original_.size());
  const UmdArchive archive = read_umd_directory(game_.container).value();
  const UmdEntry& entry = archive.entries.front();
  EXPECT_EQ(report[report.size() - 3], fmt::format("Container: {} B an Offset {} ersetzt, Datei unveraendert {} B",
                                                   entry.size, entry.offset, original_.size()));
  // Only the entry's bytes changed.
  EXPECT_TRUE(std::equal(now.begin(), now.begin() + entry.offset, original_.begin()));
  EXPECT_TRUE(std::equal(now.begin() + entry.offset + entry.size, now.end(), original_.begin() + entry.offset + entry.size));

  const Bytes record = tk::read_file(game_.system / "paket.bak");
  Bytes expected_record(8);
  for (int i = 0; i < 8; ++i) expected_record[i] = static_cast<std::uint8_t>(std::uint64_t{entry.offset} >> (8 * i));
  expected_record.insert(expected_record.end(), original_.begin() + entry.offset,
                         original_.begin() + entry.offset + entry.size);
  EXPECT_EQ(record, expected_record);
  EXPECT_EQ(tk::read_file(game_.system / "scct-torvel.txt"),
            tk::bytes_of(fmt::format("SCCT Torvel\nZiel: {}\nSeiten: 24\nVisier: 0\nQuelle: {}\n",
                                     path_to_utf8(game_.ingredients_obj), path_to_utf8(game_.container))));
  EXPECT_EQ(list_container_leftovers(game_.system), (Lines{"scct-torvel.txt", "paket.bak"}));

  const auto undone = undo_fast_path_patch(game_, real_file_ops());
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ(tk::read_file(game_.container), original_);
  EXPECT_EQ(list_container_leftovers(game_.system), Lines{"scct-torvel.txt"});
}

// Over a container patched before, the trial run finds the rings rebuilt, so the build goes the
// container route, which writes the patch record back before it reads anything: its backup holds
// the delivered package, and the whole undo gives the original container again.
TEST_F(FastPath, ABuildOverAPatchedContainerTakesTheContainerRoute) {
  ASSERT_TRUE(choose_build_route(game_, side_counts(true, true)));
  const auto again = choose_build_route(game_, side_counts(true, true));
  ASSERT_TRUE(again) << again.error();
  const Lines& report = again->report;
  EXPECT_NE(std::ranges::find(report, fmt::format("paket.bak: {} Bytes im Container zurueckgeschrieben",
                                                  tk::wired_frames_package(kWireLines).size())),
            report.end());
  EXPECT_NE(std::ranges::find(report, "Getauscht."), report.end());
  EXPECT_EQ(tk::read_file(game_.system / "Ingredients_Obj.usx.original"), tk::wired_frames_package(kWireLines));
  EXPECT_FALSE(fs::exists(game_.system / "paket.bak"));

  ASSERT_TRUE(undo_container_rebuild(game_, real_file_ops()));
  ASSERT_TRUE(restore_delivery_state(game_, {}, real_file_ops()));
  EXPECT_EQ(tk::read_file(game_.container), original_);
}

// A build that cannot be patched in place (rings rebuilt before, or no room) goes the container
// route instead; while the game runs, or without a probe, nothing is written at all.
TEST_F(FastPath, RefusalsAndFailedWritesLeaveTheContainerAsItWas) {
  struct Case {
    const char* what;
    std::function<void(BuildGame&, tk::FailingFileOps&)> arrange;
    std::string text;
    bool record_left;  // paket.bak holds the old bytes when the container write failed
  };
  const Case cases[] = {
      {"game running", [](BuildGame& g, tk::FailingFileOps&) { g.game_running = [] { return true; }; },
       std::string(kGameRunningMessage), false},
      {"no probe", [](BuildGame& g, tk::FailingFileOps&) { g.game_running = nullptr; }, std::string(kGameRunningMessage),
       false},
      {"patch record", [](BuildGame&, tk::FailingFileOps& f) { f.fail_named(tk::FailingFileOps::Op::write, "paket.bak"); },
       "Sicherung: ...", false},
      {"container write",
       [](BuildGame&, tk::FailingFileOps& f) { f.fail_named(tk::FailingFileOps::Op::write_at, "dynamic-pc.umd"); },
       "...", true},
  };
  for (const Case& c : cases) {
    tk::FailingFileOps files;
    BuildGame game = game_;
    game.files = &files;
    c.arrange(game, files);
    const auto patched = fast_path_patch(game, side_counts(true, true));
    ASSERT_FALSE(patched) << c.what;
    EXPECT_TRUE(tk::text_matches(patched.error(), c.text)) << c.what << ": " << patched.error();
    EXPECT_EQ(tk::read_file(game_.container), original_) << c.what;
    EXPECT_EQ(fs::exists(game_.system / "paket.bak"), c.record_left) << c.what;
    EXPECT_FALSE(fs::exists(game_.system / "scct-torvel.txt")) << c.what;
    fs::remove(game_.system / "paket.bak");
  }

  // Asking for more than side counts is refused before anything is read.
  BuildContext hud = side_counts(true, false);
  hud.hud_pictures = tk::content_hud_pictures();
  EXPECT_EQ(fast_path_patch(game_, hud).error(), "Der schnelle Weg kann das HUD nicht -- das ist ein Fehler im Programm");
}

}  // namespace
}  // namespace bs
