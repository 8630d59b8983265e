/*
 * Tests decoding, fitting, caching and drawing of pictures with small PNGs encoded on the spot.
 * FakePictures takes the place of the embedded pack and records each request, so the cache tests
 * can tell a cached answer from a new decode by counting requests. Drawing goes to a
 * RecordingCanvas, whose calls are compared. The last test alone reads the real pack and checks
 * that each name of the tables has usable bytes there.
 */
#include "ui/preview_pictures.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bild/png.h"
#include "ui/picture_pack.h"
#include "ui/recording_canvas.h"

namespace bs::ui {
namespace {

using Pixel = std::array<std::uint8_t, 4>;  // R, G, B, A

// Repeats the given pixels in order until the picture is full, so one pixel makes a plain picture.
// The list must not be empty, since its size is the divisor.
RgbaImage picture_of(std::uint32_t width, std::uint32_t height, std::vector<Pixel> pixels) {
  RgbaImage image{{}, width, height};
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
    const Pixel& p = pixels[i % pixels.size()];
    image.pixels.insert(image.pixels.end(), p.begin(), p.end());
  }
  return image;
}

// A failed encode throws from value() and ends the test there instead of passing bad bytes on.
std::vector<std::uint8_t> png_of(const RgbaImage& image) { return encode_png(image).value(); }

// The bitmap's pixels turned back into R, G, B, A.
std::vector<Pixel> pixels_of(const platform::Bitmap& bitmap) {
  // Swaps blue and red back, so expectations can be written in the same order as the source
  // pixels.
  std::vector<Pixel> pixels;
  const auto bits = bitmap.bits();
  for (std::size_t i = 0; i + 3 < bits.size(); i += 4) pixels.push_back({bits[i + 2], bits[i + 1], bits[i], bits[i + 3]});
  return pixels;
}

using Request = std::pair<PictureTable, std::string>;

// Pictures by table and name, with every request it answers recorded.
struct FakePictures {
  // The source holds a pointer to this object and hands out views into the vectors of the map. The
  // fake must therefore outlive its sources, and erasing an entry ends the views into it.
  std::map<Request, std::vector<std::uint8_t>> bytes;
  std::vector<Request> requests;

  PictureSource source() {
    return [this](PictureTable table, std::string_view name) -> std::optional<std::span<const std::uint8_t>> {
      // The request is noted before the lookup, so asking for a picture that is not there counts
      // too.
      requests.emplace_back(table, std::string(name));
      const auto it = bytes.find({table, std::string(name)});
      if (it == bytes.end()) return std::nullopt;
      return it->second;
    };
  }
};

// Plain text that no picture decoder accepts, for the failure paths.
const std::vector<std::uint8_t> kNotAPicture = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};

TEST(DecodePngToDib, TintsByTheGreenChannelOrKeepsTheColours) {
  // The first pixel has strong red and no green, and must turn black when tinted. Green 27 lies
  // just above the limit but still ends black: it gives t = 1, and 1 * 232 / 255 rounds down to 0.
  // The last two pixels have alpha below 255, to show that it is replaced.
  const auto png = png_of(picture_of(
      5, 1, {{200, 0, 9, 255}, {90, 26, 40, 255}, {0, 27, 0, 255}, {200, 140, 30, 128}, {0, 255, 0, 0}}));
  const auto tinted = decode_png_to_dib(png, true);
  ASSERT_TRUE(tinted);
  // At or below 26 black; 140 is t = 126 of the console green; 255 is #38E84C; alpha is always 255.
  EXPECT_EQ(pixels_of(*tinted), (std::vector<Pixel>{{0, 0, 0, 255},
                                                    {0, 0, 0, 255},
                                                    {0, 0, 0, 255},
                                                    {27, 114, 37, 255},
                                                    {0x38, 0xE8, 0x4C, 255}}));
  const auto plain = decode_png_to_dib(png, false);
  ASSERT_TRUE(plain);
  EXPECT_EQ(pixels_of(*plain), (std::vector<Pixel>{{200, 0, 9, 255},
                                                   {90, 26, 40, 255},
                                                   {0, 27, 0, 255},
                                                   {200, 140, 30, 255},
                                                   {0, 255, 0, 255}}));
  EXPECT_FALSE(decode_png_to_dib(kNotAPicture, false));
  // A PNG ends with a 12-byte end chunk, so cutting 20 bytes also damages the chunk before it.
  EXPECT_FALSE(decode_png_to_dib(std::span(png).first(png.size() - 20), false));
}

TEST(DecodePngToDib, NarrowsPicturesWiderThan840) {
  struct Case {
    std::uint32_t width, height;
    std::int32_t expected_width, expected_height;
  };
  // 1000 x 500 keeps its proportions: 500 * 840 / 1000 = 420. For 841 x 1 and 1680 x 1 the height
  // would round down to 0 and is held at 1. A width of exactly 840 is left alone, and so is a
  // height of 900, because only the width has a limit.
  for (const Case c : {Case{1000, 500, 840, 420}, Case{841, 1, 840, 1}, Case{840, 3, 840, 3}, Case{1680, 1, 840, 1},
                       Case{3, 900, 3, 900}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const auto dib = decode_png_to_dib(png_of(picture_of(c.width, c.height, {{10, 200, 30, 255}})), false);
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->width(), c.expected_width);
    EXPECT_EQ(dib->height(), c.expected_height);
    // A picture of one colour keeps that colour through any averaging, so each pixel can be
    // compared exactly even after narrowing.
    EXPECT_EQ(pixels_of(*dib), std::vector<Pixel>(std::size_t(c.expected_width) * c.expected_height, {10, 200, 30, 255}));
  }
}

TEST(FittedPictureRect, ScalesByTheTighterSideWithinLimitsAndCentres) {
  struct Case {
    const char* what;
    std::int32_t width, height;
    Rect box, expected;
  };
  // In the third case the ratios are 400 / 640 = 0.625 and 120 / 480 = 0.25, so the picture
  // becomes 160 x 120 and its left edge is (100 + 500 - 160) / 2 = 220. In the tiny case 10 * 0.02
  // is cut to 0, which leaves a rectangle without height. In the last, 3 * 3 = 9 leaves 1 across
  // and 11 down, and half of each is cut to 0 and 5.
  const Case cases[] = {
      {"small pictures grow three times at most", 10, 10, {0, 0, 1000, 1000}, {485, 485, 515, 515}},
      {"the width is the tighter side", 2000, 1000, {0, 0, 400, 300}, {0, 50, 400, 250}},
      {"the height is the tighter side", 640, 480, {100, 20, 500, 140}, {220, 20, 380, 140}},
      {"an exact fit", 406, 300, {7, 9, 413, 309}, {7, 9, 413, 309}},
      {"a tiny scale stops at 0.02", 10000, 10, {0, 0, 100, 100}, {-50, 50, 150, 50}},
      {"an odd leftover rounds toward zero", 3, 3, {0, 0, 10, 20}, {0, 5, 9, 14}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fitted_picture_rect(c.width, c.height, c.box), c.expected) << c.what;
  }
}

// Each test gets its own fake and its own state, and so starts with an empty cache.
struct PictureCacheTest : testing::Test {
  FakePictures fake;
  UiState state;
  // The pixel of every fake PNG. Red and blue differ from the tinted values too, so the two ways
  // of decoding cannot be confused.
  static constexpr Pixel kColour = {200, 140, 30, 255};
  // The same pixel after tinting: green 140 gives t = 126 and from that 27, 114, 37.
  static constexpr Pixel kTinted = {27, 114, 37, 255};

  void SetUp() override {
    // 4 x 2 pixels of one colour: far below the width limit, so nothing is resized, and looking at
    // the first pixel is enough.
    const auto png = png_of(picture_of(4, 2, {kColour}));
    for (const std::string& name : picture_names(PictureTable::png_previews)) {
      fake.bytes[{PictureTable::png_previews, name}] = png;
    }
    // GDI+ reads none of these, on either side; the native build has no GDI+ at all.
    for (const std::string& name : picture_names(PictureTable::colour_jpegs)) {
      // Unreadable JPEGs make the fallback to the PNG happen in any build, with or without GDI+.
      fake.bytes[{PictureTable::colour_jpegs, name}] = kNotAPicture;
    }
    fake.bytes[{PictureTable::singles, "emblem"}] = png;
    fake.bytes[{PictureTable::singles, "kopfband"}] = kNotAPicture;
  }

  // Makes a new source for each call, but all of them record into the same fake.
  Picture load(std::string_view name) { return load_picture(state, name, fake.source()); }
};

TEST_F(PictureCacheTest, DecodesEachNameTheWayItsViewWants) {
  struct Case {
    const char* name;
    bool green_view;
    std::vector<PictureTable> asked;
    std::optional<Pixel> colour;  // none: the picture is missing
    bool colour_flag;
  };
  using T = PictureTable;
  // The flag in the last column is part of the cache key and follows the view, not the result: a
  // HUD picture is tinted in the colour view and still has it set. The emblem has it clear in both
  // views, as it is no PNG preview.
  const Case cases[] = {
      {"pistole_neu", true, {T::png_previews}, kTinted, false},
      {"blatt_camo", true, {T::png_previews}, kTinted, false},
      // The colour JPEG comes first; when GDI+ cannot read it, the PNG is shown green.
      {"pistole_neu", false, {T::colour_jpegs, T::png_previews}, kTinted, true},
      {"sam_spy03_h", false, {T::colour_jpegs, T::png_previews}, kTinted, true},
      {"hud_modern", false, {T::png_previews}, kTinted, true},
      {"hud_original", false, {T::png_previews}, kTinted, true},
      {"blatt_camo", false, {T::png_previews}, kColour, true},
      {"gh_lack_sand", false, {T::png_previews}, kColour, true},
      {"pn_lack_grey", false, {T::png_previews}, kColour, true},
      {"mn_black", false, {T::png_previews}, kColour, true},
      {"maps_original", false, {T::png_previews}, kColour, true},
      {"genload_verbessert", false, {T::png_previews}, kColour, true},
      {"gal_suit_swat_gh", false, {T::png_previews}, kColour, true},
      {"emblem", false, {T::singles}, kColour, false},
      {"emblem", true, {T::singles}, kColour, false},
      {"kopfband", false, {T::singles}, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << (c.green_view ? " green" : " colour"));
    // Without a fresh state, a name that comes up twice with the same flag, such as the emblem,
    // would be answered from the cache and ask for nothing.
    state = UiState{};
    state.launcher.preview_green = c.green_view;
    fake.requests.clear();
    const Picture picture = load(c.name);
    std::vector<PictureTable> asked;
    for (const Request& request : fake.requests) {
      asked.push_back(request.first);
      EXPECT_EQ(request.second, c.name);
    }
    // The order counts as well: the colour JPEG has to be asked for before the PNG.
    EXPECT_EQ(asked, c.asked);
    // This has to stop the case on a mismatch, because the next step reads the expected colour
    // whenever there is a picture.
    ASSERT_EQ(picture != nullptr, c.colour.has_value());
    if (picture) {
      EXPECT_EQ(pixels_of(*picture).front(), *c.colour);
    }
    // One load leaves one entry even when two tables were asked; the failed JPEG has none of its
    // own.
    ASSERT_EQ(state.picture_cache.size(), 1u);
    EXPECT_EQ(state.picture_cache[0].name, c.name);
    EXPECT_EQ(state.picture_cache[0].colour, c.colour_flag);
    // Compares pointers: the caller and the cache share one bitmap.
    EXPECT_EQ(state.picture_cache[0].picture, picture);
  }
}

TEST_F(PictureCacheTest, RemembersAFailedPictureAndNeverDecodesItAgain) {
  fake.bytes[{PictureTable::png_previews, "mag_kurz"}] = kNotAPicture;
  // In the green view a load asks for the PNG alone, so one request stands for one attempt. In the
  // colour view a name with a JPEG would ask twice.
  state.launcher.preview_green = true;
  EXPECT_FALSE(load("mag_kurz"));
  EXPECT_FALSE(load("mag_kurz"));
  EXPECT_EQ(fake.requests.size(), 1u);
  ASSERT_EQ(state.picture_cache.size(), 1u);
  EXPECT_EQ(state.picture_cache[0].picture, nullptr);

  // A picture the pack lacks is missing the same way.
  fake.bytes.erase({PictureTable::png_previews, "mag_lang"});
  // The fake now answers with nothing at all. The name is still in the table, so this counts as a
  // failure to remember, not as an unknown name.
  EXPECT_FALSE(load("mag_lang"));
  EXPECT_FALSE(load("mag_lang"));
  EXPECT_EQ(fake.requests.size(), 2u);
  EXPECT_EQ(state.picture_cache.size(), 2u);
}

TEST_F(PictureCacheTest, NamesInNoTableAreNeitherDecodedNorRemembered) {
  // Near misses: a name cut short, another letter case and a suit letter that does not exist.
  // "gal_orig_A" even begins like a gallery picture, but the table decides before the prefix is
  // looked at.
  for (const char* name : {"", "pistole", "gal_orig_A", "EMBLEM", "sam_orig_E_v"}) {
    EXPECT_FALSE(load(name)) << name;
  }
  EXPECT_TRUE(fake.requests.empty());
  EXPECT_TRUE(state.picture_cache.empty());
}

TEST_F(PictureCacheTest, KeepsBothViewsSoSwitchingBackCostsNothing) {
  state.launcher.preview_green = true;
  const Picture green = load("pistole_neu");
  state.launcher.preview_green = false;
  const Picture colour = load("pistole_neu");
  // Three requests so far: the PNG for the green view, then the JPEG and the PNG for the colour
  // view. Taking the count here makes the check below independent of that number.
  const std::size_t asked = fake.requests.size();
  state.launcher.preview_green = true;
  EXPECT_EQ(load("pistole_neu"), green);
  state.launcher.preview_green = false;
  EXPECT_EQ(load("pistole_neu"), colour);
  // Both are tinted here, since the JPEG is unreadable, yet they are two bitmaps: the views never
  // share an entry.
  EXPECT_NE(green, colour);
  EXPECT_EQ(fake.requests.size(), asked);
  EXPECT_EQ(state.picture_cache.size(), 2u);
}

TEST_F(PictureCacheTest, DrawsFittedOrNothing) {
  RecordingCanvas canvas;
  // The box is 8 x 100 and the picture 4 x 2, so the scale is the smaller of 2 and 50. That gives
  // 8 x 4 with the top at (10 + 110 - 4) / 2 = 58.
  EXPECT_EQ(draw_picture_fitted(canvas, state, "messer_da", {10, 10, 18, 110}, fake.source()), (Rect{10, 58, 18, 62}));
  ASSERT_EQ(canvas.calls().size(), 1u);
  const DrawCall& call = canvas.calls()[0];
  EXPECT_EQ(call.kind, DrawCall::Kind::picture);
  EXPECT_EQ(call.rect, (Rect{10, 58, 18, 62}));
  EXPECT_EQ(call.picture_width, 4);
  EXPECT_EQ(call.picture_height, 2);

  canvas.clear();
  // Four ways to draw nothing follow: a box without width, one with negative height, a picture
  // that does not decode and a name in no table.
  EXPECT_EQ(draw_picture_fitted(canvas, state, "messer_da", {10, 10, 10, 210}, fake.source()), Rect{});
  EXPECT_EQ(draw_picture_fitted(canvas, state, "messer_da", {10, 10, 110, 5}, fake.source()), Rect{});
  EXPECT_EQ(draw_picture_fitted(canvas, state, "kopfband", {0, 0, 100, 100}, fake.source()), Rect{});
  EXPECT_EQ(draw_picture_fitted(canvas, state, "no_such_picture", {0, 0, 100, 100}, fake.source()), Rect{});
  EXPECT_TRUE(canvas.calls().empty());
  // A box without room still loads the picture into the cache.
  EXPECT_EQ(draw_picture_fitted(canvas, state, "messer_neu", {0, 0, 0, 0}, fake.source()), Rect{});
  EXPECT_EQ(state.picture_cache.back().name, "messer_neu");
}

// The pack the build made holds every picture of the tables: PNG previews our decoder reads
// (the gallery's wider than 840, so that they are narrowed), real JPEGs, the band and the emblem.
TEST(BuiltInPictures, HoldEveryPictureOfTheTables) {
  const auto pack = embedded_picture_pack();
  // Looks at the frame of a JPEG only, because decoding one needs GDI+: the start marker, the JFIF
  // tag at offset 6 and the end marker. The length test keeps these reads in bounds. The tag is
  // built with an explicit length of 5, as its closing zero byte would otherwise be lost.
  const auto is_jpeg = [](std::span<const std::uint8_t> bytes) {
    return bytes.size() > 11 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF &&
           std::string_view(reinterpret_cast<const char*>(&bytes[6]), 5) == std::string_view("JFIF\0", 5) &&
           bytes[bytes.size() - 2] == 0xFF && bytes.back() == 0xD9;
  };
  std::size_t wide = 0;
  for (const std::string& name : picture_names(PictureTable::png_previews)) {
    const auto bytes = find_packed_picture(pack, PictureTable::png_previews, name);
    // A missing picture must stop the test, since its bytes are used right after; the name in the
    // message tells which one it is.
    ASSERT_TRUE(bytes) << name;
    const auto image = decode_png(*bytes);
    ASSERT_TRUE(image) << name;
    if (image->width > kPreviewMaxWidth) ++wide;
    if (name.starts_with("gal_")) {
      EXPECT_GT(image->width, kPreviewMaxWidth) << name;
    }
  }
  // The 52 gallery pictures reach this number by themselves; it is a lower bound because other
  // previews may be wide too.
  EXPECT_GE(wide, 52u);
  for (const std::string& name : picture_names(PictureTable::colour_jpegs)) {
    const auto bytes = find_packed_picture(pack, PictureTable::colour_jpegs, name);
    ASSERT_TRUE(bytes) << name;
    EXPECT_TRUE(is_jpeg(*bytes)) << name;
  }
  const auto band = find_packed_picture(pack, PictureTable::singles, kHeaderBandPicture);
  ASSERT_TRUE(band);
  EXPECT_TRUE(is_jpeg(*band));
  const auto emblem = find_packed_picture(pack, PictureTable::singles, kEmblemPicture);
  ASSERT_TRUE(emblem);
  EXPECT_TRUE(decode_png(*emblem));
}

}  // namespace
}  // namespace bs::ui
