// Reads PNGs with the program's own decoder and prints what the picture tests check, a line a
// picture: the width, the height, the smallest alpha, and the colour of each pixel asked for as
// lower-case RRGGBB (or "outside"); a picture that does not decode gives "unreadable: <why>".
// Usage: bs_png_probe <png> [x,y ...]   one picture; exit code 1 when it does not decode
//        bs_png_probe --list <file>     every picture the file names, a line each as
//                                       "<png>\t<x,y> <x,y> ...", in one run of the probe:
//                                       under Wine a start of the probe costs more than reading
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bild/png.h"
#include "text/utf8.h"

namespace {

// One picture's line, or false where it does not decode.
bool probe(const std::string& png, const std::vector<std::string>& points) {
  const auto image = bs::load_png_file(bs::path_from_utf8(png));
  if (!image) {
    std::printf("unreadable: %s\n", image.error().c_str());
    return false;
  }
  unsigned min_alpha = 255;
  for (std::size_t i = 3; i < image->pixels.size(); i += 4) min_alpha = std::min<unsigned>(min_alpha, image->pixels[i]);
  std::printf("%u %u %u", image->width, image->height, min_alpha);
  for (const std::string& point : points) {
    unsigned x = 0;
    unsigned y = 0;
    if (std::sscanf(point.c_str(), "%u,%u", &x, &y) != 2 || x >= image->width || y >= image->height) {
      std::printf(" outside");
      continue;
    }
    const std::size_t at = (static_cast<std::size_t>(y) * image->width + x) * 4;
    std::printf(" %02x%02x%02x", image->pixels[at], image->pixels[at + 1], image->pixels[at + 2]);
  }
  std::printf("\n");
  return true;
}

int probe_list(const std::string& list) {
  std::ifstream in(bs::path_from_utf8(list));
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", list.c_str());
    return 1;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t tab = line.find('\t');
    std::vector<std::string> points;
    std::istringstream rest(tab == std::string::npos ? std::string() : line.substr(tab + 1));
    for (std::string point; rest >> point;) points.push_back(point);
    probe(line.substr(0, tab), points);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || (std::string(argv[1]) == "--list" && argc != 3)) {
    std::fprintf(stderr, "usage: bs_png_probe <png> [x,y ...] | bs_png_probe --list <file>\n");
    return 1;
  }
  if (std::string(argv[1]) == "--list") return probe_list(argv[2]);
  return probe(argv[1], std::vector<std::string>(argv + 2, argv + argc)) ? 0 : 1;
}
