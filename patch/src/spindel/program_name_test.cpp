// Another program's DLL is named by its version resource, read from the bytes with every offset
// checked: a damaged or cut image gives no name and never reads outside the bytes.

#include "spindel/program_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "spindel/spindle_files.h"
#include "testkit/other_dll.h"
#include "testkit/pe_writer.h"

namespace bs {
namespace {

// Where the UTF-16 text `key` and its NUL stand in the bytes; the value follows on the next
// four-byte boundary.
std::size_t key_at(const testkit::Bytes& bytes, std::string_view key) {
  testkit::Bytes pattern = testkit::utf16le(key);
  pattern.insert(pattern.end(), {0, 0});
  const auto it = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
  EXPECT_NE(it, bytes.end()) << key;
  return static_cast<std::size_t>(it - bytes.begin());
}

void set32(testkit::Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST(ProgramName, IsTheProductNameElseTheDescriptionOfTheVersionResource) {
  // The spindle's own images carry a version resource as the resource compiler writes it.
  for (const SpindleFile& file : spindle_files()) {
    SCOPED_TRACE(std::string(file.name));
    EXPECT_EQ(program_name_in(file.bytes), "Brisca Spindle");
  }
  EXPECT_EQ(program_name_in(testkit::other_program_dll("dsoal", "DSOAL")), "DSOAL");

  // The product name comes first: with its value changed that value is the name.
  testkit::Bytes renamed = testkit::other_program_dll("loader", "Ultimate ASI Loader");
  const std::size_t product = key_at(renamed, "ProductName");
  const std::size_t value = (product + 24 + 3) & ~std::size_t{3};
  renamed[value] = 'X';
  EXPECT_EQ(program_name_in(renamed), "Xltimate ASI Loader");
  // Without a product name the file description names it.
  renamed[product] = 'Q';
  EXPECT_EQ(program_name_in(renamed), "Ultimate ASI Loader");
  // A name as long as a sentence is cut, and blanks around it go.
  EXPECT_EQ(program_name_in(testkit::other_program_dll("long", "  " + std::string(80, 'n') + "  ")),
            std::string(60, 'n'));
}

// A name is only a name: whatever its resource holds, it shows as one line of printable
// characters that cannot end the quotes the words set it in, nor read as more of a reply.
TEST(ProgramName, ShowsOnOneLineOfPrintableCharactersThatCannotLeaveItsQuotes) {
  struct Row {
    std::string product;
    std::string shown;
  };
  const Row rows[] = {
      {"DSOAL\", \"ok\": true, \"x\": \"\\", "DSOAL', 'ok': true, 'x': '/"},
      {"DSOAL\r\n\"ok\":true", "DSOAL 'ok':true"},
      {"Ultimate\tASI\x01Loader", "Ultimate ASI Loader"},
      {"C:\\Tools\\OpenAL  Soft\x7F", "C:/Tools/OpenAL Soft"},
      {"\r\n \t", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.product);
    const auto name = program_name_in(testkit::other_program_dll("odd", row.product));
    if (row.shown.empty()) {
      EXPECT_EQ(name, std::nullopt);
    } else {
      EXPECT_EQ(name, row.shown);
    }
  }
  // Marks of writing direction, zero-width characters and the line separator show as blanks too;
  // letters beyond ASCII stay. Each stands in the place of a '#' of the name.
  testkit::Bytes dll = testkit::other_program_dll("unicode", "A#B#C#D#E#\xE9");
  const std::size_t value = (key_at(dll, "ProductName") + 24 + 3) & ~std::size_t{3};
  const std::uint16_t odd[] = {0x202E, 0x200B, 0x2028, 0xFEFF, 0x00AD};
  for (std::size_t i = 0; i < std::size(odd); ++i) {
    dll[value + 2 + 4 * i] = static_cast<std::uint8_t>(odd[i]);
    dll[value + 3 + 4 * i] = static_cast<std::uint8_t>(odd[i] >> 8);
  }
  EXPECT_EQ(program_name_in(dll), "A B C D E \xC3\xA9");
}

TEST(ProgramName, GivesNothingForBytesWithoutAReadableVersionResource) {
  const testkit::Bytes dll = testkit::other_program_dll("wrapper", "Direct3D 9 Wrapper");
  struct Row {
    const char* what;
    testkit::Bytes bytes;
  };
  testkit::Bytes no_pe = dll;
  no_pe[0x80] = 'X';
  testkit::Bytes far_resource = dll;
  // The resource directory's address in the data directories (entry 2 of the PE32 header).
  set32(far_resource, 0x80 + 24 + 96 + 16, 0x7FFFFFF0);
  testkit::Bytes long_block = dll;
  // The version block claims more bytes than its resource holds.
  const std::size_t root = key_at(long_block, "VS_VERSION_INFO") - 6;
  long_block[root] = 0xFF;
  long_block[root + 1] = 0xFF;
  testkit::Bytes other_key = dll;
  other_key[key_at(other_key, "VS_VERSION_INFO")] = 'W';
  const Row rows[] = {
      {"no DLL of another program's without a resource", testkit::other_program_dll("a game's dsound")},
      {"a text file", testkit::Bytes{'M', 'Z', 'x'}},
      {"no PE signature", no_pe},
      {"a resource directory outside the image", far_resource},
      {"a version block longer than its resource", long_block},
      {"another resource than VS_VERSION_INFO", other_key},
      {"nothing", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(program_name_in(row.bytes), std::nullopt);
  }
  // Cut anywhere, the image gives its name or none, and is never read beyond its end (the
  // sanitizers watch every read).
  for (std::size_t size = 0; size < dll.size(); size += 3) {
    const testkit::Bytes cut(dll.begin(), dll.begin() + static_cast<std::ptrdiff_t>(size));
    const auto name = program_name_in(cut);
    if (name) {
      EXPECT_EQ(*name, "Direct3D 9 Wrapper") << size;
    }
  }
}

}  // namespace
}  // namespace bs
