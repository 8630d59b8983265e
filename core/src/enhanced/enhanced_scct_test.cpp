/*
 * Checks the version search, the normalising, the classification and the folder detection.
 * with_version builds small byte sequences holding just the key and value layout the search relies
 * on, so no real program file is needed. The EnhancedDetection tests write such bytes and small
 * text files into a fresh game folder and then call the detection on it.
 */
#include "enhanced/enhanced_scct.h"

#include <gtest/gtest.h>

#include "sha256/sha256.h"
#include "testkit/files.h"
#include "testkit/game_folder.h"
#include "testkit/temp_dir.h"

namespace bs {
namespace {

using testkit::Bytes;

// A few bytes of a program file with version strings as a version resource stores them: the
// key in UTF-16LE, zero padding, the value in UTF-16LE, a terminating zero.
Bytes with_version(const std::vector<std::pair<std::string, std::u16string>>& entries) {
  Bytes bytes = testkit::bytes_of("MZ\x90\x00 program bytes");
  for (const auto& [key, value] : entries) {
    for (const char c : key) bytes.insert(bytes.end(), {static_cast<std::uint8_t>(c), 0});
    // Two zero units stand between key and value, which the search has to skip before it reads the
    // text.
    bytes.insert(bytes.end(), {0, 0, 0, 0});
    for (const char16_t c : value) {
      bytes.insert(bytes.end(), {static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>(c >> 8)});
    }
    // After the terminating zero comes the unit 0x2211, which is not an allowed character. Reading
    // past the terminator would therefore turn every result into nullopt.
    bytes.insert(bytes.end(), {0, 0, 0x11, 0x22});
  }
  return bytes;
}

TEST(EnhancedVersion, VersionTextFromTheRawBytes) {
  EXPECT_EQ(read_version_resource_text(with_version({{"ProductVersion", u" 1.0 "}})), "1.0");
  EXPECT_EQ(read_version_resource_text(with_version({{"FileVersion", u"2, 1, 0"}})), "2, 1, 0");
  // ProductVersion comes first; an empty one gives way to FileVersion.
  EXPECT_EQ(read_version_resource_text(with_version({{"FileVersion", u"3"}, {"ProductVersion", u"4"}})), "4");
  // Three spaces are allowed characters but trim to nothing, which counts as an empty value.
  EXPECT_EQ(read_version_resource_text(with_version({{"ProductVersion", u"   "}, {"FileVersion", u"5"}})), "5");
  // An odd character ends the search, even when FileVersion is clean.
  EXPECT_EQ(read_version_resource_text(with_version({{"ProductVersion", u"1.0 (x)"}, {"FileVersion", u"1.0"}})),
            std::nullopt);
  // U+00E9 fits in one byte, yet only ASCII letters, digits, space, comma, hyphen and full stop
  // are accepted.
  EXPECT_EQ(read_version_resource_text(with_version({{"ProductVersion", u"1.\u00e9"}})), std::nullopt);
  // Cut after 32 characters, then trimmed: the odd character beyond is never looked at.
  EXPECT_EQ(read_version_resource_text(with_version({{"ProductVersion", u"1234567890123456789012345678901 (x)"}})),
            "1234567890123456789012345678901");
  EXPECT_EQ(read_version_resource_text(testkit::bytes_of("no key here")), std::nullopt);
  // A key at the very end: the value would start at the last byte and is empty.
  Bytes tail = with_version({});
  for (const char c : std::string("ProductVersion")) tail.insert(tail.end(), {static_cast<std::uint8_t>(c), 0});
  // The zero pair is skipped and a single byte remains, too short for a 16-bit unit. The text
  // stays empty, FileVersion is not found either, and the result is nullopt.
  tail.insert(tail.end(), {0, 0, '1'});
  EXPECT_EQ(read_version_resource_text(tail), std::nullopt);
}

TEST(EnhancedVersion, NormaliseAndClassify) {
  EXPECT_EQ(normalise_version("v1.0.0"), (std::vector<std::uint32_t>{1}));
  // Each piece is trimmed by itself, so spaces around the comma do no harm.
  EXPECT_EQ(normalise_version(" 1 , 0 "), (std::vector<std::uint32_t>{1}));
  // The last remaining number is kept even when it is zero.
  EXPECT_EQ(normalise_version("0.0"), (std::vector<std::uint32_t>{0}));
  // One case for each path: a plus sign is dropped, a letter is unreadable, and 4294967296 is one
  // more than a u32 can hold.
  EXPECT_EQ(normalise_version("+2.x.4294967296"), (std::vector<std::uint32_t>{2, 4294967295u, 4294967295u}));
  // The empty middle piece becomes the marker value. Only the zero behind it is dropped, because
  // dropping stops at the first number that is not zero.
  EXPECT_EQ(normalise_version("1..0"), (std::vector<std::uint32_t>{1, 4294967295u}));
  EXPECT_EQ(normalise_version("+"), (std::vector<std::uint32_t>{4294967295u}));

  // For EnhancedOther the wanted text keeps its spelling apart from the leading letters. "1.0a" is
  // not 1.0, because its second piece is unreadable and not zero.
  const struct {
    std::u16string text;
    EnhancedScctVersion want;
  } cases[] = {
      {u"1", EnhancedSupported{}},           {u"1.0", EnhancedSupported{}},
      {u"v1.0.0", EnhancedSupported{}},      {u"1,0", EnhancedSupported{}},
      {u"  1.0  ", EnhancedSupported{}},     {u"v1.0.0.0", EnhancedSupported{}},
      {u"1.01", EnhancedOther{"1.01"}},      {u"1.0a", EnhancedOther{"1.0a"}},
      {u"V2.1", EnhancedOther{"2.1"}},       {u"vV0.9 beta", EnhancedOther{"0.9 beta"}},
  };
  for (const auto& c : cases) {
    // An empty digest rules out a match by hash, so the version text alone decides here.
    EXPECT_EQ(classify_enhanced_version(with_version({{"ProductVersion", c.text}}), ""), c.want);
  }
}

TEST(EnhancedVersion, WithoutVersionTextOnlyTheKnownDigestCounts) {
  // The parenthesis makes the version text unusable, which sends the classification on to the
  // digest.
  const Bytes plugin = with_version({{"ProductVersion", u"1.0 (release)"}});
  const std::string digest = sha256_hex(plugin);
  EXPECT_EQ(classify_enhanced_version(plugin, digest), EnhancedScctVersion{EnhancedSupported{}});
  EXPECT_EQ(classify_enhanced_version(plugin, ""), EnhancedScctVersion{EnhancedUnrecognised{}});
  EXPECT_EQ(classify_enhanced_version(plugin, std::string(64, '0')), EnhancedScctVersion{EnhancedUnrecognised{}});
  EXPECT_EQ(enhanced_version_status_text(EnhancedUnrecognised{}), "unknown");
  EXPECT_EQ(enhanced_version_status_text(EnhancedOther{"2"}), "other");
  EXPECT_EQ(enhanced_version_status_text(EnhancedSupported{}), "supported");
}

// Gives each test its own game folder. The order of the members matters: root_ is built from
// temp_, so temp_ must be declared first.
class EnhancedDetection : public ::testing::Test {
 protected:
  testkit::TempDir temp_;
  std::filesystem::path root_ = testkit::make_game_folder(temp_.path() / "game");
  std::filesystem::path at(std::string_view rel) const { return testkit::game_path(root_, rel); }
};

TEST_F(EnhancedDetection, NothingWithoutThePlugin) {
  EXPECT_EQ(detect_enhanced_scct(root_), std::nullopt);
  EXPECT_EQ(detect_enhanced_with_version(root_), std::nullopt);
  // Creates a folder under the plugin's exact name, which is_file must reject although the path
  // exists.
  std::filesystem::create_directories(at("System\\plugins\\EnhancedSCCT.asi"));  // a folder is no plugin
  EXPECT_EQ(detect_enhanced_scct(root_), std::nullopt);
}

TEST_F(EnhancedDetection, FactsOfAnInstall) {
  // Only the plugin is written at first, so the checks below show that each other fact starts as
  // false.
  testkit::write_file(at("System\\plugins\\EnhancedSCCT.asi"), with_version({{"ProductVersion", u"V2.1"}}));
  auto found = detect_enhanced_scct(root_);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->plugin_path, at("System\\plugins\\EnhancedSCCT.asi"));
  EXPECT_FALSE(found->loader_is_ultimate_asi);  // no dinput8.dll: false, no error
  EXPECT_FALSE(found->overload_from_folder);
  EXPECT_FALSE(found->enhanced_folder);
  EXPECT_FALSE(found->loose_sam_files);

  // The explicit length is needed because the text contains zero bytes, at which a plain C string
  // would end. The 29 characters and the closing zero make 30.
  testkit::write_text(at("System\\dinput8.dll"), std::string("MZ...\0IsUltimateASILoader\0...", 30));
  // The second line does not count because it starts with a semicolon. The third does, once it is
  // trimmed, lower-cased and freed of spaces.
  testkit::write_text(at("System\\global.ini"), "[x]\r\n; OverLoadFromFolder=1\r\n   OverLoad From Folder = 1\r\n");
  std::filesystem::create_directories(at("System\\Enhanced"));
  // Only the texture file is written, since either of the two loose files is enough.
  testkit::write_text(at("Data\\Textures\\ESam_tex.utx"), "x");
  found = detect_enhanced_scct(root_);
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->loader_is_ultimate_asi);
  EXPECT_TRUE(found->overload_from_folder);
  EXPECT_TRUE(found->enhanced_folder);
  EXPECT_TRUE(found->loose_sam_files);
  EXPECT_EQ(detect_enhanced_with_version(root_), EnhancedScctVersion{EnhancedOther{"2.1"}});
}

TEST_F(EnhancedDetection, SettingLinesThatDoNotCount) {
  testkit::write_text(at("System\\plugins\\EnhancedSCCT.asi"), "plugin");
  // In turn: a comment, another word in front, no "=", a bad byte inside the name, and bad bytes
  // on the setting's line. Each round overwrites the file of the round before.
  for (const std::string text : {"; overloadfromfolder=1\n", "x overloadfromfolder=1\n", "overloadfromfolder\n",
                                 "over\xff" "loadfromfolder=1\n", "ok=1\n\xff\xfe overloadfromfolder=1\n"}) {
    testkit::write_text(at("System\\global.ini"), text);
    EXPECT_FALSE(detect_enhanced_scct(root_)->overload_from_folder) << text;
  }
  // Upper case, no value and no line break at the end: the last line counts all the same.
  testkit::write_text(at("System\\global.ini"), "a=1\nOVERLOADFROMFOLDER=");
  EXPECT_TRUE(detect_enhanced_scct(root_)->overload_from_folder);
  // The bytes "plugin" contain neither version key, so no version text is found.
  EXPECT_EQ(detect_enhanced_with_version(root_), EnhancedScctVersion{EnhancedUnrecognised{}});
}

// Goes from a missing file, which is false and no error, through a marker in the wrong case to one
// that is a character short.
TEST(EnhancedLoader, MarkerAnywhereCaseSensitive) {
  testkit::TempDir temp;
  const auto path = temp.path() / "dinput8.dll";
  EXPECT_FALSE(is_ultimate_asi_loader(path));
  testkit::write_text(path, "IsUltimateAsiLoader");
  EXPECT_FALSE(is_ultimate_asi_loader(path));
  testkit::write_text(path, "xxIsUltimateASILoader");
  EXPECT_TRUE(is_ultimate_asi_loader(path));
  testkit::write_text(path, "IsUltimateASILoade");
  EXPECT_FALSE(is_ultimate_asi_loader(path));
}

}  // namespace
}  // namespace bs
