/*
 * Packs four small pictures and checks what lookups return from the whole pack, from every shorter
 * prefix of it and from a copy with a wrong first byte. Both tests share kPictures, and the second
 * depends on its order and on the sizes in its first entry.
 */
#include "ui/picture_pack.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace bs::ui {
namespace {

std::vector<std::uint8_t> bytes_of(std::initializer_list<std::uint8_t> list) { return list; }

// Two entries share a name, so only the table tells them apart, and the empty one must still count
// as found. kopfband has to stay last, since every cut is expected to lose it.
const std::vector<PackedPicture> kPictures = {
    {PictureTable::png_previews, "pistole_neu", bytes_of({1, 2, 3})},
    {PictureTable::colour_jpegs, "pistole_neu", bytes_of({4, 5})},
    {PictureTable::singles, "emblem", {}},
    {PictureTable::singles, "kopfband", bytes_of({6})},
};

std::vector<std::uint8_t> found(std::span<const std::uint8_t> pack, PictureTable table, std::string_view name) {
  const auto bytes = find_packed_picture(pack, table, name);
  if (!bytes) return {0xEE};  // none: a value no picture above has
  return {bytes->begin(), bytes->end()};
}

TEST(PicturePack, FindsEachPictureByTableAndName) {
  const auto pack = pack_pictures(kPictures);
  EXPECT_EQ(found(pack, PictureTable::png_previews, "pistole_neu"), bytes_of({1, 2, 3}));
  EXPECT_EQ(found(pack, PictureTable::colour_jpegs, "pistole_neu"), bytes_of({4, 5}));
  EXPECT_EQ(found(pack, PictureTable::singles, "emblem"), bytes_of({}));
  EXPECT_EQ(found(pack, PictureTable::singles, "kopfband"), bytes_of({6}));
  // The right name in the wrong table, then a mere prefix of a stored name: neither may match.
  EXPECT_EQ(found(pack, PictureTable::png_previews, "kopfband"), bytes_of({0xEE}));
  EXPECT_EQ(found(pack, PictureTable::png_previews, "pistole_ne"), bytes_of({0xEE}));
}

// Every shortened pack, each in an allocation of its own so that the sanitizer sees a read past
// its end, loses the last picture and nothing before the cut.
TEST(PicturePack, ACutPackLosesWhatLiesBeyondTheCut) {
  const auto pack = pack_pictures(kPictures);
  for (std::size_t size = 0; size < pack.size(); ++size) {
    auto cut = std::make_unique<std::uint8_t[]>(size);
    std::copy_n(pack.begin(), size, cut.get());
    const std::span<const std::uint8_t> bytes(cut.get(), size);
    EXPECT_FALSE(find_packed_picture(bytes, PictureTable::singles, "kopfband")) << size;
    // The first entry ends at byte 29: 8 for magic and count, then 1 + 2 + 11 + 4 + 3 = 21.
    EXPECT_EQ(find_packed_picture(bytes, PictureTable::png_previews, "pistole_neu").has_value(), size >= 29) << size;
  }
  auto wrong_magic = pack;
  wrong_magic[0] = 'X';
  EXPECT_FALSE(find_packed_picture(wrong_magic, PictureTable::png_previews, "pistole_neu"));
}

}  // namespace
}  // namespace bs::ui
