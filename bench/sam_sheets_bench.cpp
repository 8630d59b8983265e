// Sam's suit sheets: one outfit at side 1024 and one at side 4096 (the spider suit) written into
// a synthetic ESam_TEX.utx of about 12 MB whose four body materials show the outfit. The whole
// call is timed and split into resizing (the three pictures to their sides), encoding (the three
// mip chains in the formats of the textures they copy: DXT1, DXT1, RGBA8) and the package work,
// the rest: appending the textures, pointing the materials at them, the jump marks and the
// read-back check. The goal: the package work stays a small share beside the encoding.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bild/image_filters.h"
#include "dabesitz/sam_sheets.h"
#include "testkit/esam_tex_kit.h"
#include "testkit/pictures.h"
#include "textur/mip_encode.h"

namespace {

using bs::testkit::Bytes;

const bs::TextureFormat kDxt1 = bs::TextureFormat::of(bs::TextureFormatTag::DXT1);
const bs::TextureFormat kRgba8 = bs::TextureFormat::of(bs::TextureFormatTag::RGBA8);
const std::vector<std::string> kBodyMaterials = {"SamBody", "SamArms", "SamLegs", "SamHood"};
constexpr int kOtherMaterials = 6;
constexpr std::uint32_t kOtherSide = 1024;  // each other material's three textures
constexpr std::uint32_t kSpecularPicture = 1024;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The body materials share one set of textures, as Sam's suit does; the other materials each
// have their own, which make up the package's size.
Bytes sam_texture_package() {
  std::vector<bs::testkit::KitSamTexture> textures = {{"Body_D", kDxt1, 512}, {"Body_N", kDxt1, 512},
                                                      {"Body_S", kRgba8, 256}};
  std::vector<bs::testkit::KitSamMaterial> materials;
  for (const std::string& name : kBodyMaterials)
    materials.push_back({name, {{"Base", "Body_D"}, {"Normal", "Body_N"}, {"SpecularMask", "Body_S"}}});
  for (int i = 0; i < kOtherMaterials; ++i) {
    const std::string name = "Gear" + std::to_string(i);
    for (const char* suffix : {"_D", "_N", "_S"}) textures.push_back({name + suffix, kDxt1, kOtherSide});
    materials.push_back({name, {{"Base", name + "_D"}, {"Normal", name + "_N"}, {"SpecularMask", name + "_S"}}});
  }
  return bs::testkit::esam_tex_package(textures, materials);
}

bs::RgbaImage pattern(std::uint32_t side, std::uint8_t seed) {
  return bs::testkit::picture(side, side, [seed](std::uint32_t x, std::uint32_t y) {
    return bs::testkit::Colour{static_cast<std::uint8_t>(x + seed), static_cast<std::uint8_t>(y ^ x),
                               static_cast<std::uint8_t>(128 + (x * y) % 64), 255};
  });
}

// Side 1024 from pictures of 1024 (the bundle's usual size), side 4096 from 2048 scaled up.
void BM_SamSheets(benchmark::State& state) {
  const auto side = static_cast<std::uint32_t>(state.range(0));
  const std::uint32_t picture_side = side > 2048 ? 2048 : side;
  const Bytes package = sam_texture_package();
  const std::vector<bs::SuitSheetJob> jobs = {
      {{pattern(picture_side, 1), pattern(picture_side, 2), pattern(kSpecularPicture, 3)},
       kBodyMaterials,
       "SamSpiderDA",
       side}};
  const std::uint32_t sides[3] = {side, side, bs::suit_specular_side(kSpecularPicture, kSpecularPicture, side)};
  const bs::TextureFormat formats[3] = {kDxt1, kDxt1, kRgba8};

  double resize_seconds = 0, encode_seconds = 0, whole_seconds = 0;
  for (auto _ : state) {
    std::vector<bs::RgbaImage> resized;
    auto start = std::chrono::steady_clock::now();
    for (int c = 0; c < 3; ++c) resized.push_back(bs::resize_image(jobs[0].pictures[c], sides[c], sides[c]));
    resize_seconds += seconds_since(start);

    start = std::chrono::steady_clock::now();
    for (int c = 0; c < 3; ++c) benchmark::DoNotOptimize(bs::build_mip_chain(resized[c], formats[c], 4));
    encode_seconds += seconds_since(start);

    start = std::chrono::steady_clock::now();
    auto result = bs::build_sam_sheets(package, jobs);
    const double whole = seconds_since(start);
    whole_seconds += whole;
    if (!result) {
      state.SkipWithError(result.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(result->bytes.data());
    state.SetIterationTime(whole);
  }
  const double n = static_cast<double>(state.iterations());
  const double package_seconds = whole_seconds - resize_seconds - encode_seconds;
  state.counters["package_MB"] = static_cast<double>(package.size()) / 1e6;
  state.counters["resize_ms"] = 1e3 * resize_seconds / n;
  state.counters["encode_ms"] = 1e3 * encode_seconds / n;
  state.counters["package_work_ms"] = 1e3 * package_seconds / n;
  state.counters["package_share"] = package_seconds / whole_seconds;
}
BENCHMARK(BM_SamSheets)->Arg(1024)->Arg(4096)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
