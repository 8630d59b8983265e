#include "lanthorn/leftovers.h"

#include <gtest/gtest.h>

#include "testkit/files.h"
#include "testkit/game_folder.h"
#include "testkit/temp_dir.h"

namespace bs {
namespace {

TEST(Leftovers, NoneInAPlainGame) {
  testkit::TempDir temp;
  const auto root = testkit::make_game_folder(temp.path() / "game");
  EXPECT_TRUE(list_container_leftovers(root / "System").empty());
  EXPECT_FALSE(has_container_backups(root / "System"));
  EXPECT_TRUE(list_container_leftovers(temp.path() / "missing").empty());
}

TEST(Leftovers, ListedInTheFixedOrderFilesAndFolders) {
  testkit::TempDir temp;
  const auto system = temp.path() / "System";
  for (const char* name : {"dynamic-pc.umd.neu", "paket.bak", "ESam_TEX.utx.original", "scct-torvel.txt",
                           "Ingredients_Tex.utx.original", "unrelated.original"}) {
    testkit::write_text(system / name, "x");
  }
  std::filesystem::create_directories(system / "HUD.original");
  const std::vector<std::string> want = {"scct-torvel.txt", "Ingredients_Tex.utx.original", "ESam_TEX.utx.original",
                                         "HUD.original", "paket.bak", "dynamic-pc.umd.neu"};
  EXPECT_EQ(list_container_leftovers(system), want);
}

// The file the older tool moved aside in Data\StaticMeshes is a leftover while nothing stands at
// its place (an undo stopped before it renamed it back), and beside a loose file without the
// older tool's marker (which of the two is the game's own cannot be told); beside the marked
// loose file it waits for that file's undo and is not listed by itself.
TEST(Leftovers, AStrandedEarlierLooseFileIsListedLast) {
  testkit::TempDir temp;
  const auto root = temp.path() / "game";
  const auto meshes = root / "Data" / "StaticMeshes";
  testkit::write_text(meshes / "Ingredients_Obj.usx.vorher", "earlier");
  testkit::write_text(root / "System" / "paket.bak", "x");
  EXPECT_EQ(list_container_leftovers(root / "System"),
            (std::vector<std::string>{"paket.bak", "Data\\StaticMeshes\\Ingredients_Obj.usx.vorher"}));
  testkit::write_text(meshes / "Ingredients_Obj.usx", "someone's");
  EXPECT_EQ(list_container_leftovers(root / "System"),
            (std::vector<std::string>{"paket.bak", "Data\\StaticMeshes\\Ingredients_Obj.usx.vorher"}));
  testkit::write_text(root / "System" / "scct-torvel.txt", "marker");
  EXPECT_EQ(list_container_leftovers(root / "System"), (std::vector<std::string>{"scct-torvel.txt", "paket.bak"}));
  EXPECT_FALSE(has_container_backups(root / "System"));
}

TEST(Leftovers, OnlyFiveBackupsCallForARewrite) {
  testkit::TempDir temp;
  const auto system = temp.path() / "System";
  testkit::write_text(system / "Ingredients_Tex.utx.original", "x");
  testkit::write_text(system / "ESam_TEX.utx.original", "x");
  testkit::write_text(system / "paket.bak", "x");
  EXPECT_FALSE(has_container_backups(system));
  for (const char* name : {"Ingredients_Obj.usx.original", "ESam.ukx.original", "HUD.original", "Maps.original",
                           "GenLoadings.original"}) {
    testkit::write_text(system / name, "x");
    EXPECT_TRUE(has_container_backups(system)) << name;
    std::filesystem::remove(system / name);
  }
}

}  // namespace
}  // namespace bs
