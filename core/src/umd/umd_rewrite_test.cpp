#include "umd/umd_rewrite.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "fileio/output_file.h"
#include "fileio/spliced_output.h"
#include "reader/byte_writer.h"
#include "testkit/files.h"
#include "testkit/temp_dir.h"
#include "testkit/umd_builder.h"
#include "text/utf8.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::TempDir;
using testkit::UmdBuilder;

Bytes pattern(std::size_t size, std::uint8_t seed) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
  return b;
}

std::uint32_t u32_at(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

UmdArchive read_ok(const std::filesystem::path& path) {
  auto archive = read_umd_directory(path);
  EXPECT_TRUE(archive.has_value()) << (archive ? "" : display_archive_error(archive.error()));
  return archive.value_or(UmdArchive{});
}

Bytes entry_ok(const UmdArchive& archive, const UmdEntry& entry) {
  auto bytes = read_umd_entry(archive, entry);
  EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : display_archive_error(bytes.error()));
  return bytes.value_or(Bytes{});
}

std::string error_text(const std::expected<void, ArchiveError>& result) {
  return result ? std::string("(no error)") : display_archive_error(result.error());
}

// A container like the game's: nested paths, data in another order than the directory, sizes
// that are and are not multiples of 16, an empty entry.
struct Fixture {
  TempDir dir{"umd-rewrite"};
  std::filesystem::path source = dir.path() / "dynamic-pc.umd";
  std::vector<std::pair<std::string, Bytes>> contents = {
      {"Data\\StaticMeshes\\Ingredients_Obj.usx", pattern(1000, 1)},
      {"Data\\Textures\\Ingredients_Tex.utx", pattern(37, 2)},
      {"Data\\Animations\\ESam.ukx", pattern(16, 3)},
      {"Data\\Magma\\DataPC\\hud_PC.mgb", {}},
      {"Data\\Magma\\DataPC\\Textures\\HUD\\hud_1.dds", pattern(100, 4)},
      {"System\\Readme.txt", pattern(5, 5)},
  };
  Bytes original;

  Fixture() {
    UmdBuilder b;
    std::uint32_t flags = 1;
    for (const auto& [name, data] : contents) b.add_entry(name, data, flags++);
    b.set_footer_words(0xAABBCCDD, 0x01020304);
    original = b.build();
    testkit::write_file(source, original);
  }
};

TEST(UmdRewrite, ReadsBackEveryEntryReplacedAndKept) {
  Fixture f;
  const UmdArchive archive = read_ok(f.source);
  const Bytes new_mesh = pattern(2345, 9);
  const Bytes new_empty = pattern(3, 8);
  const std::vector<UmdReplacement> replacements = {
      {"data\\staticmeshes\\INGREDIENTS_OBJ.USX", new_mesh},  // another letter case
      {"Data\\Magma\\DataPC\\hud_PC.mgb", new_empty},
  };
  const auto output = f.dir.path() / "dynamic-pc.umd.neu";
  ASSERT_EQ(error_text(write_umd_container(archive, replacements, output)), "(no error)");
  EXPECT_EQ(testkit::read_file(f.source), f.original);  // the source is only read

  const UmdArchive rebuilt = read_ok(output);
  ASSERT_EQ(rebuilt.entries.size(), archive.entries.size());
  EXPECT_EQ(rebuilt.footer_word4, 0xAABBCCDDu);
  EXPECT_EQ(rebuilt.footer_word5, 0x01020304u);
  const Bytes written = testkit::read_file(output);
  EXPECT_EQ(u32_at(written, written.size() - 12), written.size());  // total size word
  for (std::size_t i = 0; i < f.contents.size(); ++i) {
    SCOPED_TRACE(f.contents[i].first);
    const UmdEntry& e = rebuilt.entries[i];
    EXPECT_EQ(e.name, f.contents[i].first);  // directory keeps its own order
    EXPECT_EQ(e.flags, archive.entries[i].flags);
    EXPECT_EQ(e.offset % 16, 0u);
    const Bytes expected = i == 0 ? new_mesh : i == 3 ? new_empty : f.contents[i].second;
    EXPECT_EQ(e.size, expected.size());
    EXPECT_EQ(entry_ok(rebuilt, e), expected);
  }
  // Data lies in the order of the old offsets, each at the next multiple of 16 after the last.
  std::vector<std::size_t> order(archive.entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return archive.entries[a].offset < archive.entries[b].offset; });
  std::uint64_t end = 0;
  for (const std::size_t i : order) {
    const UmdEntry& e = rebuilt.entries[i];
    EXPECT_EQ(e.offset, (end + 15) / 16 * 16) << i;
    for (std::uint64_t gap = end; gap < e.offset; ++gap) EXPECT_EQ(written[gap], 0) << gap;
    end = e.offset + e.size;
  }
  EXPECT_EQ(rebuilt.dir_offset, end);  // directory right after the data, no padding
}

TEST(UmdRewrite, NothingReplacedGivesTheSameEntries) {
  Fixture f;
  const UmdArchive archive = read_ok(f.source);
  const auto output = f.dir.path() / "copy.umd";
  ASSERT_EQ(error_text(write_umd_container(archive, {}, output)), "(no error)");
  const UmdArchive rebuilt = read_ok(output);
  for (std::size_t i = 0; i < archive.entries.size(); ++i) {
    EXPECT_EQ(rebuilt.entries[i].raw_name, archive.entries[i].raw_name);
    EXPECT_EQ(entry_ok(rebuilt, rebuilt.entries[i]), entry_ok(archive, archive.entries[i]));
  }
}

// The container that the rewrite must give, built in memory from the rules alone: data in the
// order of the old offsets, each entry at the next multiple of 16 with zeros between, then the
// directory in its own order and the footer.
Bytes expected_rewrite(const UmdArchive& archive, const Bytes& source,
                       const std::vector<std::optional<Bytes>>& replaced) {
  std::vector<std::size_t> order(archive.entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return archive.entries[a].offset < archive.entries[b].offset; });
  Bytes out;
  out.reserve(source.size() * 2);
  std::vector<testkit::UmdDirectoryEntry> directory(archive.entries.size());
  for (const std::size_t i : order) {
    const UmdEntry& e = archive.entries[i];
    out.resize((out.size() + 15) / 16 * 16, 0);
    const auto offset = static_cast<std::uint32_t>(out.size());
    if (replaced[i]) {
      out.insert(out.end(), replaced[i]->begin(), replaced[i]->end());
    } else {
      out.insert(out.end(), source.begin() + e.offset, source.begin() + e.offset + e.size);
    }
    directory[i] = {e.raw_name, offset, static_cast<std::uint32_t>(out.size() - offset), e.flags};
  }
  const auto dir_offset = static_cast<std::uint32_t>(out.size());
  append_bytes(out, testkit::umd_directory_bytes(directory));
  append_bytes(out, testkit::umd_footer(dir_offset, static_cast<std::uint32_t>(out.size() + 20), archive.footer_word4,
                                        archive.footer_word5));
  return out;
}

// Hands everything on to the platform's spliced writer, counting the source bytes that the
// system moved. With `refuse_after` set, every call after that many fails as if the system could
// not splice between the files: the rewrite must then write the whole container again through its
// copy buffer.
class CountingSplice final : public SplicedOutput {
 public:
  CountingSplice(std::unique_ptr<SplicedOutput> inner, std::uint64_t& moved, std::optional<std::size_t> refuse_after)
      : inner_(std::move(inner)), moved_(moved), refuse_after_(refuse_after) {}

  std::expected<std::uint64_t, std::error_code> append_source(std::uint64_t from, std::uint64_t size) override {
    if (refused()) return std::unexpected(unsupported());
    auto got = inner_->append_source(from, size);
    if (got) moved_ += *got;
    return got;
  }
  std::expected<void, std::error_code> append_zeros(std::uint64_t count) override {
    if (refused()) return std::unexpected(unsupported());
    return inner_->append_zeros(count);
  }
  std::expected<void, std::error_code> append_bytes(std::span<const std::uint8_t> bytes) override {
    if (refused()) return std::unexpected(unsupported());
    return inner_->append_bytes(bytes);
  }
  std::expected<void, std::error_code> close() override {
    if (refused()) return std::unexpected(unsupported());
    return inner_->close();
  }

 private:
  static std::error_code unsupported() { return std::make_error_code(std::errc::operation_not_supported); }
  bool refused() {
    if (!refuse_after_) return false;
    if (calls_ == *refuse_after_) return true;
    ++calls_;
    return false;
  }

  std::unique_ptr<SplicedOutput> inner_;
  std::uint64_t& moved_;
  std::optional<std::size_t> refuse_after_;
  std::size_t calls_ = 0;
};

// The ways the rewrite can write its output; every one must give the same bytes.
struct Writer {
  const char* what;
  bool splice;                              // try the system's splicing first
  std::optional<std::size_t> refuse_after;  // the splicing fails after this many calls
  bool stream;                              // the copy buffer goes through the portable stream writer
};

const std::vector<Writer> kWriters = {
    {"spliced", true, std::nullopt, false},
    {"splice refused at once", true, 0, false},
    {"splice refused after 5 calls", true, 5, false},
    {"copy buffer", false, std::nullopt, false},
    {"copy buffer, portable stream", false, std::nullopt, true},
};

UmdOutputOpeners openers(const Writer& writer, std::uint64_t& moved) {
  UmdOutputOpeners open;
  if (writer.splice) {
    open.spliced = [&moved, refuse_after = writer.refuse_after](
                       const std::filesystem::path& output, const std::filesystem::path& source,
                       std::uint64_t size) -> std::expected<std::unique_ptr<SplicedOutput>, std::error_code> {
      auto inner = open_spliced_output(output, source, size);
      if (!inner) return std::unexpected(inner.error());
      return std::make_unique<CountingSplice>(std::move(*inner), moved, refuse_after);
    };
  } else {
    open.spliced = [](const std::filesystem::path&, const std::filesystem::path&,
                      std::uint64_t) -> std::expected<std::unique_ptr<SplicedOutput>, std::error_code> {
      return std::unexpected(std::make_error_code(std::errc::operation_not_supported));
    };
  }
  if (writer.stream) open.buffered = open_stream_output_file;
  return open;
}

// Whether this platform's system moves bytes between files for the rewrite at all.
bool system_splices(const std::filesystem::path& dir) {
  testkit::write_file(dir / "probe.in", Bytes{1});
  return open_spliced_output(dir / "probe.out", dir / "probe.in", 1).has_value();
}

// Rewrites through `writer` into `out` and compares the result with `expected` byte for byte;
// returns how many source bytes the system moved.
std::uint64_t rewrite_matches(const UmdArchive& archive, std::span<const UmdReplacement> replacements,
                              const Writer& writer, const std::filesystem::path& out, const Bytes& expected) {
  std::uint64_t moved = 0;
  EXPECT_EQ(error_text(write_umd_container(archive, replacements, out, openers(writer, moved))), "(no error)");
  const Bytes written = testkit::read_file(out);
  EXPECT_EQ(written.size(), expected.size());
  EXPECT_TRUE(written == expected) << "first difference at "
                                   << (std::mismatch(written.begin(), written.end(), expected.begin(), expected.end())
                                           .first -
                                       written.begin());
  return moved;
}

// Entries around the copy buffer's sizes: more bytes than the whole buffer holds, entries larger
// than one step of it, one byte, empty, many small ones back to back, at offsets that are not
// aligned, with stray bytes between some of them that must not be copied, and replacements among
// them: whichever way it is written, the result is byte for byte the container the rules give.
TEST(UmdRewrite, LargeContainerMatchesTheRulesByteForByte) {
  constexpr std::size_t kMiB = 1024 * 1024;
  struct Piece {
    std::size_t size;
    std::size_t stray_before;  // bytes of 0xCC in the source before the entry
    bool replace;
  };
  std::vector<Piece> pieces = {
      {2 * kMiB + 3, 0, false}, {1, 0, false},       {0, 0, false},           {17, 7, false},
      {kMiB, 0, false},         {kMiB + 513, 100, true}, {3 * kMiB + 1, 0, false}, {kMiB - 5, 3, false},
  };
  for (std::size_t k = 0; k < 300; ++k) pieces.push_back({1000 + k, k % 5 == 0 ? std::size_t{1} : std::size_t{0}, k % 97 == 0});
  pieces.push_back({kMiB + 7, 0, false});

  Bytes source;
  source.reserve(12 * kMiB);
  std::vector<testkit::UmdDirectoryEntry> listing;
  std::vector<std::optional<Bytes>> replaced;
  std::uint64_t kept_bytes = 0;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    source.insert(source.end(), pieces[k].stray_before, 0xCC);
    const auto offset = static_cast<std::uint32_t>(source.size());
    append_bytes(source, pattern(pieces[k].size, static_cast<std::uint8_t>(k)));
    listing.push_back({fmt::format("Data\\Big\\e{}.bin", k), offset, static_cast<std::uint32_t>(pieces[k].size),
                       static_cast<std::uint32_t>(k)});
    replaced.push_back(pieces[k].replace ? std::optional<Bytes>(pattern(kMiB / 2 + 3 * k, 0x5A)) : std::nullopt);
    if (!pieces[k].replace) kept_bytes += pieces[k].size;
  }
  // The directory lists the entries in another order than their data.
  std::reverse(listing.begin(), listing.end());
  std::reverse(replaced.begin(), replaced.end());
  const auto dir_offset = static_cast<std::uint32_t>(source.size());
  append_bytes(source, testkit::umd_directory_bytes(listing));
  append_bytes(source, testkit::umd_footer(dir_offset, static_cast<std::uint32_t>(source.size() + 20), 7, 9));

  TempDir dir("umd-large");
  testkit::write_file(dir.path() / "in.umd", source);
  const UmdArchive archive = read_ok(dir.path() / "in.umd");
  std::vector<UmdReplacement> replacements;
  for (std::size_t i = 0; i < replaced.size(); ++i) {
    if (replaced[i]) replacements.push_back({archive.entries[i].name, *replaced[i]});
  }
  const Bytes expected = expected_rewrite(archive, source, replaced);
  const bool splices = system_splices(dir.path());
  for (const Writer& writer : kWriters) {
    SCOPED_TRACE(writer.what);
    const std::uint64_t moved = rewrite_matches(archive, replacements, writer, dir.path() / "out.umd", expected);
    // Where the system splices, every kept byte goes through it (with at most the alignment gaps
    // between them) unless it gives up.
    if (splices && writer.splice && !writer.refuse_after) {
      EXPECT_GE(moved, kept_bytes);
      EXPECT_LE(moved, kept_bytes + 15 * pieces.size());
    } else if (!splices || !writer.splice) {
      EXPECT_EQ(moved, 0u);
    }
  }
}

// Six entries of which the fourth (in data order) gets new bytes. In a source laid out like the
// writer's own output (every entry on a multiple of 16, zeros between) the first three and the
// last two are each one stretch that is byte for byte a range of the source; the layouts below
// break the first stretch in different ways.
enum class SourceLayout { Aligned, StrayGapByte, WiderGap, Unaligned };

struct StretchSource {
  Bytes bytes;
  std::vector<std::optional<Bytes>> replaced;  // directory order
  std::uint64_t moved = 0;                     // source bytes that the system moves
};

StretchSource stretch_source(SourceLayout layout) {
  constexpr std::size_t kKiB = 1024;
  const std::vector<std::size_t> sizes = {600 * kKiB + 5, 500 * kKiB + 3, 1, 40 * kKiB, 2048 * kKiB + 9, 100};
  StretchSource s;
  std::vector<testkit::UmdDirectoryEntry> listing;
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    std::size_t gap = (16 - s.bytes.size() % 16) % 16;
    if (layout == SourceLayout::Unaligned) gap = k % 2;
    if (layout == SourceLayout::WiderGap && k == 1) gap += 16;
    s.bytes.insert(s.bytes.end(), gap, 0);
    if (layout == SourceLayout::StrayGapByte && k == 1) s.bytes[s.bytes.size() - 2] = 0x01;
    const auto offset = static_cast<std::uint32_t>(s.bytes.size());
    append_bytes(s.bytes, pattern(sizes[k], static_cast<std::uint8_t>(k * 40 + 1)));
    listing.push_back({fmt::format("Data\\Run\\r{}.bin", k), offset, static_cast<std::uint32_t>(sizes[k]), 0});
    s.replaced.push_back(k == 3 ? std::optional<Bytes>(pattern(70 * kKiB + 7, 0x33)) : std::nullopt);
  }
  // Output: the first three entries from 0, then the replaced one, then the last two.
  std::vector<std::uint64_t> starts;
  std::uint64_t end = 0;
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    end = (end + 15) / 16 * 16;
    starts.push_back(end);
    end += s.replaced[k] ? s.replaced[k]->size() : sizes[k];
  }
  const std::uint64_t first_stretch = starts[2] + sizes[2];
  const std::uint64_t second_stretch = end - starts[4];
  const std::uint64_t first_gap = starts[1] - sizes[0];  // zeros the writer itself puts between the first two
  switch (layout) {
    case SourceLayout::Aligned: s.moved = first_stretch + second_stretch; break;
    case SourceLayout::StrayGapByte:
    case SourceLayout::WiderGap: s.moved = first_stretch - first_gap + second_stretch; break;
    case SourceLayout::Unaligned: s.moved = sizes[0] + sizes[1] + sizes[2] + sizes[4] + sizes[5]; break;
  }
  // The directory lists the entries in another order than their data.
  std::reverse(listing.begin(), listing.end());
  std::reverse(s.replaced.begin(), s.replaced.end());
  const auto dir_offset = static_cast<std::uint32_t>(s.bytes.size());
  append_bytes(s.bytes, testkit::umd_directory_bytes(listing));
  append_bytes(s.bytes, testkit::umd_footer(dir_offset, static_cast<std::uint32_t>(s.bytes.size() + 20), 3, 4));
  return s;
}

// Stretches of kept entries go to the system whole, gaps and all, only where they are byte for
// byte the source's: a non-zero byte in a gap or a gap wider than the alignment ends a stretch,
// and where every entry moves by its own distance each goes alone. Every writer gives the same
// container.
TEST(UmdRewrite, StretchesOfUnchangedEntriesAreMovedWhole) {
  const std::vector<std::pair<const char*, SourceLayout>> layouts = {
      {"aligned", SourceLayout::Aligned},
      {"non-zero byte in a gap", SourceLayout::StrayGapByte},
      {"gap wider than the alignment", SourceLayout::WiderGap},
      {"unaligned", SourceLayout::Unaligned},
  };
  TempDir dir("umd-stretches");
  const bool splices = system_splices(dir.path());
  for (const auto& [what, layout] : layouts) {
    const StretchSource s = stretch_source(layout);
    const auto in = dir.path() / "in.umd";
    testkit::write_file(in, s.bytes);
    const UmdArchive archive = read_ok(in);
    std::vector<UmdReplacement> replacements;
    for (std::size_t i = 0; i < s.replaced.size(); ++i) {
      if (s.replaced[i]) replacements.push_back({archive.entries[i].name, *s.replaced[i]});
    }
    const Bytes expected = expected_rewrite(archive, s.bytes, s.replaced);
    for (const Writer& writer : kWriters) {
      SCOPED_TRACE(std::string(what) + ", " + writer.what);
      const std::uint64_t moved = rewrite_matches(archive, replacements, writer, dir.path() / "out.umd", expected);
      if (!writer.refuse_after) {
        EXPECT_EQ(moved, splices && writer.splice ? s.moved : 0u);
      }
    }
  }
}

// A stretch that reaches beyond the end of the source fails like any kept entry that the source
// does not hold, naming the entry in which the source ended.
TEST(UmdRewrite, StretchPastTheEndOfTheSourceIsAnIoError) {
  TempDir dir("umd-stretch-short");
  const StretchSource s = stretch_source(SourceLayout::Aligned);
  testkit::write_file(dir.path() / "in.umd", s.bytes);
  UmdArchive archive = read_ok(dir.path() / "in.umd");
  // The large entry, fifth in data order and second in the reversed directory.
  ASSERT_EQ(archive.entries[1].name, "Data\\Run\\r4.bin");
  archive.entries[1].size = static_cast<std::uint32_t>(s.bytes.size());
  for (const Writer& writer : kWriters) {
    SCOPED_TRACE(writer.what);
    std::uint64_t moved = 0;
    const auto result = write_umd_container(archive, {}, dir.path() / "out.umd", openers(writer, moved));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, ArchiveError::Kind::Io);
    EXPECT_NE(result.error().message.find("Data\\Run\\r4.bin ("), std::string::npos) << result.error().message;
  }
}

TEST(UmdRewrite, AlignmentGaps) {
  struct Case {
    const char* what;
    std::size_t first_size;  // new size of the first entry in data order
    std::uint32_t second_offset;
  };
  const std::vector<Case> cases = {
      {"ends at 100", 100, 112},
      {"ends at 112", 112, 112},
      {"empty", 0, 0},
      {"ends at 1", 1, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir("umd-align");
    UmdBuilder b;
    b.set_data_order(testkit::UmdDataOrder::Directory);
    b.add_entry("A.bin", pattern(50, 1)).add_entry("B.bin", pattern(20, 2)).add_entry("C.bin", {});
    testkit::write_file(dir.path() / "in.umd", b.build());
    const UmdArchive archive = read_ok(dir.path() / "in.umd");
    const Bytes first(c.first_size, 0xEE);
    const std::vector<UmdReplacement> r = {{"A.bin", first}};
    ASSERT_EQ(error_text(write_umd_container(archive, r, dir.path() / "out.umd")), "(no error)");
    const UmdArchive out = read_ok(dir.path() / "out.umd");
    EXPECT_EQ(out.entries[0].offset, 0u);
    EXPECT_EQ(out.entries[1].offset, c.second_offset);
    // The empty entry gets an aligned offset and takes no bytes.
    EXPECT_EQ(out.entries[2].offset, (c.second_offset + 20 + 15) / 16 * 16);
    EXPECT_EQ(out.entries[2].size, 0u);
    EXPECT_EQ(out.dir_offset, out.entries[2].offset);
    EXPECT_EQ(entry_ok(out, out.entries[1]), pattern(20, 2));
  }
}

TEST(UmdRewrite, LaterReplacementForTheSameEntryWins) {
  Fixture f;
  const UmdArchive archive = read_ok(f.source);
  const Bytes one = pattern(10, 1), two = pattern(20, 2);
  const std::vector<UmdReplacement> r = {{"System\\Readme.txt", one}, {"SYSTEM\\README.TXT", two}};
  const auto output = f.dir.path() / "out.umd";
  ASSERT_EQ(error_text(write_umd_container(archive, r, output)), "(no error)");
  const UmdArchive rebuilt = read_ok(output);
  EXPECT_EQ(entry_ok(rebuilt, rebuilt.entries[5]), two);
}

TEST(UmdRewrite, RefusalsWriteNothing) {
  Fixture f;
  const UmdArchive archive = read_ok(f.source);
  const Bytes data = {1, 2, 3};
  const auto output = f.dir.path() / "out.umd";

  // A trailing part of a stored name is not enough here.
  const std::vector<UmdReplacement> partial = {{"Ingredients_Obj.usx", data}};
  EXPECT_EQ(error_text(write_umd_container(archive, partial, output)),
            "Kein Epic-Archiv: Eintrag nicht gefunden: Ingredients_Obj.usx");
  EXPECT_FALSE(std::filesystem::exists(output));

  // Writing over the container being read would destroy it before it is copied.
  const std::vector<UmdReplacement> one = {{"System\\Readme.txt", data}};
  const auto result = write_umd_container(archive, one, f.source);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, ArchiveError::Kind::KeinArchiv);
  EXPECT_EQ(testkit::read_file(f.source), f.original);
}

TEST(UmdRewrite, RefusesResultsBeyondFourGiB) {
  TempDir dir("umd-4g");
  // Only the directory is looked at before the refusal, so the container need not exist.
  UmdArchive big;
  big.path = dir.path() / "missing.umd";
  const auto entry = [](std::string name, std::uint32_t offset, std::uint32_t size) {
    return UmdEntry{name, name, offset, size, 0};
  };
  struct Case {
    const char* what;
    std::vector<UmdEntry> entries;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"alignment pushes an entry past 4 GiB",
       {entry("a", 0, 0xFFFFFFF1), entry("b", 0xFFFFFFF1, 1)},
       "Kein Epic-Archiv: Container waere groesser als 4 GiB: b beginnt bei 4294967296"},
      {"directory and footer past 4 GiB",
       {entry("a", 0, 0xFFFFFFE0), entry("b", 0xFFFFFFE0, 0x10)},
       fmt::format("Kein Epic-Archiv: Container waere groesser als 4 GiB ({} Bytes)",
                   0xFFFFFFF0ull + 1 + 2 * (1 + 2 + 12) + 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    big.entries = c.entries;
    const auto output = dir.path() / "out.umd";
    EXPECT_EQ(error_text(write_umd_container(big, {}, output)), c.message);
    EXPECT_FALSE(std::filesystem::exists(output));
  }
}

TEST(UmdRewrite, EntryPastTheEndOfTheSourceIsAnIoError) {
  Fixture f;
  UmdArchive archive = read_ok(f.source);
  archive.entries[2].size = 1'000'000;
  for (const Writer& writer : kWriters) {
    SCOPED_TRACE(writer.what);
    std::uint64_t moved = 0;
    const auto result = write_umd_container(archive, {}, f.dir.path() / "out.umd", openers(writer, moved));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, ArchiveError::Kind::Io);
    EXPECT_NE(result.error().message.find("Data\\Animations\\ESam.ukx (1000000 Bytes"), std::string::npos)
        << result.error().message;
  }
}

TEST(UmdRewrite, MissingSourceIsAnIoError) {
  Fixture f;
  UmdArchive archive = read_ok(f.source);
  archive.path = f.dir.path() / "gone.umd";
  const auto result = write_umd_container(archive, {}, f.dir.path() / "out.umd");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, ArchiveError::Kind::Io);
}

// An output that takes `good_writes` writes and then fails every one, or fails only when closed.
class FailingOutput final : public OutputFile {
 public:
  FailingOutput(std::size_t good_writes, bool fail_close) : good_writes_(good_writes), fail_close_(fail_close) {}
  std::expected<void, std::error_code> write_at(std::uint64_t, std::span<const std::uint8_t>) override {
    if (good_writes_ == 0) return std::unexpected(std::make_error_code(std::errc::no_space_on_device));
    --good_writes_;
    return {};
  }
  std::expected<void, std::error_code> close() override {
    if (fail_close_) return std::unexpected(std::make_error_code(std::errc::io_error));
    return {};
  }

 private:
  std::size_t good_writes_;
  bool fail_close_;
};

// A write of the copy buffer that fails, early, late or at the close, ends the rewrite with an Io
// error naming the output, however many steps of the buffer are still on their way.
TEST(UmdRewrite, FailedWriteOfTheCopyBufferIsAnIoError) {
  TempDir dir("umd-write-fails");
  UmdBuilder b;
  for (std::uint8_t k = 0; k < 12; ++k) b.add_entry(fmt::format("Data\e{}.bin", k), pattern(700 * 1024 + k, k), 0);
  testkit::write_file(dir.path() / "in.umd", b.build());
  const UmdArchive archive = read_ok(dir.path() / "in.umd");
  const auto output = dir.path() / "out.umd";
  const struct {
    std::size_t good_writes;
    bool fail_close;
  } cases[] = {{0, false}, {3, false}, {8, false}, {1000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.good_writes);
    std::uint64_t moved = 0;
    UmdOutputOpeners open = openers(kWriters[3], moved);
    open.buffered = [&](const std::filesystem::path&) -> std::expected<std::unique_ptr<OutputFile>, std::error_code> {
      return std::make_unique<FailingOutput>(c.good_writes, c.fail_close);
    };
    const auto result = write_umd_container(archive, {}, output, open);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, ArchiveError::Kind::Io);
    const std::string what = c.fail_close ? "Schliessen von" : "Schreiben von";
    EXPECT_TRUE(result.error().message.starts_with(what + " " + path_to_utf8(output))) << result.error().message;
  }
}

TEST(UmdRename, PatternOffsets) {
  const Bytes hay = {'a', 'a', 'a', 'a', 'b', 'a', 'a'};
  EXPECT_EQ(find_all_pattern_offsets(hay, Bytes{'a', 'a'}), (std::vector<std::size_t>{0, 1, 2, 5}));
  EXPECT_EQ(find_all_pattern_offsets(hay, Bytes{'b'}), (std::vector<std::size_t>{4}));
  EXPECT_TRUE(find_all_pattern_offsets(hay, Bytes{}).empty());
  EXPECT_TRUE(find_all_pattern_offsets(Bytes{'a'}, Bytes{'a', 'a'}).empty());
  EXPECT_EQ(find_all_pattern_offsets(hay, hay), (std::vector<std::size_t>{0}));
}

TEST(UmdRename, ChangesOneByteAndCanBeUndone) {
  TempDir dir("umd-rename");
  UmdBuilder b;
  b.add_entry("Data\\StaticMeshes\\Ingredients_Obz.usx", pattern(64, 1)).add_entry("Data\\Other.usx", pattern(9, 2));
  const Bytes original = b.build();
  const auto path = dir.path() / "dynamic-pc.umd";
  testkit::write_file(path, original);

  auto renamed = rename_umd_entry_in_place(path, "INGREDIENTS_OBZ.USX", 'j');
  ASSERT_TRUE(renamed.has_value()) << display_archive_error(renamed.error());
  EXPECT_EQ(renamed->previous, 'z');
  Bytes changed = testkit::read_file(path);
  ASSERT_EQ(changed.size(), original.size());
  EXPECT_EQ(changed[renamed->position], 'j');
  changed[renamed->position] = 'z';
  EXPECT_EQ(changed, original);  // exactly one byte differed
  const UmdArchive archive = read_ok(path);
  EXPECT_EQ(archive.entries[0].name, "Data\\StaticMeshes\\Ingredients_Obj.usx");
  EXPECT_EQ(entry_ok(archive, archive.entries[0]), pattern(64, 1));

  auto undone = rename_umd_entry_in_place(path, "Ingredients_Obj.usx", renamed->previous);
  ASSERT_TRUE(undone.has_value());
  EXPECT_EQ(*undone, (UmdRename{renamed->position, 'j'}));
  EXPECT_EQ(testkit::read_file(path), original);
}

TEST(UmdRename, Refusals) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::string file_name;
    std::uint8_t byte;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no such entry", {"Data\\A.usx"}, "B.usx", 'j', "Kein Epic-Archiv: Kein Eintrag B.usx"},
      {"partial file name", {"Data\\Ingredients_Obz.usx"}, "Obz.usx", 'j', "Kein Epic-Archiv: Kein Eintrag Obz.usx"},
      {"name also ends another entry's name",
       {"Data\\Ingredients_Obz.usx", "Old\\Data\\Ingredients_Obz.usx"}, "Ingredients_Obz.usx", 'j',
       "Kein Epic-Archiv: Name steht 2x in der Tabelle -- erwartet genau einmal"},
      {"no dot", {"Data\\README"}, "readme", 'j', "Kein Epic-Archiv: Name ohne Endung"},
      {"dot first", {".usx"}, ".usx", 'j', "Kein Epic-Archiv: Name beginnt mit dem Punkt -- kein Zeichen vor der Endung"},
      {"zero byte", {"Data\\A.usx"}, "A.usx", 0, "Kein Epic-Archiv: Byte 0x00 ist in einem Eintragsnamen nicht erlaubt"},
      {"backslash", {"Data\\A.usx"}, "A.usx", '\\', "Kein Epic-Archiv: Byte 0x5C ist in einem Eintragsnamen nicht erlaubt"},
      {"slash", {"Data\\A.usx"}, "A.usx", '/', "Kein Epic-Archiv: Byte 0x2F ist in einem Eintragsnamen nicht erlaubt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir("umd-rename-bad");
    UmdBuilder b;
    for (const std::string& name : c.names) b.add_entry(name, pattern(8, 1));
    const Bytes original = b.build();
    const auto path = dir.path() / "c.umd";
    testkit::write_file(path, original);
    auto result = rename_umd_entry_in_place(path, c.file_name, c.byte);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(display_archive_error(result.error()), c.message);
    EXPECT_EQ(testkit::read_file(path), original);
  }
}

TEST(UmdRename, DirectoryErrorsPassThrough) {
  TempDir dir("umd-rename-none");
  const auto path = dir.path() / "c.umd";
  testkit::write_file(path, Bytes(19, 0));
  auto result = rename_umd_entry_in_place(path, "A.usx", 'j');
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(display_archive_error(result.error()), "Kein Epic-Archiv: Datei zu klein (19 Bytes) fuer einen Fussblock");
}

}  // namespace
}  // namespace bs
