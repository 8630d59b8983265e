/*
 * Decodes the rifle block strictly front to back through one ByteReader: magic, finish, sheets,
 * parts, glass, glow, image sets and the reflex pictures. The format holds no offsets, so the
 * order of the calls in read_hd_rifle_data is the layout itself, and a helper that takes a byte
 * too many or too few shifts all that follows. After the magic, the bytes come through
 * read_rifle_bytes, which checks them against what is left. Values used later as an index or a
 * size are checked here, so users of RifleData can rely on their ranges. A fault travels up as an
 * error, and the half-filled RifleData is dropped.
 */
#include "neuwaffen/hd_rifle_data.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "skelett/body_bytes.h"

namespace bs {

namespace {

using skelett::f32_at;
using skelett::u16_at;
using skelett::u32_at;

constexpr std::string_view kMagic = "BSGEWDA1";
constexpr std::uint8_t kFinishCount = 5;
constexpr std::uint32_t kSmallestSheet = 256;
constexpr std::uint32_t kLargestSheet = 4096;
constexpr std::uint32_t kLargestPictureSide = 4096;
// Three corners of 23 bytes make 69, then come a u16 group, a kind byte and an image-set byte: 73.
constexpr std::uint64_t kStoredTriangleBytes = 73;
// Three position floats (12 bytes), three normal bytes and four u16 texture coordinates (8 bytes).
constexpr std::uint64_t kStoredCornerBytes = 23;
constexpr std::uint64_t kExtraTriangleBytes = 96;
// Eight floats: position, normal and uv. Three such corners fill the 96 bytes of an extra
// triangle.
constexpr std::uint64_t kExtraCornerBytes = 32;
// Glass and glow triangles carry no kind of their own; the materials paint them as kind 10.
constexpr PartKind kExtraTriangleKind = 10;

// Returns the bare std::unexpected, which converts to the std::expected of whichever helper calls
// it.
std::unexpected<std::string> damaged() { return std::unexpected(std::string(kRifleDataDamaged)); }

// The cast to int8_t must come first, as it gives the byte its sign: 0x81 becomes -127 and so
// -1.0, where dividing the unsigned 129 would give about 1.02.
float i8_over_127(std::uint8_t byte) { return static_cast<float>(static_cast<std::int8_t>(byte)) / 127.0f; }

bool finite(Vec3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

std::expected<std::uint8_t, std::string> read_byte(ByteReader& reader) {
  auto bytes = read_rifle_bytes(reader, 1);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return (*bytes)[0];
}

std::expected<std::uint32_t, std::string> read_word(ByteReader& reader) {
  auto bytes = read_rifle_bytes(reader, 4);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return u32_at(*bytes, 0);
}

// A list count that must not exceed `most`, and whose entries of `width` bytes must fit in what
// is left; checked in 64 bits before anything is reserved for them.
std::expected<std::uint32_t, std::string> read_count(ByteReader& reader, std::uint32_t most, std::uint64_t width) {
  auto count = read_word(reader);
  if (!count) return count;
  // The remaining bytes are counted after the count word itself has been taken. A count of 1000
  // part triangles needs 73,000 bytes here. The 64-bit `width` widens the product, so even
  // 0xFFFFFFFF * 96 does not wrap.
  if (*count > most || *count * width > reader.remaining()) return damaged();
  return count;
}

// One stored triangle of a part, its corners quantised; `in` holds its 73 bytes.
std::expected<void, std::string> decode_part_triangle(std::span<const std::uint8_t> in, PartTriangle& triangle,
                                                      RifleTriangleDetail& detail) {
  for (std::size_t k = 0; k < 3; ++k) {
    const std::size_t at = k * kStoredCornerBytes;
    const Vec3 position{f32_at(in, at), f32_at(in, at + 4), f32_at(in, at + 8)};
    if (!finite(position)) return damaged();
    triangle.position[k] = position;
    // Taken as stored: a byte of -128 gives a component just below -1, and nothing renormalises.
    triangle.normal[k] = {i8_over_127(in[at + 12]), i8_over_127(in[at + 13]), i8_over_127(in[at + 14])};
    // Fixed point with 11 fraction bits: 4096 gives 2.0 and 65535 just under 32, so a uv may run
    // past 1 but is never negative.
    triangle.uv[k] = {static_cast<float>(u16_at(in, at + 15)) / 2048.0f,
                      static_cast<float>(u16_at(in, at + 17)) / 2048.0f};
    // Dividing by 65535 rather than 65536 lets the largest stored value reach exactly 1.0.
    detail.detail_uv[k] = {static_cast<float>(u16_at(in, at + 19)) / 65535.0f,
                           static_cast<float>(u16_at(in, at + 21)) / 65535.0f};
  }
  // The fields after the corners start at 3 * 23 = 69.
  triangle.group = u16_at(in, 69);
  triangle.kind = in[71];
  detail.image_set = in[72];
  if (triangle.kind >= kPartKindCount) return damaged();
  // The materials index the five picture sets with it; any other value would read past them.
  if (detail.image_set >= kRifleImageSetCount && detail.image_set != kNoImageSet) return damaged();
  return {};
}

// Reads the sheet index, the skip flag and the triangle count, then the triangles one by one. The
// sheet is checked because it later indexes RifleData::sheets.
std::expected<RiflePart, std::string> read_part(ByteReader& reader) {
  RiflePart part;
  auto head = read_rifle_bytes(reader, 2);
  if (!head) return std::unexpected(std::move(head.error()));
  part.sheet = (*head)[0];
  part.skip_bake = (*head)[1] != 0;
  if (part.sheet >= kRifleSheetCount) return damaged();

  auto count = read_count(reader, kMaxRiflePartTriangles, kStoredTriangleBytes);
  if (!count) return std::unexpected(std::move(count.error()));
  // Both lists get the same length, so details[t] always belongs to triangles[t]. Resizing is
  // affordable only because read_count has matched the count against the bytes that are left.
  part.triangles.resize(*count);
  part.details.resize(*count);
  for (std::size_t t = 0; t < *count; ++t) {
    auto stored = read_rifle_bytes(reader, kStoredTriangleBytes);
    if (!stored) return std::unexpected(std::move(stored.error()));
    if (auto ok = decode_part_triangle(*stored, part.triangles[t], part.details[t]); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
  }
  return part;
}

// The glass or the glow list: corners stored as plain floats.
std::expected<std::vector<PartTriangle>, std::string> read_extra_triangles(ByteReader& reader) {
  auto count = read_count(reader, kMaxRifleExtraTriangles, kExtraTriangleBytes);
  if (!count) return std::unexpected(std::move(count.error()));
  std::vector<PartTriangle> triangles(*count);
  for (PartTriangle& triangle : triangles) {
    auto stored = read_rifle_bytes(reader, kExtraTriangleBytes);
    if (!stored) return std::unexpected(std::move(stored.error()));
    for (std::size_t k = 0; k < 3; ++k) {
      const std::size_t at = k * kExtraCornerBytes;
      // Field number within the corner: 0 to 2 position, 3 to 5 normal, 6 and 7 uv. For corner 2,
      // field 7 lies at 64 + 28 = 92, the last four bytes of the 96.
      const auto f = [&](std::size_t field) { return f32_at(*stored, at + 4 * field); };
      // A position that is not finite would reach the mesh's corner keys and the sheet bake.
      triangle.position[k] = {f(0), f(1), f(2)};
      if (!finite(triangle.position[k])) return damaged();
      // Normal and uv are passed on unchecked, so they may hold NaN or infinity; only positions
      // are refused for that.
      triangle.normal[k] = {f(3), f(4), f(5)};
      triangle.uv[k] = {f(6), f(7)};
    }
    triangle.group = 0;
    triangle.kind = kExtraTriangleKind;
  }
  return triangles;
}

std::expected<RgbImage, std::string> read_rgb_image(ByteReader& reader) {
  auto picture = read_rifle_image(reader, 3);
  if (!picture) return std::unexpected(std::move(picture.error()));
  // Copies the pixels out of the view, so the result does not depend on the block staying alive.
  return RgbImage{picture->width, picture->height, {picture->pixels.begin(), picture->pixels.end()}};
}

std::expected<RgbaImage, std::string> read_rgba_image(ByteReader& reader) {
  auto picture = read_rifle_image(reader, 4);
  if (!picture) return std::unexpected(std::move(picture.error()));
  // RgbaImage takes its pixels first and the sides after them, unlike RgbImage.
  return RgbaImage{{picture->pixels.begin(), picture->pixels.end()}, picture->width, picture->height};
}

std::expected<void, std::string> read_sheets(ByteReader& reader, std::array<RifleSheetEntry, kRifleSheetCount>& sheets) {
  for (std::size_t s = 0; s < kRifleSheetCount; ++s) {
    auto stored = read_rifle_bytes(reader, 8);
    if (!stored) return std::unexpected(std::move(stored.error()));
    const std::uint32_t size = u32_at(*stored, 0);
    const float scale = f32_at(*stored, 4);
    // Zero has no bit set and fails the first test; 384 has two and fails too; 128 is a power of
    // two but too small. That leaves 256, 512, 1024, 2048 and 4096.
    if (!std::has_single_bit(size) || size < kSmallestSheet || size > kLargestSheet) return damaged();
    if (!std::isfinite(scale) || !(scale > 0.0f)) return damaged();
    // The name is not in the data; it follows from the position of the entry.
    sheets[s] = {std::string(kRifleSheetNames[s]), size, scale};
  }
  return {};
}

std::expected<void, std::string> read_image_sets(ByteReader& reader,
                                                 std::array<RifleImageSet, kRifleImageSetCount>& sets) {
  auto count = read_byte(reader);
  if (!count) return std::unexpected(std::move(count.error()));
  // The array has a fixed length, so a different count would leave sets empty or put the reader
  // out of step with the pictures.
  if (*count != kRifleImageSetCount) return damaged();
  for (RifleImageSet& set : sets) {
    for (RgbImage* picture : {&set.colour, &set.normal, &set.specular}) {
      auto read = read_rgb_image(reader);
      if (!read) return std::unexpected(std::move(read.error()));
      *picture = std::move(*read);
    }
  }
  return {};
}

}  // namespace

std::expected<std::span<const std::uint8_t>, std::string> read_rifle_bytes(ByteReader& reader, std::uint64_t n) {
  // Compared in 64 bits before the cast, since a size_t of 32 bits could cut a large n down to one
  // that seems to fit.
  if (n > reader.remaining()) return damaged();
  auto bytes = reader.read_bytes(static_cast<std::size_t>(n));
  if (!bytes) return damaged();
  return *bytes;
}

// The data does not say how many bytes a pixel has; the caller must know it from the place in the
// block. A 2 by 1 picture takes 4 + 6 bytes at three per pixel and 4 + 8 at four.
std::expected<RiflePicture, std::string> read_rifle_image(ByteReader& reader, std::uint32_t bytes_per_pixel) {
  auto head = read_rifle_bytes(reader, 4);
  if (!head) return std::unexpected(std::move(head.error()));
  const std::uint32_t width = u16_at(*head, 0);
  const std::uint32_t height = u16_at(*head, 2);
  if (width == 0 || height == 0 || width > kLargestPictureSide || height > kLargestPictureSide) return damaged();
  // At most 4096 * 4096 * 4 bytes, so the product cannot overflow 64 bits.
  auto pixels = read_rifle_bytes(reader, std::uint64_t{width} * height * bytes_per_pixel);
  if (!pixels) return std::unexpected(std::move(pixels.error()));
  return RiflePicture{width, height, *pixels};
}

std::expected<RifleData, std::string> read_hd_rifle_data(std::span<const std::uint8_t> data) {
  // The length is tested first, so memcmp never reads past a short block. The extra 1 is the
  // finish byte that must follow the magic.
  if (data.size() < kMagic.size() + 1 || std::memcmp(data.data(), kMagic.data(), kMagic.size()) != 0) {
    return damaged();
  }
  ByteReader reader(data, kMagic.size());
  RifleData rifle;
  auto finish = read_byte(reader);
  if (!finish) return std::unexpected(std::move(finish.error()));
  if (*finish >= kFinishCount) return damaged();
  rifle.finish = *finish;

  if (auto ok = read_sheets(reader, rifle.sheets); !ok) return std::unexpected(std::move(ok.error()));
  // Parts lie in slot order, without a stored count or name.
  for (RiflePart& part : rifle.parts) {
    auto read = read_part(reader);
    if (!read) return std::unexpected(std::move(read.error()));
    part = std::move(*read);
  }
  for (std::vector<PartTriangle>* list : {&rifle.glass, &rifle.glow}) {
    auto read = read_extra_triangles(reader);
    if (!read) return std::unexpected(std::move(read.error()));
    *list = std::move(*read);
  }
  if (auto ok = read_image_sets(reader, rifle.image_sets); !ok) return std::unexpected(std::move(ok.error()));
  for (RgbaImage* picture : {&rifle.reflex_colour, &rifle.reflex_normal}) {
    auto read = read_rgba_image(reader);
    if (!read) return std::unexpected(std::move(read.error()));
    *picture = std::move(*read);
  }
  // Bytes left over mean that the block and this reader disagree about the layout, so they count
  // as damage.
  if (reader.remaining() != 0) return damaged();
  return rifle;
}

}  // namespace bs
