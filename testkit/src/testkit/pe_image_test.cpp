#include "testkit/pe_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "testkit/files.h"

namespace bs::testkit {
namespace {

// The spindle's dsound.dll: a real PE32 image with ordinals, imports and a version resource.
Bytes fixture() {
  static const Bytes bytes = read_file(std::filesystem::path(BS_SPINDLE_DIR) / "dsound.dll");
  return bytes;
}

std::uint32_t get32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
void put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  put16(b, at, static_cast<std::uint16_t>(v));
  put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// Where the fixture keeps its parts, found the plain way, independently of the reader.
struct Layout {
  std::size_t pe = 0, optional = 0;
  std::size_t exports = 0;   // file offset of the export directory
  std::size_t resources = 0; // file offset of the resource tree
};

std::size_t file_offset(const Bytes& b, const Layout& l, std::uint32_t rva) {
  const std::size_t sections = l.optional + (b[l.pe + 20] | b[l.pe + 21] << 8);
  for (std::size_t i = 0; i < static_cast<std::size_t>(b[l.pe + 6] | b[l.pe + 7] << 8); ++i) {
    const std::size_t s = sections + i * 40;
    if (rva >= get32(b, s + 12) && rva < get32(b, s + 12) + get32(b, s + 16)) {
      return get32(b, s + 20) + (rva - get32(b, s + 12));
    }
  }
  ADD_FAILURE() << "address not in a section";
  return 0;
}

Layout layout(const Bytes& b) {
  Layout l;
  l.pe = get32(b, 0x3C);
  l.optional = l.pe + 24;
  l.exports = file_offset(b, l, get32(b, l.optional + 96));
  l.resources = file_offset(b, l, get32(b, l.optional + 96 + 2 * 8));
  return l;
}

TEST(PeImage, ReadsHeaderExportsImportsAndVersion) {
  const Bytes bytes = fixture();
  ASSERT_FALSE(bytes.empty()) << "missing fixture in " << BS_SPINDLE_DIR;
  const auto image = read_pe_image(bytes);
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->machine, kPeMachineI386);
  EXPECT_TRUE(image->is_dll());
  ASSERT_EQ(image->exports.size(), 12u);
  // The address table is in ordinal order; names come from the (sorted) name table.
  EXPECT_EQ(image->exports[0].name, "DirectSoundCreate");
  EXPECT_EQ(image->exports[0].ordinal, 1u);
  EXPECT_EQ(image->exports[11].name, "DirectSoundCaptureCreate8");
  EXPECT_EQ(image->exports[11].ordinal, 12u);
  for (const PeExport& e : image->exports) {
    EXPECT_NE(e.rva, 0u) << e.name;
    EXPECT_TRUE(e.forwarder.empty()) << e.name;
  }
  EXPECT_EQ(image->find_export("GetDeviceID")->ordinal, 9u);
  EXPECT_EQ(image->find_export("Missing"), nullptr);
  EXPECT_EQ(image->imported_dlls, std::vector<std::string>{"KERNEL32.dll"});
  ASSERT_TRUE(image->version);
  EXPECT_EQ(image->version->file_version_ms, 0x00020001u);
  EXPECT_EQ(image->version->strings.at("OriginalFilename"), "dsound.dll");
}

TEST(PeImage, ReadsAForwarderAndAnOrdinalWithoutName) {
  Bytes bytes = fixture();
  const Layout l = layout(bytes);
  // Point the first export at the text of the DLL's own name inside the export directory, and
  // take the name of the name table's first entry away by pointing it at another slot.
  const std::uint32_t export_rva = get32(bytes, l.optional + 96);
  const std::uint32_t dll_name_rva = get32(bytes, l.exports + 12);
  const std::size_t functions = file_offset(bytes, l, get32(bytes, l.exports + 28));
  put32(bytes, functions, dll_name_rva);
  ASSERT_LT(dll_name_rva - export_rva, get32(bytes, l.optional + 100));
  const auto image = read_pe_image(bytes);
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->exports[0].forwarder, "dsound.dll");
  EXPECT_EQ(image->exports[0].rva, 0u);

  Bytes unnamed = fixture();
  const std::size_t ordinals = file_offset(unnamed, l, get32(unnamed, l.exports + 36));
  // Every name now points at slot 1 (ordinal 2); slot 0 keeps its address but loses its name.
  for (std::size_t i = 0; i < 12; ++i) put16(unnamed, ordinals + i * 2, 1);
  const auto renamed = read_pe_image(unnamed);
  ASSERT_TRUE(renamed) << renamed.error();
  EXPECT_EQ(renamed->exports[0].name, "");
  EXPECT_EQ(renamed->exports[0].ordinal, 1u);
}

TEST(PeImage, RejectsDamagedHeadersAndTables) {
  const Bytes good = fixture();
  const Layout l = layout(good);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"no MZ", [](Bytes& b) { b[0] = 'X'; }, "no MZ header"},
      {"PE offset past the end", [](Bytes& b) { put32(b, 0x3C, 0xFFFFFFF0u); }, "no PE signature"},
      {"64-bit magic", [&](Bytes& b) { put16(b, l.optional, 0x20b); }, "not a 32-bit PE image (optional header magic 0x20b)"},
      {"optional header too small", [&](Bytes& b) { put16(b, l.pe + 20, 40); }, "the optional header does not fit"},
      {"too many sections", [&](Bytes& b) { put16(b, l.pe + 6, 0xFFFF); }, "the section table lies past the end"},
      {"export count beyond the file", [&](Bytes& b) { put32(b, l.exports + 20, 0x7FFFFFFF); }, "implausible export counts"},
      {"name count beyond the table", [&](Bytes& b) { put32(b, l.exports + 24, 1000); }, "the export name table"},
      {"name ordinal past the table", [&](Bytes& b) {
         put16(b, file_offset(b, l, get32(b, l.exports + 36)), 12);
       }, "export name 0 points past the address table"},
      {"export name nowhere", [&](Bytes& b) {
         put32(b, file_offset(b, l, get32(b, l.exports + 32)), 0x7FFF0000);
       }, "an export name (address 0x7fff0000, 1 bytes) is not in the file"},
      {"resource table count beyond the tree", [&](Bytes& b) { put16(b, l.resources + 14, 0x4000); },
       "a resource table has more entries than fit"},
      {"resource subtable outside the tree", [&](Bytes& b) { put32(b, l.resources + 20, 0x8000FFF0u); },
       "a resource table lies outside the resources"},
      {"resource leaf where a table belongs", [&](Bytes& b) { put32(b, l.resources + 20, get32(b, l.resources + 20) & 0x7FFFFFFFu); },
       "the resource tree is not three levels deep"},
  };
  for (const Case& c : cases) {
    Bytes bytes = good;
    c.damage(bytes);
    const auto image = read_pe_image(bytes);
    ASSERT_FALSE(image) << c.what;
    EXPECT_NE(image.error().find(c.message), std::string::npos) << c.what << ": " << image.error();
  }
}

// Every cut and every changed byte gives an answer or an error, each read inside the buffer
// (the sanitizers watch the native run); each cut is a fresh allocation so overreads show.
TEST(PeImage, SurvivesEveryCutAndEveryChangedByte) {
  const Bytes good = fixture();
  for (std::size_t n = 0; n < good.size(); ++n) {
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    const auto image = read_pe_image(cut);
    if (n < 0x400) {
      EXPECT_FALSE(image) << n;  // the headers are cut
    }
  }
  // Large values reach furthest; small ones matter for the counts and lengths of the headers.
  for (const std::uint8_t value : {0xFF, 0x00, 0x07}) {
    Bytes bytes = good;
    const std::size_t end = value == 0xFF ? bytes.size() : 0x400;
    for (std::size_t i = 0; i < end; ++i) {
      const std::uint8_t kept = bytes[i];
      bytes[i] = value;
      (void)read_pe_image(bytes);
      bytes[i] = kept;
    }
  }
}

}  // namespace
}  // namespace bs::testkit
