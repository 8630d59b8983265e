#pragma once
// Writes binary Magma layouts (.mgb) as the game stores them, for tests: the magic, a block of
// N bytes before the sheet table, the sheet records (name, width, height) and some bytes after.
// The bytes the reader skips carry a pattern, so a test can see that patching keeps them.

#include <cstdint>
#include <string>
#include <vector>

#include "testkit/files.h"

namespace bs::testkit {

struct MagmaSheetSpec {
  std::string name;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
};

// "MAGMA", filler up to 14, u32 N = `block`, N + 4 filler bytes, the sheet count, the records
// (4 filler bytes, u32 name length, name, 4 filler bytes, u16 width, u16 height), then `tail`
// filler bytes; filled up to 32 bytes when shorter.
Bytes make_magma_layout(const std::vector<MagmaSheetSpec>& sheets, std::uint32_t block = 6, std::uint32_t tail = 4);

// The offset of sheet i's width field in a layout made by make_magma_layout.
std::size_t magma_size_offset(const std::vector<MagmaSheetSpec>& sheets, std::size_t i, std::uint32_t block = 6);

}  // namespace bs::testkit
