/*
 * Exercises the settings-file engine from bytes to lines, through queries and edits, and back to
 * bytes. Decoding, reading and editing are driven by tables whose row names appear in failures,
 * while the file tests work in a temporary folder of their own. Together they pin down which
 * encodings are accepted, which lines count as headers or keys, where an edit lands, and that an
 * unreadable file is told apart from a missing one.
 */
#include "ini/ini.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/platform.h"
#include "testkit/files.h"
#include "testkit/temp_dir.h"
#include "text/utf8.h"

namespace bs {
namespace {

using testkit::Bytes;

// Writes each unit low byte first and checks nothing, so the tests can also build text with
// unpaired surrogates.
Bytes utf16le_with_bom(std::u16string_view text) {
  Bytes out = {0xFF, 0xFE};
  for (const char16_t u : text) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return out;
}

struct DecodeCase {
  const char* name;
  Bytes bytes;
  IniLines lines;
};

TEST(IniRead, DecodesTheThreeEncodingsAndSplitsLines) {
  const std::vector<DecodeCase> cases = {
      {"utf16 with bom", utf16le_with_bom(u"[a]\r\nk=1\r\n"), {"[a]", "k=1"}},
      {"utf16 non-ascii and odd last byte", [] {
         // The text covers one unit each for U+00E9 and U+20AC and a surrogate pair for U+1F600.
         // The byte added next is half a unit and must vanish from the result.
         Bytes b = utf16le_with_bom(u"x=\u00e9\u20ac\U0001F600");
         b.push_back(0x41);
         return b;
       }(),
       {"x=\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"}},
      {"utf16 unpaired surrogates", utf16le_with_bom(u"\xD800" u"a\xDC00"), {"\xEF\xBF\xBD" "a\xEF\xBF\xBD"}},
      {"utf16 high surrogate at the end", utf16le_with_bom(u"a\xD800"), {"a\xEF\xBF\xBD"}},
      {"utf16 with a further mark", utf16le_with_bom(u"\xFEFFk=v"), {"k=v"}},
      {"utf8 with bom", testkit::bytes_of("\xEF\xBB\xBFk=\xC3\xA9\n"), {"k=\xC3\xA9"}},
      {"utf8 with two marks", testkit::bytes_of("\xEF\xBB\xBF\xEF\xBB\xBFk"), {"k"}},
      {"latin1 single byte", {0xE9}, {"\xC3\xA9"}},
      {"latin1 keeps a bom-like start", testkit::bytes_of("\xEF\xBB\xBFk=\xE9"), {"\xC3\xAF\xC2\xBB\xC2\xBFk=\xC3\xA9"}},
      {"crlf and blank line", testkit::bytes_of("a\r\n\r\nb\n"), {"a", "", "b"}},
      {"trailing crs go, inner cr stays", testkit::bytes_of("a\r\r\nb\rc\n"), {"a", "b\rc"}},
      {"last line without lf", testkit::bytes_of("a\nb"), {"a", "b"}},
      {"empty file", {}, {}},
      {"only lf", testkit::bytes_of("\n"), {""}},
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(decode_ini_bytes(c.bytes), c.lines) << c.name;
}

// `read_ini_lines` folds every failure into an empty list. The size query stays silent as well,
// because neither a missing path nor a folder is a regular file.
TEST(IniRead, UnreadableFilesGiveNoLines) {
  testkit::TempDir dir("ini");
  EXPECT_TRUE(read_ini_lines(dir.path() / "missing.ini").empty());
  std::filesystem::create_directory(dir.path() / "folder.ini");
  EXPECT_TRUE(read_ini_lines(dir.path() / "folder.ini").empty());
  EXPECT_FALSE(oversized_ini_file(dir.path() / "missing.ini"));
  EXPECT_FALSE(oversized_ini_file(dir.path() / "folder.ini"));
}

// A settings file far larger than any real one is neither read nor decoded: it counts as
// unreadable, and its size is there for a message. One at the bound is read as usual.
TEST(IniRead, FilesBeyondTheBoundAreNotRead) {
  testkit::TempDir dir("ini");
  const auto write = [&](const char* name, std::uint64_t size) {
    std::string text = "[launcher]\r\ngame=C:\\Games\r\n";
    // The padding forms a third line made only of semicolons, a comment, so the entry above it
    // stays readable at whatever size is asked for.
    text.resize(size, ';');
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its path is returned.
    std::ofstream(dir.path() / name, std::ios::binary) << text;
    return dir.path() / name;
  };
  // The limit itself is allowed: 1048576 bytes are read, and one more is refused below.
  const auto at_bound = write("at-bound.ini", kMaxIniFileBytes);
  EXPECT_EQ(ini_get(read_ini_lines(at_bound), "launcher", "game"), "C:\\Games");
  EXPECT_FALSE(oversized_ini_file(at_bound));

  const auto beyond = write("beyond.ini", kMaxIniFileBytes + 1);
  EXPECT_TRUE(read_ini_lines(beyond).empty());
  EXPECT_EQ(oversized_ini_file(beyond), kMaxIniFileBytes + 1);
}

// What decides an install never takes a file it cannot read for an empty one: only a path where
// nothing stands gives no lines; a folder or a file past the bound is an error with a message
// that names the file and what to do.
TEST(IniRead, AFileThatIsThereButCannotBeReadWholeIsAnError) {
  testkit::TempDir dir("ini");
  std::filesystem::create_directory(dir.path() / "folder.ini");
  std::ofstream(dir.path() / "beyond.ini", std::ios::binary) << std::string(kMaxIniFileBytes + 1, ';');
  std::ofstream(dir.path() / "plain.ini", std::ios::binary) << "[a]\nk=v\n";
  struct Case {
    const char* name;
    std::optional<IniLines> lines;  // none: an error of this kind
    IniReadError::Kind kind = IniReadError::Kind::unreadable;
    // The message after the path, which differs from run to run because the folder is temporary.
    const char* message_end = "";
  };
  const std::vector<Case> cases = {
      {"missing.ini", IniLines{}},
      {"plain.ini", IniLines{"[a]", "k=v"}},
      {"folder.ini", std::nullopt, IniReadError::Kind::not_a_file,
       " is not a plain file (a folder, a device or a pipe stands there), so the settings in it cannot be read. "
       "Nothing was changed; delete or replace it, then try again."},
      {"beyond.ini", std::nullopt, IniReadError::Kind::too_large,
       " holds more than 1048576 bytes, more than any settings file of this program, so it was not read. Nothing "
       "was changed; delete or replace that file, then try again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = dir.path() / c.name;
    const auto read = read_ini_file(path);
    if (c.lines) {
      // Holds only when the read succeeded and its lines match, so an error fails here too.
      EXPECT_EQ(read, *c.lines);
      continue;
    }
    // Has to be an assertion that ends the test, because asking for `error()` on a successful
    // result is not allowed.
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind, c.kind);
    EXPECT_EQ(ini_read_error_message(path, read.error()), path_to_utf8(path) + c.message_end);
    // The missing file stands first to show that the scan passes over it and reports the second
    // one.
    const std::vector<std::filesystem::path> files = {dir.path() / "missing.ini", path};
    EXPECT_EQ(unreadable_ini_file(files), ini_read_error_message(path, read.error()));
  }
  const std::vector<std::filesystem::path> readable = {dir.path() / "missing.ini", dir.path() / "plain.ini"};
  EXPECT_EQ(unreadable_ini_file(readable), std::nullopt);
}

// The document mixes near misses with real entries. "[broken" has no closing bracket and is no
// header, so the lines after it still belong to Display, and the section goes on in a second block
// below "[Other]".
TEST(IniQuery, KeyLinesAndSections) {
  const IniLines lines = {
      "top=never found",
      "[ Display ]",
      "  Width  =  800 = wide  ",
      "; Height=1",
      "# Height=2",
      "[broken",
      "no equals here",
      "=empty key",
      "Empty=",
      "Note=800 ; kept",
      "[Other]",
      "Width=1",
      "[display]",
      "width=2",
      "Extra=3",
      "[]",
      "k=in unnamed",
  };
  // Matches the padded header "[ Display ]" and the key in another letter case, takes the first of
  // two widths and splits at the first "=" only.
  EXPECT_EQ(ini_get(lines, "DISPLAY", "WIDTH"), "800 = wide");
  // This key stands only in the second block, so the search must go on past "[Other]".
  EXPECT_EQ(ini_get(lines, "display", "extra"), "3");
  EXPECT_EQ(ini_get(lines, "display", "height"), std::nullopt);
  // A line that starts with "=" has an empty key, which can be asked for like any other.
  EXPECT_EQ(ini_get(lines, "display", ""), "empty key");
  EXPECT_EQ(ini_get(lines, "display", "empty"), "");
  EXPECT_EQ(ini_get(lines, "display", "note"), "800 ; kept");
  // An empty section name means the header "[]", not the lines above the first header.
  EXPECT_EQ(ini_get(lines, "", "top"), std::nullopt);
  EXPECT_EQ(ini_get(lines, "", "k"), "in unnamed");
  EXPECT_EQ(ini_get(lines, "missing", "width"), std::nullopt);

  // Both spellings of the width are listed, since entries are not merged, while the one under
  // "[Other]" is left out.
  const std::vector<IniEntry> entries = ini_section_entries(lines, "Display");
  const std::vector<IniEntry> expected = {
      {"Width", "800 = wide"}, {"", "empty key"}, {"Empty", ""}, {"Note", "800 ; kept"}, {"width", "2"}, {"Extra", "3"}};
  EXPECT_EQ(entries, expected);
}

TEST(IniQuery, TrimsUnicodeWhiteSpaceAndComparesOnlyAsciiCase) {
  // The bytes around the key and value are a no-break space, an ideographic space, a tab, an em
  // space and a next-line control, so trimming must decode whole code points at both ends.
  EXPECT_EQ(parse_ini_key_value("\xC2\xA0\xE3\x80\x80key\t=\xE2\x80\x83value\xC2\x85"), (IniEntry{"key", "value"}));
  EXPECT_EQ(parse_ini_key_value("  ;k=v"), std::nullopt);
  EXPECT_TRUE(ascii_eq_ignore_case("Display", "dISPLAY"));
  // The small and the capital e with acute differ in their second byte and stay different, because
  // only A to Z are folded.
  EXPECT_FALSE(ascii_eq_ignore_case("\xC3\xA9", "\xC3\x89"));
  EXPECT_FALSE(ascii_eq_ignore_case("ab", "abc"));
}

// One edit: the document before, the section and key to set, and the document after. The value is
// "v" in every row.
struct SetCase {
  const char* name;
  IniLines before;
  const char* section;
  const char* key;
  IniLines after;
};

TEST(IniSet, PlacesReplacesAndAppendsLines) {
  const std::vector<SetCase> cases = {
      {"after the comment that ends the block, before blank lines",
       {"[a]", "x=1", "; note", "", "", "[b]"}, "A", "New",
       {"[a]", "x=1", "; note", "New=v", "", "", "[b]"}},
      {"right after a header with no lines", {"[a]", "", "[b]"}, "a", "k", {"[a]", "k=v", "", "[b]"}},
      {"replaces the whole line in the caller's spelling",
       {"[a]", "  WIDTH = 800 ; remark", "y=2"}, "a", "Width",
       {"[a]", "Width=v", "y=2"}},
      {"missing section appended at the end", {"; c", "[a]", "x=1", ""}, "New", "k",
       {"; c", "[a]", "x=1", "", "[New]", "k=v"}},
      {"only the first block is edited", {"[a]", "x=1", "[b]", "[a]", "k=old"}, "a", "k",
       {"[a]", "x=1", "k=v", "[b]", "[a]", "k=old"}},
      {"empty document", {}, "s", "k", {"[s]", "k=v"}},
  };
  for (const SetCase& c : cases) {
    // Edits a copy, since the rows of the table are constant.
    IniLines lines = c.before;
    ini_set(lines, c.section, c.key, "v");
    EXPECT_EQ(lines, c.after) << c.name;
  }
  // The edited value is the one read back, even with a later duplicate.
  IniLines lines = {"[a]", "[a]", "k=old"};
  // The key goes into the empty first block, giving "[a]", "k=new", "[a]", "k=old", and the query
  // stops at the first of the two.
  ini_set(lines, "a", "k", "new");
  EXPECT_EQ(ini_get(lines, "a", "k"), "new");
}

TEST(IniWrite, JoinsWithCrLf) {
  EXPECT_EQ(ini_text({"a", "b"}), "a\r\nb\r\n");
  EXPECT_EQ(ini_text({}), "");
  // One empty line joins to an empty text, which gets no line end; two empty lines already contain
  // one and get another.
  EXPECT_EQ(ini_text({""}), "");
  EXPECT_EQ(ini_text({"", ""}), "\r\n\r\n");
}

// Every encoding the reader accepts comes back as UTF-8 with CR LF, comments and unknown lines
// unchanged, only the edited line different.
TEST(IniWrite, RoundTripsInEveryEncodingKeepingComments) {
  testkit::TempDir dir("ini");
  const IniLines original = {"; Brisca Spindle settings", "[Display]", "# keep me", "Width=800", "",
                             "strange line", "[Audio]", "Volume=5"};
  const IniLines edited = {"; Brisca Spindle settings", "[Display]", "# keep me", "Width=1024", "",
                           "strange line", "[Audio]", "Volume=5"};
  std::u16string utf16;
  for (const std::string& line : original) {
    // Widens byte by byte, which is right only because the original lines are plain ASCII.
    utf16 += std::u16string(line.begin(), line.end());
    utf16 += u"\r\n";
  }
  Bytes latin1 = testkit::bytes_of(ini_text(original));
  // E9 announces two continuation bytes, but a semicolon follows, so the UTF-8 test fails for the
  // whole file.
  latin1.insert(latin1.begin(), 0xE9);  // makes the file invalid UTF-8: read as Latin-1
  struct File {
    const char* name;
    Bytes bytes;
    IniLines expected;
  };
  const std::vector<File> files = {
      {"utf16.ini", utf16le_with_bom(utf16), edited},
      {"utf8.ini", testkit::bytes_of("\xEF\xBB\xBF" + ini_text(original)), edited},
      {"latin1.ini", latin1, [&] {
         IniLines e = edited;
         // The added byte comes back as two bytes in front of the first line. That line no longer
         // starts with ";", but it has no "=" and stands above every header, so it is kept as it
         // is.
         e[0] = "\xC3\xA9" + e[0];
         return e;
       }()},
  };
  for (const File& f : files) {
    const auto path = dir.path() / "sub" / f.name;
    testkit::write_file(path, f.bytes);
    IniLines lines = read_ini_lines(path);
    // The lower-case name finds "[Display]", and the header line keeps its own spelling.
    ini_set(lines, "display", "Width", "1024");
    ASSERT_TRUE(write_ini_lines(path, lines).has_value()) << f.name;
    // The exact text shows that the old encoding and its mark are gone; the next check shows that
    // the reader takes the new file back unchanged.
    EXPECT_EQ(testkit::read_text(path), ini_text(f.expected)) << f.name;
    EXPECT_EQ(read_ini_lines(path), f.expected) << f.name;
  }
  // No temporary file is left beside the targets.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "sub" / "utf8.bs-tmp"));
}

TEST(IniWrite, CreatesMissingFoldersAndReportsFailures) {
  testkit::TempDir dir("ini");
  const auto path = dir.path() / "a" / "b" / "launcher.ini";
  // Neither "a" nor "b" exists yet, so the write has to create both levels.
  ASSERT_TRUE(write_ini_lines(path, {"[launcher]", "game=C:\\Games"}).has_value());
  EXPECT_EQ(testkit::read_text(path), "[launcher]\r\ngame=C:\\Games\r\n");

  // A folder in the way of the target: the write fails and the folder stays.
  std::filesystem::create_directory(dir.path() / "taken.ini");
  EXPECT_FALSE(write_ini_lines(dir.path() / "taken.ini", {"x=1"}).has_value());
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "taken.ini"));
  // A failed write must also clean up after itself and leave no temporary file beside the target.
  EXPECT_TRUE(platform::leftover_temp_files(dir.path() / "taken.ini").empty());

  // The new text goes to a temporary file of its own first: a file of the user's under the name
  // "kept.bs-tmp" is neither written into nor removed.
  testkit::write_text(dir.path() / "kept.ini", "[a]\r\nk=1\r\n");
  // This is the name that results from swapping the target's extension for "bs-tmp", so a writer
  // that used a fixed temporary name would overwrite it.
  testkit::write_text(dir.path() / "kept.bs-tmp", "the user's");
  ASSERT_TRUE(write_ini_lines(dir.path() / "kept.ini", {"[a]", "k=2"}).has_value());
  EXPECT_EQ(testkit::read_text(dir.path() / "kept.ini"), "[a]\r\nk=2\r\n");
  EXPECT_EQ(testkit::read_text(dir.path() / "kept.bs-tmp"), "the user's");
  EXPECT_TRUE(platform::leftover_temp_files(dir.path() / "kept.ini").empty());
}

}  // namespace
}  // namespace bs
