/*
 * Checks the JSON writer and reader against fixed literals and against each other. The escaping
 * tests pin the exact output, and a round trip sends the ASCII characters except NUL, plus longer
 * UTF-8 sequences, through both directions. The member lookups show that keys are matched without
 * blanks and that a list keeps what came before a bad element.
 */
#include "json/json.h"

#include <gtest/gtest.h>

namespace bs {
namespace {

TEST(JsonEscape, EscapesQuotesBackslashesAndControlCharacters) {
  EXPECT_EQ(json_escape("\"\\\t\n\r\x07"), R"("\"\\\t\n\r\u0007")");
  EXPECT_EQ(json_escape("\x01\x1b\x0c"), R"("\u0001\u001b\u000c")");
  EXPECT_EQ(json_escape(""), "\"\"");
  // The two bytes of the UTF-8 letter and 0x7F come out as they went in, since the numeric escape
  // is for bytes under 0x20.
  EXPECT_EQ(json_escape("C:/Games/\xC3\xBC\x7F"), "\"C:/Games/\xC3\xBC\x7F\"");
  EXPECT_EQ(json_escape("C:\\Games"), R"("C:\\Games")");
}

TEST(JsonEscape, RoundTripsThroughTheStringReader) {
  std::string all;
  for (int c = 1; c < 0x80; ++c) all.push_back(static_cast<char>(c));
  all += "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // é € 😀
  const std::string input = json_escape(all) + "tail";  // the reply's rest points into it
  const auto parsed = parse_json_string(input);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->text, all);
  EXPECT_EQ(parsed->rest, "tail");
}

TEST(ParseJsonString, Escapes) {
  struct Case {
    std::string literal;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {R"("\u00e9")", "\xC3\xA9"},
      {R"("\u00E9")", "\xC3\xA9"},
      {R"("\u+0e9")", "\xC3\xA9"},
      {R"("\u00g1")", std::nullopt},
      {R"("\u00")", std::nullopt},       // cut short by the closing quote
      {R"("\ud800x")", std::nullopt},    // a surrogate is no scalar value
      {R"("\u+")", std::nullopt},
      {R"("\b\f\/")", "bf/"},
      {R"("a\"b")", "a\"b"},
      {"\"\x01raw\tcontrol\"", "\x01raw\tcontrol"},
      {R"("unterminated)", std::nullopt},
      {R"("ends in backslash\)", std::nullopt},
      {"", std::nullopt},
      {"x\"\"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_json_string(c.literal);
    if (c.expected) {
      ASSERT_TRUE(parsed) << c.literal;
      EXPECT_EQ(parsed->text, *c.expected) << c.literal;
    } else {
      EXPECT_FALSE(parsed) << c.literal;
    }
  }
}

TEST(JsonStringValue, FindsTheFirstMemberWithoutBlanks) {
  const std::string reply = R"({"ok":false,"code":1,"error":"C:\\Games \"x\" failed"})";
  EXPECT_EQ(json_string_value(reply, "error"), "C:\\Games \"x\" failed");
  // The search wants the value's quote directly after the colon, so the blank here hides the
  // member.
  EXPECT_EQ(json_string_value(R"({"error": "x"})", "error"), std::nullopt);
  EXPECT_EQ(json_string_value(R"({"ok":true})", "error"), std::nullopt);
  EXPECT_EQ(json_string_value(R"({"error":"\u00zz"})", "error"), std::nullopt);
}

TEST(JsonStringArray, ReadsUntilTheFirstIrregularity) {
  using V = std::vector<std::string>;
  EXPECT_EQ(json_string_array(R"({"notes":["a","b"]})", "notes"), (V{"a", "b"}));
  EXPECT_EQ(json_string_array(R"({"notes":[]})", "notes"), V{});
  EXPECT_EQ(json_string_array(R"({"ok":true})", "notes"), V{});
  // After a comma the next literal must start at once; a blank stands there, so reading ends with
  // "a" alone.
  EXPECT_EQ(json_string_array(R"({"notes":["a", "b"]})", "notes"), V{"a"});
  EXPECT_EQ(json_string_array(R"({"notes":["a","\u00zz","c"]})", "notes"), V{"a"});
  EXPECT_EQ(json_string_array(R"({"notes":["a")", "notes"), V{"a"});
  EXPECT_EQ(json_string_list({"a\"", "b"}), R"(["a\"","b"])");
  EXPECT_EQ(json_string_list({}), "[]");
}

}  // namespace
}  // namespace bs
