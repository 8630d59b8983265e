/*
 * Builds DDS files in two ways. One writes the header by hand and fills the levels with a
 * predictable pattern, so a test can work out the expected bytes and can make header and data
 * disagree. The other encodes a real picture and leaves the file to the project's own DDS writer.
 */
#include "testkit/dds_builder.h"

#include <algorithm>

#include "dds/dds.h"
#include "reader/byte_writer.h"
#include "textur/mip_encode.h"

namespace bs::testkit {

namespace {

TextureFormatTag format_of(DdsForm form) {
  switch (form) {
    case DdsForm::DXT1: return TextureFormatTag::DXT1;
    case DdsForm::DXT3: return TextureFormatTag::DXT3;
    case DdsForm::DXT5: return TextureFormatTag::DXT5;
    case DdsForm::RGBA8: break;
  }
  return TextureFormatTag::RGBA8;
}

const char* fourcc(DdsForm form) {
  switch (form) {
    case DdsForm::DXT1: return "DXT1";
    case DdsForm::DXT3: return "DXT3";
    case DdsForm::DXT5: return "DXT5";
    case DdsForm::RGBA8: break;
  }
  // The null result is what sends make_dds to the branch with colour masks.
  return nullptr;
}

}  // namespace

// Compressed forms round up to whole 4 x 4 blocks: 5 x 3 in DXT1 is 2 x 1 blocks, or 16 bytes, and
// even 1 x 1 takes a full block.
std::size_t dds_form_level_size(DdsForm form, std::uint32_t width, std::uint32_t height) {
  const std::size_t w = std::max<std::uint32_t>(width, 1), h = std::max<std::uint32_t>(height, 1);
  if (form == DdsForm::RGBA8) return w * h * 4;
  return ((w + 3) / 4) * ((h + 3) / 4) * (form == DdsForm::DXT1 ? 8 : 16);
}

Bytes dds_level_pattern(DdsForm form, std::uint32_t width, std::uint32_t height, std::uint32_t level) {
  Bytes out(dds_form_level_size(form, width, height));
  // Level 0 starts at 1 and level 1 at 38, so mixed-up levels show; values repeat after 256 bytes.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(level * 37 + i * 7 + 1);
  return out;
}

Bytes make_dds(DdsForm form, std::uint32_t width, std::uint32_t height, std::uint32_t levels,
               std::optional<std::uint32_t> header_levels) {
  // Only header fields use this count; the data below follows `levels`.
  const std::uint32_t count = header_levels.value_or(levels);
  Bytes out = {'D', 'D', 'S', ' '};
  append_u32(out, 124);
  append_u32(out, 0x1007 | (form == DdsForm::RGBA8 ? 0x8 : 0x80000) | (count > 1 ? 0x20000 : 0));
  append_u32(out, height);
  append_u32(out, width);
  append_u32(out, static_cast<std::uint32_t>(form == DdsForm::RGBA8 ? std::max<std::uint32_t>(width, 1) * 4
                                                                    : dds_form_level_size(form, width, height)));
  append_u32(out, 0);
  append_u32(out, count);
  // Skips the reserved fields, so that the pixel format starts at byte 76. Either branch below
  // writes 32 bytes in all, which puts the next field at 108.
  out.resize(76, 0);
  append_u32(out, 32);
  if (const char* code = fourcc(form)) {
    append_u32(out, 0x4);
    out.insert(out.end(), code, code + 4);
    for (int i = 0; i < 5; ++i) append_u32(out, 0);
  } else {
    append_u32(out, 0x41);
    append_u32(out, 0);
    append_u32(out, 32);
    for (const std::uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) append_u32(out, mask);
  }
  append_u32(out, count > 1 ? 0x401008 : 0x1000);
  out.resize(128, 0);
  std::uint32_t w = width, h = height;
  for (std::uint32_t level = 0; level < levels; ++level) {
    append_bytes(out, dds_level_pattern(form, w, h, level));
    // Sides halve rounding down and stop at 1: 5, 2, 1, 1.
    w = std::max<std::uint32_t>(w / 2, 1);
    h = std::max<std::uint32_t>(h / 2, 1);
  }
  return out;
}

Bytes make_dds_from_image(DdsForm form, const RgbaImage& image, std::uint32_t min_side) {
  TextureRecord texture;
  texture.format = TextureFormat::of(format_of(form));
  texture.usize = static_cast<std::int32_t>(image.width);
  texture.vsize = static_cast<std::int32_t>(image.height);
  texture.mips = build_mip_chain(image, texture.format, min_side).value();  // every DDS form is encoded
  return write_dds(texture).value();
}

}  // namespace bs::testkit
