/*
 * Converts texture and palette bodies between bytes and records. Both readers parse the tagged
 * properties first, go on at the offset where that list ended, check a count before they reserve
 * or read by it, and return the first error they meet. The writer walks the old body's tags,
 * copying, re-encoding or dropping each, closes the list with the old terminator bytes and passes
 * the buffer on to the mip writer. That step has to come last, because the jump marks are worked
 * out from how much the buffer already holds.
 */
#include "textur/texture_body.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "props/properties.h"
#include "reader/byte_reader.h"
#include "reader/byte_writer.h"

namespace bs {
namespace {

using Bytes = std::vector<std::uint8_t>;

// On a repeated name the earliest tag wins. The result points into `tags`, so it is valid only
// while that vector lives unchanged.
const PropertyTag* first_named(const std::vector<PropertyTag>& tags, std::string_view name) {
  for (const PropertyTag& tag : tags)
    if (tag.name == name) return &tag;
  return nullptr;
}

// An absent tag or one of another kind counts as 0, and a negative int is raised to 0, so the
// result is never negative: int -5 gives 0, byte 64 gives 64.
std::int32_t size_property(const PropertyTag* tag) {
  if (tag == nullptr) return 0;
  if (const auto* i = std::get_if<PropertyInt>(&tag->value)) return std::max(i->value, 0);
  if (const auto* b = std::get_if<PropertyByte>(&tag->value)) return b->value;
  return 0;
}

// Info bytes of the rewritten tags: a four-byte IntProperty and a one-byte ByteProperty.
constexpr std::uint8_t kIntInfo = 0x22;
constexpr std::uint8_t kByteInfo = 0x01;

}  // namespace

std::uint8_t texture_size_bits(std::int64_t size) {
  if (size <= 1) return 0;
  // The width counts bits up to the highest one set, so one less is the rounded-down logarithm:
  // 300 needs 9 bits and gives 8. The early return keeps 0 from giving -1 and negative sizes from
  // turning into huge unsigned ones.
  return static_cast<std::uint8_t>(std::bit_width(static_cast<std::uint64_t>(size)) - 1);
}

std::expected<TextureRecord, ReadError> read_texture(std::span<const std::uint8_t> body,
                                                     std::span<const std::string> names) {
  auto properties = parse_properties(body, 0, names);
  if (!properties) return std::unexpected(properties.error());
  const std::vector<PropertyTag>& tags = properties->tags;

  TextureRecord record;
  // Stays in force when Format is missing or is not a byte property. It must be set here, since a
  // default TextureFormat carries the tag Other and not P8.
  record.format = TextureFormat::from_byte(0);
  if (const PropertyTag* format = first_named(tags, "Format"))
    if (const auto* b = std::get_if<PropertyByte>(&format->value)) record.format = TextureFormat::from_byte(b->value);
  record.usize = size_property(first_named(tags, "USize"));
  record.vsize = size_property(first_named(tags, "VSize"));
  record.palette = object_property_value(tags, "Palette").value_or(0);

  ByteReader r(body, properties->end);
  auto count = r.read_compact_index();
  if (!count) return std::unexpected(count.error());
  // The bounds come before the cast and the reserve, where a negative count would become an
  // enormous one.
  if (*count < 0 || *count > kMaxTextureMips)
    return std::unexpected(ReadError::unplausibel(fmt::format("{} Mipmaps", *count)));
  record.mips.reserve(static_cast<std::size_t>(*count));
  for (std::int64_t i = 0; i < *count; ++i) {
    TextureMip mip;
    auto mark = r.read_u32();
    if (!mark) return std::unexpected(mark.error());
    auto n = r.read_compact_index();
    if (!n) return std::unexpected(n.error());
    // A coarse limit that rejects absurd counts early. A count that passes but exceeds what is
    // left, such as 6 with 3 bytes remaining, fails in read_bytes below.
    if (*n < 0 || static_cast<std::uint64_t>(*n) > body.size())
      return std::unexpected(ReadError::unplausibel(fmt::format("Mipmap mit {} Byte", *n)));
    auto data = r.read_bytes(static_cast<std::size_t>(*n));
    if (!data) return std::unexpected(data.error());
    auto usize = r.read_u32();
    if (!usize) return std::unexpected(usize.error());
    auto vsize = r.read_u32();
    if (!vsize) return std::unexpected(vsize.error());
    // Read only to step over them, so that the next mip starts at the right offset; their values
    // are not compared with the sizes.
    for (int bits = 0; bits < 2; ++bits)  // UBits and VBits follow from the sizes
      if (auto b = r.read_u8(); !b) return std::unexpected(b.error());
    mip.data.assign(data->begin(), data->end());
    mip.usize = *usize;
    mip.vsize = *vsize;
    mip.jump_mark = *mark;
    record.mips.push_back(std::move(mip));
  }
  return record;
}

std::expected<PaletteRecord, ReadError> read_palette(std::span<const std::uint8_t> body,
                                                     std::span<const std::string> names) {
  auto properties = parse_properties(body, 0, names);
  if (!properties) return std::unexpected(properties.error());
  ByteReader r(body, properties->end);
  auto count = r.read_compact_index();
  if (!count) return std::unexpected(count.error());
  if (*count < 0 || *count > kMaxPaletteColours)
    return std::unexpected(ReadError::unplausibel(fmt::format("Palette mit {} Farben", *count)));
  PaletteRecord palette;
  palette.colours.reserve(static_cast<std::size_t>(*count));
  for (std::int64_t i = 0; i < *count; ++i) {
    auto colour = r.read_bytes(4);
    if (!colour) return std::unexpected(colour.error());
    palette.colours.push_back({(*colour)[0], (*colour)[1], (*colour)[2], (*colour)[3]});
  }
  return palette;
}

std::expected<std::vector<std::uint8_t>, std::string> write_texture_body(std::span<const std::uint8_t> old_body,
                                                                         std::span<const std::string> names,
                                                                         const TextureRecord& record,
                                                                         std::uint32_t base,
                                                                         std::span<const std::string> skip) {
  auto properties = parse_properties(old_body, 0, names);
  if (!properties) return std::unexpected(display_read_error(properties.error()));

  auto name_index = [&](std::string_view name) -> std::optional<std::int64_t> {
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) return std::nullopt;
    return it - names.begin();
  };

  Bytes out;
  out.reserve(old_body.size());
  for (const PropertyTag& tag : properties->tags) {
    // Drops each tag with a listed name, repeated ones included.
    if (std::find(skip.begin(), skip.end(), tag.name) != skip.end()) continue;
    const std::string_view name = tag.name;
    const bool width = name == "USize" || name == "UClamp";
    const bool height = name == "VSize" || name == "VClamp";
    const bool bits = name == "UBits" || name == "VBits";
    if (!width && !height && !bits && name != "Format") {
      // Copied whole, name index and info byte included, so properties not handled here keep their
      // exact encoding.
      append_bytes(out, old_body.subspan(tag.start, tag.end - tag.start));
      continue;
    }
    // The table is searched by text, and the first entry that matches gives the index.
    const auto index = name_index(name);
    if (!index) return std::unexpected(fmt::format("Name \"{}\" fehlt in der Tabelle", name));
    write_compact_index(*index, out);
    // Sizes become four-byte ints whatever kind the old tag had, because a byte cannot hold a side
    // above 255: a byte USize of 2 can come out as the int 300.
    if (width || height) {
      append_u8(out, kIntInfo);
      append_u32(out, static_cast<std::uint32_t>(width ? record.usize : record.vsize));
    } else if (bits) {
      append_u8(out, kByteInfo);
      append_u8(out, texture_size_bits(name == "UBits" ? record.usize : record.vsize));
    } else {
      append_u8(out, kByteInfo);
      append_u8(out, record.format.raw);
    }
  }
  // The list ends as the old one did: a package can list "None" more than once, and ending with
  // another of them (or another encoding of it) would change the body's length.
  const std::size_t none_at = properties->tags.empty() ? 0 : properties->tags.back().end;
  // Measured on the old tags, so it holds even when the last tag was skipped.
  append_bytes(out, old_body.subspan(none_at, properties->end - none_at));

  // Here `base` is the file position of out[0], so `out` must hold the body from its very start.
  append_texture_mips(out, record.mips, base);
  return out;
}

void append_texture_mips(std::vector<std::uint8_t>& out, std::span<const TextureMip> mips, std::uint32_t base) {
  write_compact_index(static_cast<std::int64_t>(mips.size()), out);
  for (const TextureMip& mip : mips) {
    const auto n = static_cast<std::int64_t>(mip.data.size());
    // The mark points just past the data: the mark itself, the compact count, then n bytes.
    const std::uint64_t past_data = std::uint64_t{base} + out.size() + 4 + compact_index_len(n) + mip.data.size();
    // Only the low 32 bits are stored: base 0xFFFFFFF0 plus 2 bytes so far, 4, 1 and 32 data bytes
    // wraps to 23.
    append_u32(out, static_cast<std::uint32_t>(past_data));
    write_compact_index(n, out);
    append_bytes(out, mip.data);
    append_u32(out, mip.usize);
    append_u32(out, mip.vsize);
    append_u8(out, texture_size_bits(mip.usize));
    append_u8(out, texture_size_bits(mip.vsize));
  }
}

}  // namespace bs
