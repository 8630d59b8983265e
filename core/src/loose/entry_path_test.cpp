/*
 * Checks the rules for entry names through two tables, one of names that must join under `kBase`
 * and one of names that must be refused with the exact error text, and pins the results of the
 * temporary name and error text helpers. The paths are only built and compared, so no test needs a
 * file or folder on disk.
 */
#include "loose/entry_path.h"

#include <gtest/gtest.h>

namespace bs {
namespace {

const std::filesystem::path kBase = std::filesystem::path("staging") / "content.bs-new";

struct AcceptedName {
  const char* name;
  std::filesystem::path expected;
};

TEST(JoinEntryPath, PlainNamesJoinUnderTheBase) {
  // Path equality goes element by element: a doubled separator equals a single one, "." counts as
  // an element, and a closing separator gives an empty last element, hence the `/ ""`. "COM10"
  // passes because "10" is not a single digit.
  const AcceptedName cases[] = {
      {"x.dds", kBase / "x.dds"},
      {"Data\\Maps\\x.dds", kBase / "Data" / "Maps" / "x.dds"},
      {"Data/Maps/x.dds", kBase / "Data" / "Maps" / "x.dds"},
      {"Data\\\\x.dds", kBase / "Data" / "x.dds"},
      {"Data\\.\\x.dds", kBase / "Data" / "." / "x.dds"},
      {"Data/Maps\\x.dds", kBase / "Data" / "Maps" / "x.dds"},
      {"..x\\y..", kBase / "..x" / "y.."},
      {"a.b.c", kBase / "a.b.c"},
      {"Console.utx", kBase / "Console.utx"},
      {"COM10", kBase / "COM10"},
      {"Data\\trailing\\", kBase / "Data" / "trailing" / ""},
  };
  for (const AcceptedName& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = join_entry_path(kBase, c.name);
    ASSERT_TRUE(path.has_value()) << path.error();
    EXPECT_EQ(*path, c.expected);
  }
}

TEST(JoinEntryPath, RefusesEveryNameThatCouldLeaveTheFolder) {
  // "Data\\aux .txt" falls because the stem "aux " loses its blank before the device names are
  // compared.
  const char* const refused[] = {
      "",
      "..",
      "..\\x.dds",
      "../x.dds",
      "Data\\..\\..\\x.dds",
      "Data/../../x.dds",
      "Data\\..",
      "\\x.dds",
      "/x.dds",
      "\\\\server\\share\\x.dds",
      "//server/share/x.dds",
      "\\\\?\\C:\\x.dds",
      "//?/C:/x.dds",
      "\\\\.\\PhysicalDrive0",
      "C:x.dds",
      "C:\\Windows\\x.dds",
      "c:/Windows/x.dds",
      "Z:",
      ".\\x.dds",
      "./x.dds",
      ".",
      "Data\\.. \\x.dds",
      "Data\\...\\x.dds",
      "Data\\ .\\x.dds",
      "Data\\C:\\x.dds",
      "x.dds:stream",
      "Data\\CON",
      "nul.dds",
      "Data\\aux .txt",
      "COM1.usx",
      "lpt9",
      "LPT\xC2\xB9",
      "CONOUT$",
      "Data\\x\tname",
  };
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    const auto path = join_entry_path(kBase, name);
    ASSERT_FALSE(path.has_value()) << path->string();
    // The name comes back as given: "../x.dds" keeps its slash although the check ran on a
    // converted copy.
    EXPECT_EQ(path.error(), std::string(name) + ": not a plain relative entry path");
  }
}

TEST(JoinEntryPath, RefusesAnEmbeddedNul) {
  // Without the explicit length the string would end at the NUL, leaving "Data\\x", which is
  // accepted.
  const std::string name("Data\\x\0..\\y", 12);
  EXPECT_FALSE(join_entry_path(kBase, name).has_value());
}

#ifdef _WIN32
TEST(JoinEntryPath, KeepsTheConvertedTextAsItStandsOnWindows) {
  const auto path = join_entry_path(L"C:\\Game", "Data/Maps\\\\.\\x.dds");
  ASSERT_TRUE(path.has_value());
  // Compared as text, since path equality would hide a lost double separator.
  EXPECT_EQ(path->wstring(), L"C:\\Game\\Data\\Maps\\\\.\\x.dds");
}
#endif

TEST(LooseTempPath, ReplacesTheExtensionOrAppendsIt) {
  EXPECT_EQ(loose_temp_path(kBase / "d3d9.dll"), kBase / "d3d9.bs-tmp");
  EXPECT_EQ(loose_temp_path(kBase / "a.b.usx"), kBase / "a.b.bs-tmp");
  EXPECT_EQ(loose_temp_path(kBase / "README"), kBase / "README.bs-tmp");
}

TEST(PathErrorText, JoinsNameAndText) { EXPECT_EQ(path_error_text("x.dds", "kaputt"), "x.dds: kaputt"); }

}  // namespace
}  // namespace bs
