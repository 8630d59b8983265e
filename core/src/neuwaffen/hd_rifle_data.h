#pragma once
// The high-detail rifle as the program carries it: one block of data (BSGEWDA1) with the
// triangles of the rifle's twelve parts, the reflex sight's glass, a glow strip for the frame,
// the size and scale of each of its six sheets, five picture sets for the image-painted
// surfaces and the two pictures of the reflex sight; and its reader.
//
// The data is built into the program, so a fault in it is a broken build rather than a user's
// mistake: every fault gives the one text kRifleDataDamaged and nothing of the data is kept.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bild/rgba_image.h"
#include "neuwaffen/part_triangle.h"
#include "reader/byte_reader.h"

namespace bs {

inline constexpr std::string_view kRifleDataDamaged = "the high-detail rifle data is damaged";

inline constexpr std::size_t kRifleSlotCount = 12;
inline constexpr std::size_t kRifleSheetCount = 6;
inline constexpr std::size_t kRifleImageSetCount = 5;

// The static meshes of the game's rifle, in slot order; part k of the data replaces mesh k.
inline constexpr std::array<std::string_view, kRifleSlotCount> kRifleSlots = {
    "FN2000_SAM_Frame",   "FN2000_SAM_Stock",      "FN2000_SAM_Mag",       "FN2000_SAM_Mag_Sniper",
    "FN2000_SAM_Grip",    "FN2000_SAM_Launcher",   "FN2000_SAM_Shotgun",   "FN2000_SAM_Sniper",
    "FN2000_SAM_Scope_MK2", "FN2000_SAM_Scope",    "FN2000_SAM_FCS",       "FN2000_SAM_ReflexSight"};

// The sheet names by sheet index; each is also the material import of the parts painted on it.
inline constexpr std::array<std::string_view, kRifleSheetCount> kRifleSheetNames = {
    "FN2000_SAM_Frame",   "FN2000_SAM_Sniper",    "FN2000_SAM_Launcher",
    "FN2000_SAM_Shotgun", "FN2000_SAM_Scope_MK2", "FN2000_SAM_FCS"};

// The image-set index of a triangle that is shaded procedurally rather than from pictures.
inline constexpr std::uint8_t kNoImageSet = 255;

// The most triangles of one part and of the glass or glow list.
inline constexpr std::uint32_t kMaxRiflePartTriangles = 1'048'576;
inline constexpr std::uint32_t kMaxRifleExtraTriangles = 65'536;

// Pictures of the image sets: width and height 1..4096, three bytes R, G, B per pixel, pixel
// (x, y) at byte 3 * (y * width + x).
struct RgbImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;

  friend bool operator==(const RgbImage&, const RgbImage&) = default;
};

// The image-material companion of one part triangle.
struct RifleTriangleDetail {
  std::array<TexCoord, 3> detail_uv;  // corners 0, 1, 2, each in 0..1
  std::uint8_t image_set = kNoImageSet;  // below kRifleImageSetCount, or kNoImageSet

  friend bool operator==(const RifleTriangleDetail&, const RifleTriangleDetail&) = default;
};

struct RiflePart {
  std::vector<PartTriangle> triangles;
  std::vector<RifleTriangleDetail> details;  // one per triangle, same order
  std::uint8_t sheet = 0;                    // 0..5: the sheet and material it is painted with
  // Still meshed, but left out of its sheet's bake; on the reflex sight it also withholds the
  // glass and the reflex sheets.
  bool skip_bake = false;

  friend bool operator==(const RiflePart&, const RiflePart&) = default;
};

struct RifleSheetEntry {
  std::string name;       // fixed by the sheet index (kRifleSheetNames)
  std::uint32_t size = 0; // side of the square sheet: a power of two, 256..4096
  float scale = 0;        // texels per model unit: finite and above 0

  friend bool operator==(const RifleSheetEntry&, const RifleSheetEntry&) = default;
};

struct RifleImageSet {
  RgbImage colour;
  RgbImage normal;
  RgbImage specular;

  friend bool operator==(const RifleImageSet&, const RifleImageSet&) = default;
};

struct RifleData {
  std::array<RiflePart, kRifleSlotCount> parts;
  std::vector<PartTriangle> glass;  // the reflex sight's glass
  std::vector<PartTriangle> glow;   // a glow strip added to the frame
  std::array<RifleSheetEntry, kRifleSheetCount> sheets;
  std::array<RifleImageSet, kRifleImageSetCount> image_sets;
  RgbaImage reflex_colour;
  RgbaImage reflex_normal;
  std::uint8_t finish = 0;  // 0 standard, 1 grey, 2 sand, 3 arctic, 4 woodland

  friend bool operator==(const RifleData&, const RifleData&) = default;
};

// Reads a whole BSGEWDA1 block; it must end exactly after the reflex normal picture.
std::expected<RifleData, std::string> read_hd_rifle_data(std::span<const std::uint8_t> data);

// The next n bytes of the block, as a view into it; fails when fewer than n remain.
std::expected<std::span<const std::uint8_t>, std::string> read_rifle_bytes(ByteReader& reader, std::uint64_t n);

// One picture: u16 width, u16 height (each 1..4096), then width * height * bytes_per_pixel
// bytes (3 or 4), row by row. The pixel bytes are a view into the block.
struct RiflePicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> pixels;
};
std::expected<RiflePicture, std::string> read_rifle_image(ByteReader& reader, std::uint32_t bytes_per_pixel);

}  // namespace bs
