// The weapon texture atlas: 26 sheets written into a 50 MB texture package (written to a
// temporary file and read back, as the content build gets it), beside 26 plain passes of what
// every sheet cannot do without (parse the package, copy its bytes) and beside the mip chains'
// encoding alone. The goal: package handling (atlas minus encoding) a small share of the whole;
// the atlas copies the package once, so handling_over_plain is about 1/26.
// And the FiveSeven's three sheets at edge 4096 from 4096 × 4096 pictures: time and the
// resident-set peak of one build.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "neuwaffen/fiveseven_sheets.h"
#include "testkit/files.h"
#include "testkit/pictures.h"
#include "testkit/sheet_assets.h"
#include "testkit/temp_dir.h"
#include "testkit/weapon_textures.h"
#include "textur/mip_encode.h"
#include "upkg/package.h"
#include "waffen/weapon_texture_atlas.h"

#include "peak_memory.h"

namespace {

using bs::testkit::Bytes;

constexpr std::size_t kPackageBytes = 50'000'000;
constexpr std::uint32_t kTextureSide = 512;  // the package's textures
constexpr std::uint32_t kSheetSide = 1024;   // the sheets: every texture grows and moves the rest

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The 26 weapon textures in DXT1 and DXT5 between filler objects that make up the size, so that
// every size change moves megabytes of data behind it.
Bytes atlas_package() {
  std::vector<bs::testkit::KitWeaponTexture> exports;
  const std::size_t filler = kPackageBytes / (bs::kWeaponSheetOrder.size() + 1);
  for (std::size_t i = 0; i < bs::kWeaponSheetOrder.size(); ++i) {
    exports.push_back(
        {.name = "Filler" + std::to_string(i), .class_name = "StaticMesh", .raw_body = Bytes(filler, 0x3C)});
    exports.push_back(
        {.name = std::string(bs::kWeaponSheetOrder[i]),
         .format = bs::TextureFormat::of(i % 3 == 0 ? bs::TextureFormatTag::DXT5 : bs::TextureFormatTag::DXT1),
         .width = kTextureSide,
         .height = kTextureSide});
  }
  return bs::testkit::weapon_texture_package(exports);
}

std::vector<bs::Sheet> atlas_sheets() {
  std::vector<bs::Sheet> sheets;
  for (std::size_t i = 0; i < bs::kWeaponSheetOrder.size(); ++i) {
    sheets.push_back({std::string(bs::kWeaponSheetOrder[i]),
                      bs::testkit::picture(kSheetSide, kSheetSide, [i](std::uint32_t x, std::uint32_t y) {
                        return bs::testkit::Colour{static_cast<std::uint8_t>(x + i), static_cast<std::uint8_t>(y ^ x),
                                                   static_cast<std::uint8_t>(128 + (x * y) % 64), 255};
                      })});
  }
  return sheets;
}

void BM_WeaponTextureAtlas26Sheets(benchmark::State& state) {
  bs::testkit::TempDir dir("atlas-bench");
  const auto path = dir.path() / "Ingredients_Tex.utx";
  bs::testkit::write_file(path, atlas_package());
  const Bytes package = bs::testkit::read_file(path);
  std::filesystem::remove(path);
  const std::vector<bs::Sheet> sheets = atlas_sheets();

  double plain_seconds = 0, encode_seconds = 0, atlas_seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      auto parsed = bs::parse_package(package);
      Bytes copy(package);
      benchmark::DoNotOptimize(parsed);
      benchmark::DoNotOptimize(copy.data());
    }
    plain_seconds += seconds_since(start);

    start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      const auto format = bs::TextureFormat::of(i % 3 == 0 ? bs::TextureFormatTag::DXT5 : bs::TextureFormatTag::DXT1);
      auto chain = bs::build_mip_chain(sheets[i].image, format, 1);
      benchmark::DoNotOptimize(chain);
    }
    encode_seconds += seconds_since(start);

    start = std::chrono::steady_clock::now();
    auto result = bs::build_weapon_texture_atlas(package, sheets);
    const double elapsed = seconds_since(start);
    if (!result) state.SkipWithError(result.error().c_str());
    benchmark::DoNotOptimize(result);
    atlas_seconds += elapsed;
    state.SetIterationTime(elapsed);
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["package_MB"] = static_cast<double>(package.size()) / 1e6;
  state.counters["plain_ms"] = plain_seconds * 1e3 / runs;
  state.counters["encode_ms"] = encode_seconds * 1e3 / runs;
  state.counters["handling_share"] = (atlas_seconds - encode_seconds) / atlas_seconds;
  state.counters["handling_over_plain"] = (atlas_seconds - encode_seconds) / plain_seconds;
}
BENCHMARK(BM_WeaponTextureAtlas26Sheets)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The twenty FiveSeven pictures at 4096 × 4096 (smooth, so that the PNG files stay small).
bs::AssetSet fiveseven_pictures() {
  auto items = std::make_shared<std::vector<bs::AssetItem>>();
  for (const char* material : {"FiveSeven", "beamshot", "bullets", "suppressor"}) {
    for (const char* kind : {"albedo", "AO", "normal", "metallic", "roughness"}) {
      const auto picture = bs::testkit::picture(4096, 4096, [](std::uint32_t x, std::uint32_t y) {
        return bs::testkit::Colour{static_cast<std::uint8_t>(x >> 4), static_cast<std::uint8_t>(y >> 4),
                                   static_cast<std::uint8_t>((x + y) >> 5), 255};
      });
      items->push_back(bs::testkit::png_asset(std::string(material) + "_" + kind + ".png", picture));
    }
  }
  return items;
}

void BM_FiveSevenSheets4096(benchmark::State& state) {
  static const bs::AssetSet files = fiveseven_pictures();
  const bs::FileSource source = bs::embedded_file_source(files);
  double peak_growth = 0;
  for (auto _ : state) {
    bs::bench::reset_peak_rss();
    const double before = bs::bench::current_rss_mib();
    auto sheets = bs::build_fiveseven_sheets(source, 4096, true, true);
    if (!sheets) state.SkipWithError(sheets.error().c_str());
    benchmark::DoNotOptimize(sheets);
    peak_growth = std::max(peak_growth, bs::bench::peak_rss_mib() - before);
  }
  state.counters["peak_growth_MiB"] = peak_growth;
  state.counters["output_MiB"] = 3.0 * 4096 * 4096 * 4 / (1024.0 * 1024.0);
}
BENCHMARK(BM_FiveSevenSheets4096)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
