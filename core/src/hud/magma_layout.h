#pragma once
// The sheet table of the game's binary Magma layouts (.mgb, magic "MAGMA"): which texture sheets
// a menu or the HUD draws from, with each sheet's size in pixels. When a sheet is replaced by a
// picture of another size, its layouts must announce the new size, or the game would map the old
// size onto the new picture. Pure functions over buffers.
//
// Layout, little-endian (only these fields are read; every other byte is kept when patching):
// "MAGMA" at 0; u32 N at 14; u32 sheet count (at most 4096) at N + 22; the sheet records from
// N + 26. A record: 4 bytes, u32 name length L, L name bytes, 4 bytes, u16 width, u16 height;
// the next record follows at 16 + L. The file is at least 32 bytes long.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "hud/sheet_size.h"

namespace bs {

inline constexpr std::uint32_t kMaxMagmaSheets = 4096;

struct MagmaSheet {
  std::string name;               // invalid UTF-8 replaced by U+FFFD
  std::uint64_t size_offset = 0;  // file offset of the width; the height follows 2 bytes later
  std::uint16_t width = 0;
  std::uint16_t height = 0;

  friend bool operator==(const MagmaSheet&, const MagmaSheet&) = default;
};

// The sheets in file order. Errors: "kein MAGMA-Layout", "Layout abgeschnitten",
// "{} Blaetter -- das ist kein Layout" (a count above 4096, refused before anything is reserved).
std::expected<std::vector<MagmaSheet>, std::string> read_magma_layout(std::span<const std::uint8_t> bytes);

// Writes the new sizes of the replaced sheets into the layout, in place. A layout sheet takes the
// first of `sheets` (caller's order) whose entry name ends with the sheet's name, ASCII case
// ignored; one that already has that size is left alone. Gives a line
// "    Layout: {} {}x{} -> {}x{}" per changed sheet (none when nothing changed), or the reader's
// error, or "{}: {}x{} passt nicht in die Tabelle" for a new side above 65535; on error the buffer
// may hold some new sizes already and is to be discarded.
std::expected<std::vector<std::string>, std::string> patch_layout_sheet_sizes(std::vector<std::uint8_t>& bytes,
                                                                              std::span<const SheetSize> sheets);

}  // namespace bs
