// The spindle's files of any version are known by the mark every spindle DLL carries (its version
// resource's product name), not only by this version's digests: one of another version is never
// taken for an original of the game, and a removal without a manifest takes it out.

#include "spindel/spindle_mark.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "spindel/install.h"
#include "spindel/spindel_fixture_test.h"
#include "spindel/spindle_files.h"
#include "spindel/uninstall.h"
#include "testkit/other_dll.h"
#include "testkit/pe_writer.h"

namespace bs {
namespace {

namespace fs = std::filesystem;

// A 32-bit DLL whose resource section holds the version strings given (key, value).
testkit::Bytes dll_with_strings(const std::vector<std::pair<std::string, std::string>>& strings, bool dll = true) {
  testkit::Bytes rsrc(6, 0);  // the header of the first string: length, value length, type
  for (const auto& [key, value] : strings) {
    for (const std::string& text : {key, value}) {
      const testkit::Bytes units = testkit::utf16le(text);
      rsrc.insert(rsrc.end(), units.begin(), units.end());
      rsrc.insert(rsrc.end(), {0, 0});
      while (rsrc.size() % 4 != 0) rsrc.push_back(0);
    }
    rsrc.insert(rsrc.end(), 6, 0);
  }
  testkit::Bytes image = testkit::pe_image({{".rsrc", rsrc}});
  if (dll) image[0x80 + 22 + 1] |= 0x20;  // IMAGE_FILE_DLL in the COFF characteristics
  return image;
}

TEST(SpindleMark, TellsTheSpindlesFilesOfAnyVersionAndNothingElse) {
  for (const SpindleFile& file : spindle_files()) {
    SCOPED_TRACE(std::string(file.name));
    const auto mark = spindle_mark(file.bytes);
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->version, "2.01");
  }
  struct Row {
    const char* name;
    testkit::Bytes bytes;
    std::optional<std::string> version;
  };
  const Row rows[] = {
      {"another version", dll_with_strings({{"ProductName", "Brisca Spindle"}, {"ProductVersion", "1.90"}}), "1.90"},
      {"no version text", dll_with_strings({{"ProductName", "Brisca Spindle"}}), ""},
      {"another product", dll_with_strings({{"ProductName", "ReShade"}, {"ProductVersion", "1.90"}}), std::nullopt},
      {"another program's DLL", testkit::other_program_dll("a wrapper", "Direct3D 9 Wrapper"), std::nullopt},
      {"a DLL without a version resource", testkit::other_program_dll("a game's dsound"), std::nullopt},
      {"a whole version resource naming the spindle", testkit::other_program_dll("", "Brisca Spindle"), "1.0.0.0"},
      {"a longer product name", dll_with_strings({{"ProductName", "Brisca Spindle Tools"}}), std::nullopt},
      {"a program, not a DLL", dll_with_strings({{"ProductName", "Brisca Spindle"}}, false), std::nullopt},
      {"the words in a text file", testkit::utf16le("MZ ProductName Brisca Spindle"), std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto mark = spindle_mark(row.bytes);
    ASSERT_EQ(mark.has_value(), row.version.has_value());
    if (mark) {
      EXPECT_EQ(mark->version, *row.version);
    }
  }
}

class SpindleOfAnotherVersion : public spindel_test::GameFixture {};

// The spindle's dinput8.dll of another version in a game without a manifest: the removal names it
// as the spindle's, the install it asks for takes it as the spindle's (no backup of it), and the
// removal that follows takes it out and calls nothing "the file that was there before".
TEST_F(SpindleOfAnotherVersion, IsTakenOutAndNeverPutBack) {
  const auto before = spindel_test::snapshot(root_);
  testkit::write_file(at("System\\dinput8.dll"),
                      dll_with_strings({{"ProductName", "Brisca Spindle"}, {"ProductVersion", "1.90"}}));
  const auto first = remove(options());
  ASSERT_FALSE(first);
  ASSERT_TRUE(first.error());
  EXPECT_NE(first.error()->find("the spindle's files are in this game (System\\dinput8.dll)"), std::string::npos)
      << *first.error();
  EXPECT_NE(first.error()->find("Run --install once"), std::string::npos) << *first.error();
  ASSERT_TRUE(install_spindle_files(game(), files_));
  EXPECT_FALSE(has("System\\BriscaSpindle\\backup\\dinput8.dll"));
  const auto removed = remove(options());
  ASSERT_TRUE(removed) << removed.error().value_or("running");
  for (const std::string& note : *removed) {
    EXPECT_EQ(note.find("was there before"), std::string::npos) << note;
  }
  EXPECT_EQ(spindel_test::snapshot_diff(before, spindel_test::snapshot(root_)), "");
}

}  // namespace
}  // namespace bs
