#pragma once
// Small but real 32-bit x86 Windows program images (PE32) for tests of code that recognises
// program files: a DOS header with the "PE" signature offset at byte 60, the COFF header, the
// optional header and one section per entry, laid out with the usual alignments.

#include <cstdint>
#include <string>
#include <vector>

#include "testkit/files.h"

namespace bs::testkit {

struct PeSection {
  std::string name;  // up to 8 bytes, such as ".rdata"
  Bytes data;
  std::uint32_t characteristics = 0x40000040;  // initialised data, readable
};

// The image's bytes: headers at file offset 0 (signature at 0x80), sections aligned to 0x200 in
// the file and 0x1000 in memory, the entry point at the start of the first section.
Bytes pe_image(const std::vector<PeSection>& sections);

// A program image with one code section and one read-only data section holding `rdata`.
Bytes pe_image_with_data(const Bytes& rdata);

// The text as UTF-16LE bytes (each char taken as one code unit; for ASCII texts).
Bytes utf16le(std::string_view text);

}  // namespace bs::testkit
