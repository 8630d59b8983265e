/*
 * Checks json_pretty by comparing whole output strings, so each blank, comma and line break
 * counts. The cases cover short values, filled and opened containers at a narrow width, folding,
 * and input that must give nothing.
 */
#include "testkit/json_pretty.h"

#include <gtest/gtest.h>

#include <string>

namespace bs::testkit {
namespace {

TEST(JsonPretty, MembersOnLinesOfTheirOwnShortValuesOnOneLine) {
  EXPECT_EQ(json_pretty(R"({"ok":true,"installiert":"2.01","notes":[]})"),
            "{\n  \"ok\": true,\n  \"installiert\": \"2.01\",\n  \"notes\": []\n}\n");
  EXPECT_EQ(json_pretty(R"( {"dlls":{"d3d9.dll":true,"dsound.dll":false},"n":-1.5e+3,"x":null} )"),
            "{\n  \"dlls\": {\"d3d9.dll\": true, \"dsound.dll\": false},\n  \"n\": -1.5e+3,\n  \"x\": null\n}\n");
  // Texts stay as written, escapes and all.
  EXPECT_EQ(json_pretty(R"({"a":"System\\d3d9.dll: \"ok\" \u00e9"})"),
            "{\n  \"a\": \"System\\\\d3d9.dll: \\\"ok\\\" \\u00e9\"\n}\n");
  EXPECT_EQ(json_pretty("[]"), "[]\n");
}

TEST(JsonPretty, LongArraysOfWordsFillTheirLinesNotesTakeOneEachLongObjectsOpenUp) {
  const JsonPrettyOptions narrow{.width = 30};
  // The one-line array has 46 characters and would start at column 9, past the width of 30, so it
  // opens and its words fill lines instead.
  EXPECT_EQ(json_pretty(R"({"ids":["alpha","beta","gamma","delta","epsilon"]})", narrow),
            "{\n  \"ids\": [\n    \"alpha\", \"beta\", \"gamma\",\n    \"delta\", \"epsilon\"\n  ]\n}\n");
  EXPECT_EQ(json_pretty(R"({"notes":["a note","b","and another note"]})", narrow),
            "{\n  \"notes\": [\n    \"a note\",\n    \"b\",\n    \"and another note\"\n  ]\n}\n");
  EXPECT_EQ(json_pretty(R"({"ids":["a-name-longer-than-the-line-is-wide","b",1,true]})", narrow),
            "{\n  \"ids\": [\n    \"a-name-longer-than-the-line-is-wide\",\n    \"b\", 1, true\n  ]\n}\n");
  // The first object needs 36 characters and opens; the second needs 11 and stays on one line.
  EXPECT_EQ(json_pretty(R"({"f":[{"id":"a","name":"The first one"},{"id":"b"}]})", narrow),
            "{\n  \"f\": [\n    {\n      \"id\": \"a\",\n      \"name\": \"The first one\"\n    },\n"
            "    {\"id\": \"b\"}\n  ]\n}\n");
}

TEST(JsonPretty, FoldsLongArraysOfObjectsWhenAsked) {
  const JsonPrettyOptions fold{.fold = 2};
  // "t" has more than two items as well, but they are plain values, so it is not folded.
  EXPECT_EQ(json_pretty(R"({"f":[{"a":1},{"a":2},{"a":3},{"a":4}],"t":["x","y","z"]})", fold),
            "{\n  \"f\": [\n    {\"a\": 1},\n    {\"a\": 2},\n    ... (2 more)\n  ],\n  \"t\": [\"x\", \"y\", \"z\"]\n}\n");
}

TEST(JsonPretty, RefusesWhatIsNotOneJsonValue) {
  // Each text breaks one rule, such as a trailing comma, a raw tab inside a literal, an unknown
  // escape or a second value behind the first.
  for (const char* bad : {"", "{", "{\"a\":1,}", "[1 2]", "{\"a\" 1}", "{a:1}", "\"open", "tru", "01x", "-", "1.",
                          "{\"a\":1}{}", "\"tab\tinside\"", "\"\\x\"", "\"\\u12g4\"", "[1,]"}) {
    EXPECT_EQ(json_pretty(bad), std::nullopt) << bad;
  }
  // The brackets match, so only the depth limit can refuse this input.
  EXPECT_EQ(json_pretty(std::string(300, '[') + std::string(300, ']')), std::nullopt) << "too deep";
}

}  // namespace
}  // namespace bs::testkit
