/*
 * Checks the conversions, the fault search and the ASCII comparison with byte strings written as
 * escapes, so the expected encoding is visible. Valid text has to come back unchanged, while
 * broken text has to give a fixed number of replacement characters. That number depends on where
 * the decoder resumes after a fault, which is why several cases put a good byte right behind a bad
 * one.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

namespace bs {
namespace {

TEST(Utf8, Utf16UnpairedSurrogatesBecomeReplacementCharacters) {
  // The literal is split before the b, which is a hex digit and would otherwise be read as part of
  // the escape.
  EXPECT_EQ(utf8_from_utf16(u"a\xD800" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(utf8_from_utf16(u"\xDC00"), "\xEF\xBF\xBD");
  EXPECT_EQ(utf8_from_utf16(u"x\xD83D"), "x\xEF\xBF\xBD");
  EXPECT_EQ(utf8_from_utf16(u"\xD83D\xDE00\x00FC"), "\xF0\x9F\x98\x80\xC3\xBC");
}

TEST(Utf8, RoundTripsBetweenUtf8AndUtf16) {
  // Holds characters of one, two, three and four bytes; the last one needs a surrogate pair in
  // UTF-16.
  const std::string text = "Spiel \xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80";
  EXPECT_EQ(utf8_from_utf16(utf16_from_utf8(text)), text);
}

TEST(Utf8, ScalarValuesCountOneEachAndRoundTrip) {
  const std::string text = "a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80";
  EXPECT_EQ(utf32_from_utf8(text), (std::u32string{U'a', 0xFC, 0x20AC, 0x1F600}));
  EXPECT_EQ(utf8_from_utf32(utf32_from_utf8(text)), text);
  // FF is one fault and the cut E2 82 another, so three bytes give two replacements.
  EXPECT_EQ(utf32_from_utf8("a\xFF\xE2\x82"), (std::u32string{U'a', 0xFFFD, 0xFFFD}));
  EXPECT_EQ(utf8_from_utf32(std::u32string{0xD800, 0x110000}), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf8, LossyKeepsValidTextAndReplacesBadSequences) {
  EXPECT_EQ(utf8_lossy("plain \xC3\xA9"), "plain \xC3\xA9");
  EXPECT_EQ(utf8_lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  // E9 announces three bytes, but the t cannot continue it and therefore survives.
  EXPECT_EQ(utf8_lossy("\xE9t\xE9"), "\xEF\xBF\xBDt\xEF\xBF\xBD");  // Latin-1
  // ED refuses A0 as its second byte, then A0 and 80 each stand alone: three faults.
  EXPECT_EQ(utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // encoded surrogate
  EXPECT_EQ(utf8_lossy("\xE2\x82"), "\xEF\xBF\xBD");  // cut short
}

TEST(Utf8, FindsTheFirstFaultAndTellsACutShortSequenceApart) {
  EXPECT_FALSE(find_utf8_fault(""));
  // The U+FFFD at the end is real text and must not be reported.
  EXPECT_FALSE(find_utf8_fault("a\u00e9\u3000\U0001F600\uFFFD"));
  struct Case {
    std::string_view bytes;
    std::size_t offset;
    std::size_t length;
    bool incomplete;
    std::string_view text;
  };
  const Case cases[] = {
      {"ab\xFF" "cd", 2, 1, false, "ungueltige UTF-8-Folge von 1 Byte ab Byte 2"},
      {"a\xC3(", 1, 1, false, "ungueltige UTF-8-Folge von 1 Byte ab Byte 1"},
      {"\xE2\x82(", 0, 2, false, "ungueltige UTF-8-Folge von 2 Byte ab Byte 0"},
      {"\xED\xA0\x80", 0, 1, false, "ungueltige UTF-8-Folge von 1 Byte ab Byte 0"},  // a surrogate
      {"\xC0\x80", 0, 1, false, "ungueltige UTF-8-Folge von 1 Byte ab Byte 0"},      // overlong
      {"ok\xE2\x82", 2, 2, true, "unvollstaendige UTF-8-Folge ab Byte 2"},
      {"\xF0", 0, 1, true, "unvollstaendige UTF-8-Folge ab Byte 0"},
  };
  for (const Case& c : cases) {
    const auto fault = find_utf8_fault(c.bytes);
    // Stops the test here if there is no fault, since the lines below dereference it.
    ASSERT_TRUE(fault) << c.text;
    EXPECT_EQ(fault->offset, c.offset) << c.text;
    EXPECT_EQ(fault->length, c.length) << c.text;
    EXPECT_EQ(fault->incomplete, c.incomplete) << c.text;
    EXPECT_EQ(fault->describe(), c.text);
  }
}

TEST(Utf8, ValidityOfUtf8AndUtf16) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("Gr\xC3\xBC\xC3\x9F \xEF\xBF\xBD"));  // a real U+FFFD is valid text
  EXPECT_FALSE(is_valid_utf8("\xFF"));
  EXPECT_FALSE(is_valid_utf8("ab\xC3"));
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // an encoded surrogate

  EXPECT_TRUE(is_valid_utf16(u"a\U0001F600b"));
  EXPECT_FALSE(is_valid_utf16(std::u16string{u'a', char16_t(0xD800)}));
  EXPECT_FALSE(is_valid_utf16(std::u16string{char16_t(0xDC00), u'a'}));
  EXPECT_FALSE(is_valid_utf16(std::u16string{char16_t(0xD800), u'a'}));
}

TEST(Utf8, AsciiCaseFolding) {
  EXPECT_TRUE(iequals_ascii("System\\Dynamic-PC.umd", "system\\dynamic-pc.UMD"));
  // Ü and ü differ in their second byte, which lies beyond ASCII and is not folded.
  EXPECT_FALSE(iequals_ascii("\xC3\x9C", "\xC3\xBC"));
  EXPECT_EQ(ascii_lower("ABC\xC3\x9C"), "abc\xC3\x9C");
}

}  // namespace
}  // namespace bs
