/*
 * Checks the test builders against the program's own readers: what a builder writes must parse,
 * and the parts must come back as they were given. The container test compares with offsets worked
 * out by hand, and the DDS tests compare levels with the pattern or the mip chain they should
 * hold. The last test opens the entries of a ready-made container as packages and as a DDS file.
 */
#include "testkit/umd_builder.h"

#include <gtest/gtest.h>

#include "dds/dds.h"
#include "testkit/dds_builder.h"
#include "testkit/game_folder.h"
#include "textur/mip_encode.h"
#include "umd/umd_archive.h"
#include "upkg/package.h"

namespace bs::testkit {
namespace {

TEST(UmdBuilder, RoundTripsThroughTheContainerReader) {
  UmdBuilder b;
  // Each entry is filled with its own number, 1 to 3, so the first byte at an offset tells which
  // entry lies there. Sizes 33 and 7 need padding after them, 16 does not.
  b.add_entry("Data\\StaticMeshes\\Ingredients_Obj.usx", Bytes(33, 1), 5);
  b.add_entry("Data\\Magma\\DataPC\\Textures\\HUD\\hud.dds", Bytes(7, 2));
  b.add_entry("top.txt", Bytes(16, 3), 9);
  b.set_footer_words(11, 22);
  const Bytes file = b.build();
  const UmdArchive archive = parse_umd_file(file).value();
  ASSERT_EQ(archive.entries.size(), 3u);
  const auto offsets = b.data_offsets();
  const char* names[] = {"Data\\StaticMeshes\\Ingredients_Obj.usx", "Data\\Magma\\DataPC\\Textures\\HUD\\hud.dds", "top.txt"};
  const std::size_t sizes[] = {33, 7, 16};
  const std::uint32_t flags[] = {5, 0, 9};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(archive.entries[i].name, names[i]);
    EXPECT_EQ(archive.entries[i].offset, offsets[i]);
    EXPECT_EQ(archive.entries[i].offset % 16, 0u);
    EXPECT_EQ(archive.entries[i].size, sizes[i]);
    EXPECT_EQ(archive.entries[i].flags, flags[i]);
    EXPECT_EQ(file[archive.entries[i].offset], static_cast<std::uint8_t>(i + 1));
  }
  // Data in reverse directory order: the last entry first.
  EXPECT_EQ(offsets[2], 0u);
  EXPECT_EQ(offsets[1], 16u);
  EXPECT_EQ(offsets[0], 32u);
  // The first entry lies last in the data and ends at 32 + 33 = 65; the directory follows without
  // padding.
  EXPECT_EQ(archive.dir_offset, 65u);
  EXPECT_EQ(archive.footer_word4, 11u);
  EXPECT_EQ(archive.footer_word5, 22u);
  // The third footer word is the file's size.
  const std::size_t f = file.size() - 20 + 8;
  // The word is put together lowest byte first. The bytes are widened to int, hence the cast on
  // the other side.
  EXPECT_EQ(file[f] | (file[f + 1] << 8) | (file[f + 2] << 16) | (file[f + 3] << 24), static_cast<int>(file.size()));

  b.set_data_order(UmdDataOrder::Directory);
  // The first two entries now end at 33 and 55, which round up to 48 and 64.
  EXPECT_EQ(b.data_offsets(), (std::vector<std::uint32_t>{0, 48, 64}));
}

TEST(DdsBuilder, RoundTripsThroughTheDdsReader) {
  for (DdsForm form : {DdsForm::DXT1, DdsForm::DXT3, DdsForm::DXT5, DdsForm::RGBA8}) {
    const TextureRecord t = read_dds(make_dds(form, 16, 8, 5)).value();
    ASSERT_EQ(t.mips.size(), 5u);
    for (std::uint32_t i = 0; i < 5; ++i) {
      // The five levels are 16 × 8, 8 × 4, 4 × 2, 2 × 1 and 1 × 1. In the last, 8 >> 4 is 0 and
      // has to be raised to 1.
      const std::uint32_t w = std::max(16u >> i, 1u), h = std::max(8u >> i, 1u);
      EXPECT_EQ(t.mips[i].data, dds_level_pattern(form, w, h, i));
    }
  }
}

TEST(DdsBuilder, PictureLevelsAreTheProgramsMipChain) {
  RgbaImage image{Bytes(12 * 8 * 4), 12, 8};
  // 251 is prime, so the bytes run through 251 different values before the pattern repeats, and
  // mixed-up pixels can show.
  for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<std::uint8_t>(i * 5 % 251);
  const TextureFormat dxt1 = TextureFormat::of(TextureFormatTag::DXT1);
  const TextureRecord t = read_dds(make_dds_from_image(DdsForm::DXT1, image, 2)).value();
  EXPECT_EQ(t.format, dxt1);
  EXPECT_EQ(t.usize, 12);
  EXPECT_EQ(t.vsize, 8);
  const auto chain = build_mip_chain(image, dxt1, 2).value();  // 12 × 8, 6 × 4, 3 × 2
  ASSERT_EQ(t.mips.size(), chain.size());
  for (std::size_t i = 0; i < chain.size(); ++i) EXPECT_EQ(t.mips[i].data, chain[i].data);
}

TEST(GameFolder, ContainerEntriesAreRealFiles) {
  const UmdArchive archive = parse_umd_file(dynamic_pc_umd()).value();
  const auto entries = dynamic_pc_entries();
  ASSERT_EQ(archive.entries.size(), entries.size());
  const Bytes file = dynamic_pc_umd();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(archive.entries[i].name, entries[i].relative);
    const Bytes data(file.begin() + archive.entries[i].offset,
                     file.begin() + archive.entries[i].offset + archive.entries[i].size);
    EXPECT_EQ(data, entries[i].bytes);
    // Names that end in x are opened as packages; the last entry is read as a DDS file after the
    // loop.
    if (entries[i].relative.ends_with("x")) {
      const auto package = parse_package(data);
      ASSERT_TRUE(package.has_value()) << entries[i].relative;
      EXPECT_TRUE(package->is_scx);
      EXPECT_FALSE(package->exports.empty());
    }
  }
  EXPECT_TRUE(read_dds(entries.back().bytes).has_value());
  const Package obj = parse_package(ingredients_obj_package()).value();
  EXPECT_EQ(obj.exports.at(0).class_name, "StaticMesh");
}

}  // namespace
}  // namespace bs::testkit
