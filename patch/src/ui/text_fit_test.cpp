#include "ui/text_fit.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace bs::ui {
namespace {

struct ShortenCase {
  std::string text;
  std::size_t n;
  std::string end;     // shorten_end
  std::string middle;  // shorten_middle
};

TEST(TextFit, ShortensAtTheEndAndInTheMiddleByCharacters) {
  const std::string twelve = "abcdefghijkl";
  // Twelve characters of two, three and four bytes each.
  const std::string wide = "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xE2\x82\xAC\xE2\x82\xAC\xF0\x9F\x98\x80\xF0\x9F\x98\x80"
                           "\xC3\xA9\xC3\xA8\xC3\xA0\xC3\xB9";
  const ShortenCase cases[] = {
      {"abcdef", 6, "abcdef", "abcdef"},
      {"abcdef", 5, "ab...", "ab..."},
      {"abcdef", 3, "...", "..."},
      {"abcdef", 2, "..", ".."},
      {"abcdef", 0, "", ""},
      {twelve, 12, twelve, twelve},
      {twelve, 11, "abcdefgh...", "ab...ghijkl"},
      {twelve, 10, "abcdefg...", "ab...hijkl"},
      {twelve, 8, "abcde...", "a...ijkl"},
      {twelve, 7, "abcd...", "abcd..."},
      {wide, 12, wide, wide},
      // Each character counts once, whatever its length in bytes.
      {wide, 10, "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xE2\x82\xAC\xE2\x82\xAC\xF0\x9F\x98\x80...",
       "\xC3\xA4\xC3\xB6...\xF0\x9F\x98\x80\xC3\xA9\xC3\xA8\xC3\xA0\xC3\xB9"},
  };
  for (const ShortenCase& c : cases) {
    EXPECT_EQ(shorten_end(c.text, c.n), c.end) << c.text << " to " << c.n;
    EXPECT_EQ(shorten_middle(c.text, c.n), c.middle) << c.text << " to " << c.n;
  }
}

TEST(TextFit, WrapsWordsIntoLinesOfAtMostMCharacters) {
  struct Case {
    std::string text;
    std::size_t m;
    std::vector<std::string> lines;
  };
  const std::string thirty(30, 'w');
  const Case cases[] = {
      {"", 80, {}},
      {" \t\r\n  ", 80, {}},
      {"a  b\r\nc", 80, {"a b c"}},
      {"  lead and trail  ", 80, {"lead and trail"}},
      {thirty, 10, {thirty}},
      {"aa bb cc", 5, {"aa bb", "cc"}},
      {"aa bb", 4, {"aa", "bb"}},
      {"ab " + thirty + " x", 5, {"ab", thirty, "x"}},
      // Characters, not bytes: "ää öö" is five characters in nine bytes.
      {"\xC3\xA4\xC3\xA4 \xC3\xB6\xC3\xB6 x", 5, {"\xC3\xA4\xC3\xA4 \xC3\xB6\xC3\xB6", "x"}},
      // Unicode white space beyond ASCII separates words too: no-break space, ideographic space.
      {"a\xC2\xA0" "b\xE3\x80\x80" "c", 80, {"a b c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(wrap_text(c.text, c.m), c.lines) << c.text << " at " << c.m;
}

// A path longer than a line is broken rather than cut: after a folder where one ends within the
// line, so that a file name stands whole on a line of its own, else at the room's length.
TEST(TextFit, WrapBreakingBreaksOnlyWordsLongerThanALine) {
  EXPECT_EQ(wrap_text_breaking("the file C:\\Games\\Double\\Common.lin is bad", 10),
            (std::vector<std::string>{"the file", "C:\\Games\\", "Double\\", "Common.lin", "is bad"}));
  // A plugin's folders end the line the path starts on; its name stands whole on the next.
  EXPECT_EQ(wrap_text_breaking("loads, System\\scripts\\SplinterCellChaosTheory.WidescreenFix.asi, and more", 48),
            (std::vector<std::string>{"loads, System\\scripts\\",
                                      "SplinterCellChaosTheory.WidescreenFix.asi, and", "more"}));
  // A name without a folder, or longer than a line itself, is broken at the room's length.
  EXPECT_EQ(wrap_text_breaking("C:\\abcdefghijklmnop", 8),
            (std::vector<std::string>{"C:\\", "abcdefgh", "ijklmnop"}));
  EXPECT_EQ(wrap_text_breaking("abcdefghijkl", 5), (std::vector<std::string>{"abcde", "fghij", "kl"}));
  EXPECT_EQ(wrap_text_breaking("aa bb cc", 5), wrap_text("aa bb cc", 5));
  // Characters, not bytes.
  EXPECT_EQ(wrap_text_breaking("\xC3\xA4\xC3\xA4\xC3\xA4", 2),
            (std::vector<std::string>{"\xC3\xA4\xC3\xA4", "\xC3\xA4"}));
}

TEST(TextFit, ALineGetsItsCharactersRaisedToFourBelowFive) {
  const std::pair<std::int32_t, std::size_t> cases[] = {{-3, 4}, {0, 4}, {1, 4}, {4, 4}, {5, 5}, {80, 80}};
  for (const auto& [m, characters] : cases) EXPECT_EQ(line_characters(m), characters) << m;
}

TEST(TextFit, CutListKeepsFirstRecordingsOnceAndEveryDroppedLine) {
  CutList cuts;
  record_cut_text(cuts, "a long folder name");
  record_cut_text(cuts, "another");
  record_cut_text(cuts, "a long folder name");
  record_dropped_line(cuts, "line 9");
  record_dropped_line(cuts, "line 9");
  EXPECT_EQ(cuts, (CutList{"a long folder name", "another", "(line dropped) line 9", "(line dropped) line 9"}));
}

}  // namespace
}  // namespace bs::ui
