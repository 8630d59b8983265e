#pragma once
// The file form of the built-in pictures: the card generator writes it at build time, the build
// links it into the program, and the program looks pictures up in it by table and name.
//
//   "BSPP", u32 entry count, then per entry:
//   u8 table, u16 name length, name bytes, u32 size, picture bytes (a whole JPEG or PNG file)
// All integers little-endian. This file needs only the standard library: the generator
// compiles it too.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/picture_tables.h"

namespace bs::ui {

struct PackedPicture {
  PictureTable table = PictureTable::png_previews;
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// The pack's bytes for the pictures, in the order given.
std::vector<std::uint8_t> pack_pictures(std::span<const PackedPicture> pictures);

// The bytes of the first entry with that table and name. Nothing when the pack has none before
// its end, or when it is damaged before one is found (a wrong magic, or an entry that runs past
// the end): the program's own build wrote it, so damage means the picture is missing.
std::optional<std::span<const std::uint8_t>> find_packed_picture(std::span<const std::uint8_t> pack, PictureTable table,
                                                                 std::string_view name);

}  // namespace bs::ui
