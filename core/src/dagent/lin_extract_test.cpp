#include "dagent/lin_extract.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <random>
#include <variant>

#include "testkit/files.h"
#include "testkit/lin_writer.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::LinFile;
using testkit::LinWriter;

constexpr std::string_view kName = "Ingredients_obj.usx";
constexpr std::string_view kPath = "..\\Common\\Ingredients_obj.usx";

Bytes counting(std::size_t n, std::uint8_t first = 1) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(first + i * 7);
  return bytes;
}

Bytes with_zeros(Bytes bytes, std::size_t from, std::size_t to) {
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to), 0);
  return bytes;
}

TEST(FindInLin, ScansHeadersSizeMarksAndChunks) {
  const Bytes file = counting(40);
  const Bytes other = counting(24, 100);

  struct Case {
    std::string_view label;
    Bytes lin;
    std::variant<Bytes, std::string> want;
  };
  std::vector<Case> cases;

  cases.push_back({"chunks of one file after another file",
                   LinWriter().file(testkit::whole_file("..\\Common\\Other.usx", other, 5))
                       .file(testkit::whole_file(kPath, file, 9))
                       .build(),
                   file});
  // The name stands first in a text and in a path list; neither has an "X"-framed length in
  // front of its nearest "..\", so the scan goes on to the real header.
  cases.push_back({"decoy names in a text and a path list",
                   LinWriter()
                       .text("XXXX loading Ingredients_obj.usx X")
                       .path_list({"..\\Textures\\Ingredients_Tex.utx", std::string(kPath)})
                       .file(testkit::whole_file(kPath, file, 16))
                       .build(),
                   file});
  // The nearest "..\" in front of the name lies inside the path, without frame bytes; the header
  // further back is not looked for.
  cases.push_back({"only the nearest path start counts",
                   LinWriter().file(testkit::whole_file("..\\Common\\..\\Ingredients_obj.usx", file)).build(),
                   std::string("Ingredients_obj.usx is not in the .lin file")});
  {
    LinFile far = testkit::whole_file(kPath, file);
    far.after_path = Bytes(1024 - far.path.size() - 5, '.');  // the mark's last byte one past the window
    LinFile near = testkit::whole_file(kPath, file);
    near.after_path = Bytes(1024 - near.path.size() - 6, '.');
    // A later proper header of the same name is not tried after a header without its mark.
    cases.push_back({"size mark past the window", LinWriter().file(far).file(testkit::whole_file(kPath, file)).build(),
                     std::string("a file header without its size mark")});
    cases.push_back({"size mark at the window's end", LinWriter().file(near).build(), file});
    LinFile unmarked = testkit::whole_file(kPath, file);
    unmarked.size_mark = false;
    unmarked.chunks.clear();  // a chunk head ending at the length would read as the mark
    cases.push_back(
        {"no size mark", LinWriter().file(unmarked).build(), std::string("a file header without its size mark")});
  }
  {
    LinFile holes = testkit::lin_file(kPath, 40, {testkit::chunk_of(file, 0, 8), testkit::chunk_of(file, 8, 12),
                                           testkit::chunk_of(file, 30, 40)});
    cases.push_back({"holes stay zero", LinWriter().file(holes).build(), with_zeros(file, 12, 30)});
    LinFile empty_chunk = testkit::lin_file(kPath, 40, {testkit::chunk_of(file, 0, 8), {8, 8, {}}, testkit::chunk_of(file, 8, 40)});
    cases.push_back({"a chunk with start = end ends the copying", LinWriter().file(empty_chunk).build(),
                     with_zeros(file, 8, 40)});
    LinFile past_end = testkit::lin_file(kPath, 40, {testkit::chunk_of(file, 0, 8), {30, 41, Bytes(11, 9)}});
    cases.push_back({"a chunk reaching past the length ends the copying", LinWriter().file(past_end).build(),
                     with_zeros(file, 8, 40)});
    LinFile backwards = testkit::lin_file(kPath, 40, {testkit::chunk_of(file, 0, 8), {20, 10, Bytes(10, 9)}});
    cases.push_back({"a backwards chunk ends the copying", LinWriter().file(backwards).build(), with_zeros(file, 8, 40)});
  }
  {
    Bytes lin = LinWriter().file(testkit::whole_file(kPath, file, 10)).build();
    Bytes unframed = lin;
    unframed[lin.size() - 10 - 10 + 4] = 'Y';  // the last chunk's first frame byte
    cases.push_back({"a head without its frame byte ends the copying", unframed, with_zeros(file, 30, 40)});
    Bytes cut(lin.begin(), lin.end() - 4);
    cases.push_back({"a chunk cut off by the end delivers what is there", cut, with_zeros(file, 36, 40)});
    Bytes head_cut(lin.begin(), lin.end() - 11);
    cases.push_back({"a cut-off head ends the copying", head_cut, with_zeros(file, 30, 40)});
  }
  cases.push_back({"an empty file", LinWriter().file(testkit::lin_file(kPath, 0)).build(), Bytes{}});
  cases.push_back({"the name nowhere", LinWriter().file(testkit::whole_file("..\\a.usx", file)).build(),
                   std::string("Ingredients_obj.usx is not in the .lin file")});
  cases.push_back({"a path start with no room for a header in front", testkit::bytes_of("ab..\\Ingredients_obj.usx"),
                   std::string("Ingredients_obj.usx is not in the .lin file")});
  cases.push_back({"empty bytes", Bytes{}, std::string("Ingredients_obj.usx is not in the .lin file")});
  // A length beyond the .lin's own size comes only from a damaged file; it is refused before the
  // buffer is made.
  {
    Bytes lin = LinWriter().file(testkit::lin_file(kPath, 0xFFFF'FFF0u, {testkit::chunk_of(file, 0, 8)})).build();
    const std::string want = fmt::format(
        "Ingredients_obj.usx: its length 4294967280 is larger than the whole .lin file ({} bytes)", lin.size());
    cases.push_back({"a length larger than the lin", lin, want});
    Bytes fits = LinWriter().file(testkit::lin_file(kPath, 0)).build();
    const auto length = static_cast<std::uint32_t>(fits.size());
    cases.push_back({"a length of the lin's own size", LinWriter().file(testkit::lin_file(kPath, length)).build(),
                     Bytes(length, 0)});
  }

  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto got = find_in_lin(c.lin, kName);
    if (const auto* want = std::get_if<Bytes>(&c.want)) {
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(*got, *want);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), std::get<std::string>(c.want));
    }
  }
}

// The name search tests sixteen positions at a time by the name's first and last byte; noise
// made of the name's own letters (without the frame byte, so no header can form in it), so that
// most positions are candidates, and names with repeated letters must never hide the real file.
TEST(FindInLin, FindsNamesInNoiseOfTheirOwnLetters) {
  std::mt19937 random(7);
  for (const std::string name : {"ab", "aab", "abab.usx", "..\\a", "Ingredients_obj.usx", "usxusxusx"}) {
    for (int round = 0; round < 20; ++round) {
      Bytes noise(random() % 3000);
      const std::string letters = name + "..\\";
      for (auto& b : noise) b = static_cast<std::uint8_t>(letters[random() % letters.size()]);
      const Bytes file = counting(1 + random() % 50);
      const Bytes lin = LinWriter().raw(noise).file(testkit::whole_file("..\\" + name, file, 7)).raw(noise).build();
      const auto got = find_in_lin(lin, name);
      ASSERT_TRUE(got) << name << " round " << round << ": " << got.error();
      EXPECT_EQ(*got, file) << name << " round " << round;
    }
  }
}

}  // namespace
}  // namespace bs
