#pragma once
// The bodies of `Texture` and `Palette` exports: read into records, and a `Texture` body written
// again with new mip levels, its size and format properties in normal form and jump marks for
// the position where the body will stand. Pure functions over buffers; no file is touched.
//
// Texture body: tagged properties up to "None"; compact mip count (0..32); per mip, largest
// first: i32 jump mark (absolute file offset just past the mip's data), compact byte count n,
// n data bytes, u32 USize, u32 VSize, u8 UBits, u8 VBits. Bytes after the last mip are dropped.
// Palette body: tagged properties up to "None"; compact colour count (0..4096); four bytes each.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "reader/read_error.h"
#include "textur/texture_types.h"

namespace bs {

inline constexpr std::int64_t kMaxTextureMips = 32;
inline constexpr std::int64_t kMaxPaletteColours = 4096;

// The colours of a `Palette` export, four bytes each as stored (used as R, G, B, A).
struct PaletteRecord {
  std::vector<std::array<std::uint8_t, 4>> colours;

  friend bool operator==(const PaletteRecord&, const PaletteRecord&) = default;
};

// Reads a `Texture` body. `names` is the package's name table.
std::expected<TextureRecord, ReadError> read_texture(std::span<const std::uint8_t> body,
                                                     std::span<const std::string> names);

// Reads a `Palette` body.
std::expected<PaletteRecord, ReadError> read_palette(std::span<const std::uint8_t> body,
                                                     std::span<const std::string> names);

// A new body for a `Texture` export: the old body's properties, except those named in `skip`,
// with USize, VSize, UClamp, VClamp, UBits, VBits and Format written anew from `record` (those
// absent from the old body stay absent), ended by the old list's own "None", then the record's
// mips with jump marks for a body that starts at the absolute file offset `base`. Errors: the
// property reader's text, 'Name "{}" fehlt in der Tabelle'.
std::expected<std::vector<std::uint8_t>, std::string> write_texture_body(std::span<const std::uint8_t> old_body,
                                                                         std::span<const std::string> names,
                                                                         const TextureRecord& record,
                                                                         std::uint32_t base,
                                                                         std::span<const std::string> skip);

// Appends the mip count and the mips, each with its jump mark for a body that starts at the
// absolute file offset `base` (`out` holds the body so far), as write_texture_body does.
void append_texture_mips(std::vector<std::uint8_t>& out, std::span<const TextureMip> mips, std::uint32_t base);

// floor(log2(max(size, 1))): the UBits and VBits of a side.
std::uint8_t texture_size_bits(std::int64_t size);

}  // namespace bs
