// Reads a PNG with the program's own decoder and prints what the picture tests check, on one
// line: the width, the height, the smallest alpha, and the colour of each pixel asked for as
// lower-case RRGGBB (or "outside"). Exit code 1 when the file does not decode.
// Usage: bs_png_probe <png> [x,y ...]
#include <algorithm>
#include <cstdio>
#include <string>

#include "bild/png.h"
#include "text/utf8.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bs_png_probe <png> [x,y ...]\n");
    return 1;
  }
  const auto image = bs::load_png_file(bs::path_from_utf8(argv[1]));
  if (!image) {
    std::fprintf(stderr, "%s\n", image.error().c_str());
    return 1;
  }
  unsigned min_alpha = 255;
  for (std::size_t i = 3; i < image->pixels.size(); i += 4) min_alpha = std::min<unsigned>(min_alpha, image->pixels[i]);
  std::printf("%u %u %u", image->width, image->height, min_alpha);
  for (int i = 2; i < argc; ++i) {
    unsigned x = 0;
    unsigned y = 0;
    if (std::sscanf(argv[i], "%u,%u", &x, &y) != 2 || x >= image->width || y >= image->height) {
      std::printf(" outside");
      continue;
    }
    const std::size_t at = (static_cast<std::size_t>(y) * image->width + x) * 4;
    std::printf(" %02x%02x%02x", image->pixels[at], image->pixels[at + 1], image->pixels[at + 2]);
  }
  std::printf("\n");
  return 0;
}
