/*
 * Builds a complete PE32 file in memory. The buffer gets its final size first, from the section
 * count and data sizes, and starts as zeros, so a header field that is not written reads as 0. The
 * headers then go in at fixed offsets, and one pass over the sections writes table entries and
 * contents while adding up the sizes that the optional header needs; that is why its fields come
 * last. The data directories stay zero, so the image declares no imports, exports or resources.
 */
#include "testkit/pe_writer.h"

#include <algorithm>

namespace bs::testkit {

namespace {

constexpr std::uint32_t kPeOffset = 0x80;
constexpr std::uint32_t kFileAlign = 0x200;
constexpr std::uint32_t kSectionAlign = 0x1000;
constexpr std::uint32_t kImageBase = 0x400000;

// Rounds up to a multiple: 1 becomes 0x200 with alignment 0x200, while 0 and exact multiples stay
// as they are. The sum before the division must fit in 32 bits.
std::uint32_t align_up(std::uint32_t value, std::uint32_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// Overwrites bytes in little-endian order and never grows the buffer, so the whole field must
// already lie inside it.
void put16(Bytes& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(Bytes& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

Bytes pe_image(const std::vector<PeSection>& sections) {
  constexpr std::uint32_t kCoff = kPeOffset + 4;
  constexpr std::uint32_t kOptional = kCoff + 20;
  constexpr std::uint16_t kOptionalSize = 224;  // PE32 with 16 data directories
  const std::uint32_t table = kOptional + kOptionalSize;
  // The table starts at byte 376 and takes 40 bytes per section. Three entries end at 496 and fit
  // in 0x200; a fourth ends at 536 and pushes the headers to 0x400.
  const std::uint32_t headers_size = align_up(table + 40 * static_cast<std::uint32_t>(sections.size()), kFileAlign);

  std::uint32_t file_size = headers_size;
  for (const PeSection& s : sections) file_size += align_up(static_cast<std::uint32_t>(s.data.size()), kFileAlign);
  Bytes out(file_size, 0);

  // DOS header: "MZ", and the offset of the PE signature at byte 60.
  out[0] = 'M';
  out[1] = 'Z';
  put16(out, 2, 0x90);  // bytes on the last page
  put16(out, 4, 3);     // pages
  put16(out, 8, 4);     // header paragraphs
  put32(out, 60, kPeOffset);
  const std::string_view stub = "This program cannot be run in DOS mode.\r\r\n$";
  // The 43 characters end before 0x80, where the PE signature starts; a longer text would run into
  // it.
  std::copy(stub.begin(), stub.end(), out.begin() + 0x4E);

  out[kPeOffset] = 'P';
  out[kPeOffset + 1] = 'E';
  put16(out, kCoff, 0x014C);  // i386
  put16(out, kCoff + 2, static_cast<std::uint16_t>(sections.size()));
  put16(out, kCoff + 16, kOptionalSize);
  put16(out, kCoff + 18, 0x0102);  // executable, 32-bit machine

  // Inside the loop this running size doubles as the address of the next section, just as file_pos
  // is its place in the file.
  std::uint32_t image_size = align_up(headers_size, kSectionAlign);
  std::uint32_t code_size = 0;
  std::uint32_t data_size = 0;
  std::uint32_t file_pos = headers_size;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const PeSection& s = sections[i];
    const std::uint32_t raw_size = align_up(static_cast<std::uint32_t>(s.data.size()), kFileAlign);
    const std::size_t entry = table + 40 * i;
    // A shorter name is padded by the zeros already there; a longer one is cut to 8 bytes.
    std::copy_n(s.name.begin(), std::min<std::size_t>(s.name.size(), 8), out.begin() + entry);
    put32(out, entry + 8, static_cast<std::uint32_t>(s.data.size()));  // virtual size
    put32(out, entry + 12, image_size);                                // virtual address
    put32(out, entry + 16, raw_size);
    put32(out, entry + 20, file_pos);
    put32(out, entry + 36, s.characteristics);
    std::copy(s.data.begin(), s.data.end(), out.begin() + file_pos);
    // Sizes count as padded in the file, so a one-byte code section adds 0x200.
    if (s.characteristics & 0x20) code_size += raw_size; else data_size += raw_size;
    file_pos += raw_size;
    // An empty section still takes one 0x1000 step, so no two sections share an address.
    image_size += align_up(std::max<std::uint32_t>(static_cast<std::uint32_t>(s.data.size()), 1), kSectionAlign);
  }

  put16(out, kOptional, 0x010B);  // PE32
  out[kOptional + 2] = 14;        // linker version
  put32(out, kOptional + 4, code_size);
  put32(out, kOptional + 8, data_size);
  const std::uint32_t first_rva = align_up(headers_size, kSectionAlign);
  put32(out, kOptional + 16, sections.empty() ? 0 : first_rva);  // entry point
  put32(out, kOptional + 20, first_rva);                         // base of code
  put32(out, kOptional + 28, kImageBase);
  put32(out, kOptional + 32, kSectionAlign);
  put32(out, kOptional + 36, kFileAlign);
  put16(out, kOptional + 40, 5);  // operating system 5.1
  put16(out, kOptional + 42, 1);
  put16(out, kOptional + 48, 5);  // subsystem 5.1
  put16(out, kOptional + 50, 1);
  put32(out, kOptional + 56, image_size);
  put32(out, kOptional + 60, headers_size);
  put16(out, kOptional + 68, 2);  // Windows GUI
  put32(out, kOptional + 72, 0x100000);  // stack reserve
  put32(out, kOptional + 76, 0x1000);    // stack commit
  put32(out, kOptional + 80, 0x100000);  // heap reserve
  put32(out, kOptional + 84, 0x1000);    // heap commit
  put32(out, kOptional + 92, 16);        // data directories
  return out;
}

// With this layout rdata starts at file offset 0x400 and at address 0x2000 relative to the image
// base.
Bytes pe_image_with_data(const Bytes& rdata) {
  // The code section holds a single "ret".
  return pe_image({{".text", Bytes{0xC3}, 0x60000020}, {".rdata", rdata, 0x40000040}});
}

// Adds neither a byte order mark nor a terminator: "ab" gives 61 00 62 00.
Bytes utf16le(std::string_view text) {
  Bytes out;
  for (const char c : text) {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(0);
  }
  return out;
}

}  // namespace bs::testkit
