/*
 * Pins the picture tables down by their sizes, by landmark names at fixed indexes and by lookups
 * of single names. The last test ties them to the item tables: each choice of a group or option
 * row must name a preview, so a misspelt or dropped picture name fails here. No picture bytes are
 * read.
 */
#include "ui/picture_tables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ui/item_tables.h"

namespace bs::ui {
namespace {

TEST(PictureTables, HoldEveryNameOnceInTableOrder) {
  const auto png = picture_names(PictureTable::png_previews);
  const auto jpeg = picture_names(PictureTable::colour_jpegs);
  const auto singles = picture_names(PictureTable::singles);
  ASSERT_EQ(png.size(), kPngPreviewCount);
  ASSERT_EQ(jpeg.size(), kColourJpegCount);
  ASSERT_EQ(singles.size(), 2u);

  // The set drops duplicates, so 154 names left from 152 previews and 2 singles prove that no name
  // repeats in these two tables or is shared between them. The colour JPEGs stay out because they
  // carry the names of their previews.
  std::set<std::string> unique(png.begin(), png.end());
  unique.insert(singles.begin(), singles.end());
  EXPECT_EQ(unique.size(), kPngPreviewCount + 2);

  // Landmarks of the order: the model gallery steps through its 52 pictures in this order.
  EXPECT_EQ(png.front(), "pistole_original");
  EXPECT_EQ(png[12], "sam_orig_A_v");
  EXPECT_EQ(png[13], "sam_orig_A_h");
  EXPECT_EQ(png[51], "sam_modda_D_h");
  // The gallery takes indexes 64 to 115, so an entry added or lost before it shifts these
  // landmarks.
  EXPECT_EQ(png[64], "gal_orig_A_ov");
  EXPECT_EQ(png[67], "gal_orig_A_gh");
  EXPECT_EQ(png[96], "gal_suit_light_ov");
  EXPECT_EQ(png[115], "gal_suit_cozumel_gh");
  EXPECT_EQ(png[124], "hud_original");
  EXPECT_EQ(png[138], "gh_lack_standard");
  EXPECT_EQ(png.back(), "mn_black");
  EXPECT_EQ(jpeg.back(), "messer_neu");
}

TEST(PictureTables, ColourJpegsAreTheModelPreviews) {
  struct Case {
    const char* name;
    bool png;
    bool jpeg;
  };
  // The last four rows miss in both lookups: the singles are no previews, and a name must match in
  // full and in letter case.
  const Case cases[] = {
      {"pistole_neu", true, true},        {"sam_spy03_h", true, true},      {"gewehr_da_mk2_kurz", true, true},
      {"gh_sicht_leer", true, true},      {"daempfer_ohne", true, true},    {"messer_neu", true, true},
      {"gal_mod_B_gv", true, false},      {"blatt_camo", true, false},      {"hud_modern", true, false},
      {"maps_verbessert", true, false},   {"genload_original", true, false}, {"gh_lack_sand", true, false},
      {"pn_lack_grey", true, false},      {"mn_original", true, false},     {"kopfband", false, false},
      {"emblem", false, false},           {"pistole", false, false},        {"PISTOLE_NEU", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_png_preview(c.name), c.png) << c.name;
    EXPECT_EQ(has_colour_jpeg(c.name), c.jpeg) << c.name;
  }
}

TEST(PictureTables, EveryChoiceOfTheItemTablesHasAPreview) {
  for (const ItemGroup& group : item_groups()) {
    for (const ItemChoice& choice : group.choices) EXPECT_TRUE(is_png_preview(choice.picture)) << choice.picture;
  }
  for (const OptionRow& row : option_rows()) {
    for (const ItemChoice& choice : row.choices) EXPECT_TRUE(is_png_preview(choice.picture)) << choice.picture;
  }
}

}  // namespace
}  // namespace bs::ui
