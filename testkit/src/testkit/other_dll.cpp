#include "testkit/other_dll.h"

#include <algorithm>
#include <array>

#include "testkit/pe_writer.h"

namespace bs::testkit {

namespace {

// Where pe_image puts the parts this writer fills in after it: the COFF characteristics, the
// resource entry of the data directories and the section table.
constexpr std::size_t kCoff = 0x80 + 4;
constexpr std::size_t kCharacteristics = kCoff + 18;
constexpr std::size_t kOptional = kCoff + 20;
constexpr std::size_t kResourceDirectory = kOptional + 96 + 2 * 8;
constexpr std::size_t kSectionTable = kOptional + 224;
constexpr std::uint16_t kFileDll = 0x2000;

// The data section starts with this mark, then the text and the product, each after its length.
constexpr std::string_view kMark = "another program's DLL, written by the test kit";

void append16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void append32(Bytes& out, std::uint32_t v) {
  append16(out, static_cast<std::uint16_t>(v));
  append16(out, static_cast<std::uint16_t>(v >> 16));
}

void set16(Bytes& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void set32(Bytes& out, std::size_t at, std::uint32_t v) {
  set16(out, at, static_cast<std::uint16_t>(v));
  set16(out, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// Sets the DLL flag in the COFF characteristics.
void mark_as_dll(Bytes& image) {
  set16(image, kCharacteristics,
        static_cast<std::uint16_t>(image[kCharacteristics] | image[kCharacteristics + 1] << 8 | kFileDll));
}

std::uint32_t get32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

void pad4(Bytes& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

Bytes utf16z(std::string_view text) {
  Bytes out = utf16le(text);
  append16(out, 0);
  return out;
}

// One block of a version resource: its length, the length of its value (in characters for a
// text), its type (1 text, 0 binary), its key, the value and the child blocks, each part on a
// four-byte boundary of the block.
Bytes version_block(std::string_view key, const Bytes& value, std::uint16_t value_length, bool text,
                    const std::vector<Bytes>& children = {}) {
  Bytes out;
  append16(out, 0);  // the length, set below
  append16(out, value_length);
  append16(out, text ? 1 : 0);
  const Bytes name = utf16z(key);
  out.insert(out.end(), name.begin(), name.end());
  pad4(out);
  out.insert(out.end(), value.begin(), value.end());
  for (const Bytes& child : children) {
    pad4(out);
    out.insert(out.end(), child.begin(), child.end());
  }
  set16(out, 0, static_cast<std::uint16_t>(out.size()));
  return out;
}

Bytes version_string(std::string_view key, std::string_view value) {
  return version_block(key, utf16z(value), static_cast<std::uint16_t>(value.size() + 1), true);
}

// VS_VERSIONINFO of a DLL of version 1.0.0.0 whose strings name `product`.
Bytes version_info(std::string_view product) {
  Bytes fixed;
  for (const std::uint32_t v : std::array<std::uint32_t, 13>{
           0xFEEF04BD,  // signature
           0x00010000,  // structure version
           0x00010000, 0, 0x00010000, 0,  // file and product version 1.0.0.0
           0x3F, 0,     // flags mask, flags
           0x00040004,  // VOS_NT_WINDOWS32
           2, 0,        // VFT_DLL, no subtype
           0, 0}) {     // no date
    append32(fixed, v);
  }
  const Bytes table = version_block("040904b0", {}, 0, true,
                                    {version_string("CompanyName", product), version_string("FileDescription", product),
                                     version_string("FileVersion", "1.0.0.0"), version_string("ProductName", product),
                                     version_string("ProductVersion", "1.0.0.0")});
  Bytes translation;
  append16(translation, 0x0409);
  append16(translation, 0x04b0);
  const Bytes var = version_block("VarFileInfo", {}, 0, true, {version_block("Translation", translation, 4, false)});
  return version_block("VS_VERSION_INFO", fixed, static_cast<std::uint16_t>(fixed.size()), false,
                       {version_block("StringFileInfo", {}, 0, true, {table}), var});
}

// The resource section at address `rva`: one version resource (type 16, name 1, language
// 0x409), each level a directory table with one entry, then the data entry and the data.
Bytes resources(const Bytes& version, std::uint32_t rva) {
  Bytes out;
  const auto table = [&](std::uint32_t id, std::uint32_t next) {
    for (int i = 0; i < 3; ++i) append32(out, 0);  // characteristics, time, version
    append16(out, 0);                               // named entries
    append16(out, 1);                               // entries by number
    append32(out, id);
    append32(out, next);
  };
  constexpr std::uint32_t kSubtable = 0x80000000u;
  table(16, kSubtable | 24);
  table(1, kSubtable | 48);
  table(0x409, 72);
  append32(out, rva + 88);  // the data entry: where the data is, its size, its code page
  append32(out, static_cast<std::uint32_t>(version.size()));
  append32(out, 0);
  append32(out, 0);
  out.insert(out.end(), version.begin(), version.end());
  return out;
}

Bytes with_length(std::string_view text) {
  Bytes out(4 + text.size());
  set32(out, 0, static_cast<std::uint32_t>(text.size()));
  std::copy(text.begin(), text.end(), out.begin() + 4);
  return out;
}

}  // namespace

Bytes other_program_dll(std::string_view text, std::string_view product) {
  Bytes data(kMark.begin(), kMark.end());
  for (const std::string_view part : {text, product}) {
    const Bytes field = with_length(part);
    data.insert(data.end(), field.begin(), field.end());
  }
  // The entry point, DllMain, answers TRUE: mov eax, 1; ret 12.
  const Bytes code = {0xB8, 0x01, 0x00, 0x00, 0x00, 0xC2, 0x0C, 0x00};
  std::vector<PeSection> sections = {{".text", code, 0x60000020}, {".rdata", data, 0x40000040}};
  if (product.empty()) {
    Bytes image = pe_image(sections);
    mark_as_dll(image);
    return image;
  }
  // The resource data names its own address, which the section's place gives: laid out once to
  // learn it, then again with it.
  const Bytes version = version_info(product);
  sections.push_back({".rsrc", resources(version, 0), 0x40000040});
  const std::uint32_t rva = get32(pe_image(sections), kSectionTable + 2 * 40 + 12);
  sections.back().data = resources(version, rva);
  Bytes image = pe_image(sections);
  mark_as_dll(image);
  set32(image, kResourceDirectory, rva);
  set32(image, kResourceDirectory + 4, static_cast<std::uint32_t>(sections.back().data.size()));
  return image;
}

std::optional<std::string> other_program_dll_text(std::span<const std::uint8_t> bytes) {
  // Every file a test reads as text comes here: anything that is no program image is passed by
  // its first two bytes.
  if (bytes.size() < 2 || bytes[0] != 'M' || bytes[1] != 'Z') return std::nullopt;
  const auto mark = std::search(bytes.begin(), bytes.end(), kMark.begin(), kMark.end());
  if (mark == bytes.end()) return std::nullopt;
  std::size_t at = static_cast<std::size_t>(mark - bytes.begin()) + kMark.size();
  std::string parts[2];
  for (std::string& part : parts) {
    if (bytes.size() - at < 4) return std::nullopt;
    const std::uint32_t length = get32(bytes, at);
    at += 4;
    if (bytes.size() - at < length) return std::nullopt;
    part.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  }
  const Bytes again = other_program_dll(parts[0], parts[1]);
  if (!std::ranges::equal(again, bytes)) return std::nullopt;
  return parts[0];
}

}  // namespace bs::testkit
