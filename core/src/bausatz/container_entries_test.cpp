/*
 * Pins the name rules of the container lookups. The fixture writes a built container into a
 * temporary folder and reads it back through the game overload, which covers the archive overload
 * beneath it as well. The remaining tests need no files: they feed names straight to the matching,
 * deduplicating and counting functions.
 */
#include "bausatz/container_entries.h"

#include <gtest/gtest.h>

#include "testkit/files.h"
#include "testkit/temp_dir.h"
#include "testkit/umd_builder.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::bytes_of;

class ReadContainerEntry : public ::testing::Test {
 protected:
  // Only root and container are filled in; the lookup reads nothing but the container path.
  BuildGame game_with(const testkit::UmdBuilder& builder) {
    BuildGame game;
    game.root = dir_.path();
    game.container = dir_.path() / "dynamic-pc.umd";
    testkit::write_file(game.container, builder.build());
    return game;
  }

  testkit::TempDir dir_{"container-entry"};
};

TEST_F(ReadContainerEntry, TakesTheFirstEntryThatEndsWithTheNameByteForByte) {
  testkit::UmdBuilder b;
  b.add_entry("Data\\Empty.usx", {});
  b.add_entry("Data\\StaticMeshes\\Ingredients_Obj.usx", bytes_of("first"));
  b.add_entry("Other\\Ingredients_Obj.usx", bytes_of("second"));
  const BuildGame game = game_with(b);

  // Two entries end with this name, and the earlier one in the directory wins.
  EXPECT_EQ(read_container_entry(game, "Ingredients_Obj.usx"), bytes_of("first"));
  // Any prefix matches, not only a whole path part.
  EXPECT_EQ(read_container_entry(game, "gredients_Obj.usx"), bytes_of("first"));
  // The longer suffix rules out the Data entry and so reaches the second one.
  EXPECT_EQ(read_container_entry(game, "Other\\Ingredients_Obj.usx"), bytes_of("second"));
  // An entry of zero bytes is a success with an empty vector, not an error.
  EXPECT_EQ(read_container_entry(game, "Empty.usx"), Bytes{});
  EXPECT_EQ(read_container_entry(game, "ingredients_obj.usx").error(), "ingredients_obj.usx steht nicht im Container");
  EXPECT_EQ(read_container_entry(game, "X\\Data\\Empty.usx").error(), "X\\Data\\Empty.usx steht nicht im Container");
}

TEST_F(ReadContainerEntry, PassesContainerErrorsOnAsText) {
  BuildGame game;
  game.container = dir_.path() / "missing.umd";
  EXPECT_TRUE(read_container_entry(game, "a").error().starts_with("E/A-Fehler: ")) << read_container_entry(game, "a").error();

  // The same path now exists, so the failure moves from opening the file to recognising its
  // format.
  testkit::write_file(game.container, bytes_of("not a container at all, just text"));
  EXPECT_TRUE(read_container_entry(game, "a").error().starts_with("Kein Epic-Archiv: "));
}

TEST(EntryNames, MatchWholeNamesAndSeparatedTailsIgnoringCase) {
  struct Case {
    std::string_view a, b;
    bool matches;
  };
  // "MyESam.ukx" ends with the name but has "y" before it instead of a separator. The last case
  // shows the direction: a bare name does not match a longer path.
  const Case cases[] = {
      {"ESam.ukx", "ESam.ukx", true},        {"esam.ukx", "ESam.ukx", true},
      {"Data\\Animations\\ESam.ukx", "esam.UKX", true}, {"Data/ESam.ukx", "ESam.ukx", true},
      {"MyESam.ukx", "ESam.ukx", false},     {"ESam.ukx", "Data\\ESam.ukx", false},
  };
  for (const Case& c : cases) EXPECT_EQ(entry_name_matches(c.a, c.b), c.matches) << c.a << " / " << c.b;
}

TEST(EntryNames, UniqueStageTargetsKeepTheFirstSpelling) {
  PrebuiltStage stage;
  for (const char* target : {"Maps.utx", "maps.utx", "Obj.usx", "MAPS.UTX", "obj.usx"}) {
    stage.entries.push_back({target, std::nullopt, {}, {}, {}});
  }
  // Five targets collapse to two, each in the spelling seen first.
  EXPECT_EQ(unique_names_ignore_case(stage), (std::vector<std::string>{"Maps.utx", "Obj.usx"}));
}

TEST(EntryNames, CountsDdsNamesInAnyCase) {
  const std::vector<LooseFile> files = {
      {"Data\\Magma\\DataPC\\Textures\\HUD\\A.DDS", {}},
      {"Data\\Magma\\DataPC\\hud_PC.mgb", {}},
      {"b.dds", {}},
      {"dds", {}},
      {"x.ddsx", {}},
  };
  // "A.DDS" and "b.dds" count; "dds" lacks the dot and "x.ddsx" runs on past the ending.
  EXPECT_EQ(count_dds_names(files), 2u);
}

}  // namespace
}  // namespace bs
