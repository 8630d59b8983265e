// The preview card generator: a build-time program that makes every picture of the window's
// picture tables and writes them as one picture pack, which the build links into the program.
// No renders of the game's models exist for this build, so each preview is a card that names
// its item (tools/preview_cards/cards.h). PNG previews are written by our own PNG encoder, the
// colour pictures as JPEGs. The output depends on nothing but this source: every build makes
// the same bytes. It also writes the program's icon: the emblem as a PNG inside an ICO file.
// Usage: bs_preview_cards <pack file> [<icon file>]
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

#include "bild/png.h"
#include "cards.h"
#include "jpeg_writer.h"
#include "ui/picture_pack.h"
#include "ui/picture_tables.h"

namespace {

using bs::ui::PackedPicture;
using bs::ui::PictureTable;

constexpr int kJpegQuality = 88;

bool add_png(std::vector<PackedPicture>& pack, PictureTable table, const std::string& name, const bs::RgbaImage& image) {
  auto png = bs::encode_png(image);
  if (!png) {
    std::fprintf(stderr, "preview cards: %s: %s\n", name.c_str(), png.error().c_str());
    return false;
  }
  pack.push_back({table, name, std::move(*png)});
  return true;
}

bool write_file(const char* path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::fprintf(stderr, "preview cards: cannot write %s\n", path);
  return static_cast<bool>(out);
}

void put_u16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  put_u16(out, value & 0xFFFF);
  put_u16(out, value >> 16);
}

// An ICO file of one picture stored as PNG (which Windows reads since Vista): the 6-byte header,
// one 16-byte directory entry, then the PNG. A side of 256 is written as 0.
std::vector<std::uint8_t> icon_file(const bs::RgbaImage& image, const std::vector<std::uint8_t>& png) {
  std::vector<std::uint8_t> out;
  put_u16(out, 0);  // reserved
  put_u16(out, 1);  // an icon
  put_u16(out, 1);  // one picture
  out.push_back(static_cast<std::uint8_t>(image.width & 0xFF));
  out.push_back(static_cast<std::uint8_t>(image.height & 0xFF));
  out.push_back(0);  // no palette
  out.push_back(0);  // reserved
  put_u16(out, 1);   // planes
  put_u16(out, 32);  // bits per pixel
  put_u32(out, static_cast<std::uint32_t>(png.size()));
  put_u32(out, 6 + 16);  // the picture follows the directory
  out.insert(out.end(), png.begin(), png.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s <pack file> [<icon file>]\n", argv[0]);
    return 2;
  }
  std::vector<PackedPicture> pack;
  std::vector<PackedPicture> jpegs;
  for (const std::string& name : bs::ui::picture_names(PictureTable::png_previews)) {
    const auto card = bs::cards::describe_card(name);
    if (!card) {
      std::fprintf(stderr, "preview cards: no card for the picture %s\n", name.c_str());
      return 1;
    }
    if (!add_png(pack, PictureTable::png_previews, name, bs::cards::draw_card(*card, false))) return 1;
    if (bs::ui::has_colour_jpeg(name)) {
      jpegs.push_back({PictureTable::colour_jpegs, name,
                       bs::cards::encode_jpeg(bs::cards::draw_card(*card, true), kJpegQuality)});
    }
  }
  pack.insert(pack.end(), std::make_move_iterator(jpegs.begin()), std::make_move_iterator(jpegs.end()));
  pack.push_back({PictureTable::singles, std::string(bs::ui::kHeaderBandPicture),
                  bs::cards::encode_jpeg(bs::cards::draw_header_band(), kJpegQuality)});
  if (!add_png(pack, PictureTable::singles, std::string(bs::ui::kEmblemPicture), bs::cards::draw_emblem())) return 1;

  if (!write_file(argv[1], bs::ui::pack_pictures(pack))) return 1;
  if (argc == 3) {
    const bs::RgbaImage emblem = bs::cards::draw_emblem();
    const auto png = bs::encode_png(emblem);
    if (!png || !write_file(argv[2], icon_file(emblem, *png))) return 1;
  }
  return 0;
}
