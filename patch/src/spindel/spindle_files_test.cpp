/*
 * Checks the embedded DLLs without loading them. The table's names and order are held against
 * literals and its bytes against the files in BS_SPINDLE_DIR; the PE reader then parses the same
 * bytes for machine type, exports, imports, ordinals and version resource. Most tests walk
 * spindle_files() and trace the row's name, so a failure tells which DLL it concerns.
 */
#include "spindel/spindle_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "testkit/files.h"
#include "testkit/pe_image.h"
#include "text/utf8.h"

namespace bs {
namespace {

// What each image must export: every entry of the Windows DLL that games call, under its
// undecorated name, and nothing else.
const std::map<std::string, std::set<std::string>>& expected_exports() {
  // Keyed by row name: a row added to the table without an entry here makes at() throw in the
  // export test.
  static const std::map<std::string, std::set<std::string>> exports = {
      {"d3d9.dll",
       {"Direct3DCreate9", "Direct3DCreate9Ex", "Direct3DCreate9On12", "Direct3DCreate9On12Ex",
        "D3DPERF_BeginEvent", "D3DPERF_EndEvent", "D3DPERF_GetStatus", "D3DPERF_QueryRepeatFrame",
        "D3DPERF_SetMarker", "D3DPERF_SetOptions", "D3DPERF_SetRegion", "DebugSetMute",
        "Direct3D9EnableMaximizedWindowedModeShim", "Direct3DShaderValidatorCreate9"}},
      {"dinput8.dll",
       {"DirectInput8Create", "DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
        "DllUnregisterServer", "GetdfDIJoystick"}},
      {"dsound.dll",
       {"DirectSoundCreate", "DirectSoundEnumerateA", "DirectSoundEnumerateW", "DllCanUnloadNow",
        "DllGetClassObject", "DirectSoundCaptureCreate", "DirectSoundCaptureEnumerateA",
        "DirectSoundCaptureEnumerateW", "GetDeviceID", "DirectSoundFullDuplexCreate",
        "DirectSoundCreate8", "DirectSoundCaptureCreate8"}},
      {"dsoal-aldrv.dll", {}},
  };
  return exports;
}

TEST(SpindleFiles, TableHoldsTheFourDllsInInstallOrder) {
  const auto files = spindle_files();
  std::vector<std::string_view> names;
  for (const SpindleFile& f : files) names.push_back(f.name);
  // Spelled out rather than taken from kSpindleNames, because the table is built from that array
  // and would agree with it in any order.
  EXPECT_EQ(names, (std::vector<std::string_view>{"d3d9.dll", "dinput8.dll", "dsound.dll", "dsoal-aldrv.dll"}));
}

TEST(SpindleFiles, EmbeddedBytesAreTheBuiltFiles) {
  for (const SpindleFile& f : spindle_files()) {
    const testkit::Bytes built = testkit::read_file(std::filesystem::path(BS_SPINDLE_DIR) / std::string(f.name));
    // An empty read ends the test here, naming the directory, instead of showing up as a byte
    // mismatch.
    ASSERT_FALSE(built.empty()) << f.name << " was not built in " << BS_SPINDLE_DIR;
    // Differing lengths also compare unequal, so an image cut short or padded fails.
    EXPECT_TRUE(std::ranges::equal(f.bytes, built)) << f.name;
  }
}

TEST(SpindleFiles, EachIsA32BitDllWithItsExportsAndNoRuntimeDependency) {
  // The C runtime (msvcrt, ucrt) or mingw's own DLLs would be missing on players' machines or
  // could be a different build; only DLLs every Windows has may be imported.
  const std::set<std::string> windows_dlls = {"kernel32.dll", "user32.dll", "advapi32.dll"};
  for (const SpindleFile& f : spindle_files()) {
    SCOPED_TRACE(std::string(f.name));
    const auto image = testkit::read_pe_image(f.bytes);
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->machine, testkit::kPeMachineI386);
    EXPECT_TRUE(image->is_dll());

    std::set<std::string> names;
    for (const testkit::PeExport& e : image->exports) {
      names.insert(e.name);
      // A forwarded export is resolved in another DLL at run time, a dependency that the import
      // check below would not show.
      EXPECT_TRUE(e.forwarder.empty()) << e.name << " forwards to " << e.forwarder;
      EXPECT_NE(e.rva, 0u) << e.name;
    }
    // Set equality fails on a missing name and on an extra one; for dsoal-aldrv.dll the expected
    // set is empty.
    EXPECT_EQ(names, expected_exports().at(std::string(f.name)));

    // With an empty import list the loop below would pass without checking anything.
    EXPECT_FALSE(image->imported_dlls.empty());
    for (const std::string& dll : image->imported_dlls) {
      // Import tables spell names in varying case, so KERNEL32.dll has to match kernel32.dll.
      EXPECT_TRUE(windows_dlls.contains(ascii_lower(dll))) << "imports " << dll;
    }
  }
}

// Takes row 2 of the table, which is dsound.dll only while the install order holds.
TEST(SpindleFiles, DsoundKeepsTheWindowsOrdinals) {
  // Older games import DirectSoundCreate by ordinal 1, so the numbers must be Windows' own.
  const auto image = testkit::read_pe_image(spindle_files()[2].bytes);
  ASSERT_TRUE(image) << image.error();
  const std::vector<std::pair<std::string, std::uint32_t>> ordinals = {
      {"DirectSoundCreate", 1}, {"DirectSoundEnumerateA", 2}, {"DirectSoundEnumerateW", 3},
      {"DllCanUnloadNow", 4}, {"DllGetClassObject", 5}, {"DirectSoundCaptureCreate", 6},
      {"DirectSoundCaptureEnumerateA", 7}, {"DirectSoundCaptureEnumerateW", 8}, {"GetDeviceID", 9},
      {"DirectSoundFullDuplexCreate", 10}, {"DirectSoundCreate8", 11}, {"DirectSoundCaptureCreate8", 12},
  };
  for (const auto& [name, ordinal] : ordinals) {
    const testkit::PeExport* e = image->find_export(name);
    // Stops before the next line would dereference a null export.
    ASSERT_NE(e, nullptr) << name;
    EXPECT_EQ(e->ordinal, ordinal) << name;
  }
}

TEST(SpindleFiles, EachCarriesTheProductVersion) {
  for (const SpindleFile& f : spindle_files()) {
    SCOPED_TRACE(std::string(f.name));
    const auto image = testkit::read_pe_image(f.bytes);
    ASSERT_TRUE(image) << image.error();
    ASSERT_TRUE(image->version);
    const auto& strings = image->version->strings;
    EXPECT_EQ(strings.at("ProductName"), "Brisca Spindle");
    EXPECT_EQ(strings.at("ProductVersion"), "2.01");
    EXPECT_EQ(strings.at("FileVersion"), "2.01");
    // Ties the image to its row: two images swapped in the table would fail here.
    EXPECT_EQ(strings.at("OriginalFilename"), f.name);
    // The major number sits in the high 16 bits and the minor in the low: 0x00020001 is 2 and 1,
    // which the strings write as 2.01.
    EXPECT_EQ(image->version->file_version_ms, 0x00020001u);
    EXPECT_EQ(image->version->file_version_ls, 0u);
    EXPECT_EQ(image->version->product_version_ms, 0x00020001u);
  }
}

}  // namespace
}  // namespace bs
