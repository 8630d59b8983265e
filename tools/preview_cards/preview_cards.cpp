// The preview card generator: a build-time program that makes every picture of the window's
// picture tables and writes them as one picture pack, which the build links into the program.
// No renders of the game's models exist for this build, so each preview is a card that names
// its item (tools/preview_cards/cards.h). PNG previews are written by our own PNG encoder, the
// colour pictures as JPEGs. The output depends on nothing but this source: every build makes
// the same bytes.
// Usage: bs_preview_cards <pack file>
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <pack file>\n", argv[0]);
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
    if (!add_png(pack, PictureTable::png_previews, name, bs::cards::draw_card(*card, name, false))) return 1;
    if (bs::ui::has_colour_jpeg(name)) {
      jpegs.push_back({PictureTable::colour_jpegs, name,
                       bs::cards::encode_jpeg(bs::cards::draw_card(*card, name, true), kJpegQuality)});
    }
  }
  pack.insert(pack.end(), std::make_move_iterator(jpegs.begin()), std::make_move_iterator(jpegs.end()));
  pack.push_back({PictureTable::singles, std::string(bs::ui::kHeaderBandPicture),
                  bs::cards::encode_jpeg(bs::cards::draw_header_band(), kJpegQuality)});
  if (!add_png(pack, PictureTable::singles, std::string(bs::ui::kEmblemPicture), bs::cards::draw_emblem())) return 1;

  const std::vector<std::uint8_t> bytes = bs::ui::pack_pictures(pack);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "preview cards: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
