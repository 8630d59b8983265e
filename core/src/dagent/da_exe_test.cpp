#include "dagent/da_exe.h"

#include <gtest/gtest.h>

#include "testkit/files.h"
#include "testkit/pe_writer.h"
#include "testkit/temp_dir.h"

namespace bs {
namespace {

using testkit::Bytes;

constexpr std::string_view kPdb = "SplinterCell4.pdb";
constexpr std::string_view kTracking = "SCDA_DemoTracking";
constexpr std::string_view kHighRes = "HighResTex\\CommonTex.dbg";
constexpr std::string_view kLowRes = "LowResTex\\CommonTex_S.dbg";

// A program whose data section holds the given texts, each followed by a zero byte, and,
// when asked, the save path in UTF-16.
Bytes program_with(std::initializer_list<std::string_view> markers, bool save_path) {
  Bytes data;
  for (const std::string_view m : markers) {
    data.insert(data.end(), m.begin(), m.end());
    data.push_back(0);
  }
  if (save_path) {
    const Bytes wide = testkit::utf16le("\\Ubisoft\\SplinterCell4\\Save");
    data.insert(data.end(), wide.begin(), wide.end());
  }
  return testkit::pe_image_with_data(data);
}

std::string hex_of(const std::array<std::uint8_t, 32>& digest) {
  std::string text;
  for (const std::uint8_t b : digest) text += fmt::format("{:02x}", b);
  return text;
}

void set_u32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST(DaExe, WindowsProgramCheck) {
  const Bytes program = testkit::pe_image_with_data({});
  EXPECT_TRUE(is_windows_program(program));

  struct Case {
    std::string_view name;
    Bytes bytes;
    bool program;
  };
  Bytes no_mz = program;
  no_mz[1] = 'X';
  Bytes no_pe = program;
  no_pe[0x81] = 'X';
  Bytes pe_not_zero = program;
  pe_not_zero[0x83] = 1;
  // The signature exactly at the end of a 64-byte file still fits; one byte further does not.
  Bytes tiny(64, 0);
  tiny[0] = 'M';
  tiny[1] = 'Z';
  set_u32(tiny, 60, 60);
  tiny[60] = 'P';
  tiny[61] = 'E';
  tiny[62] = 0;
  tiny[63] = 0;
  Bytes tiny_offset_too_far = tiny;
  set_u32(tiny_offset_too_far, 60, 61);
  Bytes huge_offset = program;
  set_u32(huge_offset, 60, 0xFFFFFFFF);
  Bytes short63(program.begin(), program.begin() + 63);
  const Case cases[] = {
      {"pe image", program, true},
      {"no MZ", no_mz, false},
      {"no PE", no_pe, false},
      {"PE not followed by zeros", pe_not_zero, false},
      {"64 bytes, signature at 60", tiny, false},  // offset 60 holds the offset itself, not "PE"
      {"signature offset past the end", tiny_offset_too_far, false},
      {"offset 0xFFFFFFFF", huge_offset, false},
      {"63 bytes", short63, false},
      {"empty", {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_windows_program(c.bytes), c.program) << c.name;
}

TEST(DaExe, SignatureInTheLastFourBytesCounts) {
  Bytes bytes(80, 0);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  set_u32(bytes, 60, 76);
  bytes[76] = 'P';
  bytes[77] = 'E';
  EXPECT_TRUE(is_windows_program(bytes));
  set_u32(bytes, 60, 77);
  EXPECT_FALSE(is_windows_program(bytes));
}

TEST(DaExe, RecognisesByTraces) {
  struct Case {
    std::string_view name;
    Bytes bytes;
    int score;
    bool recognised;
  };
  const Case cases[] = {
      {"two markers and the save path", program_with({kPdb, kTracking}, true), 3, true},
      {"two markers, no save path", program_with({kPdb, kTracking}, false), 2, false},
      {"three markers", program_with({kPdb, kHighRes, kLowRes}, false), 3, true},
      {"all four markers", program_with({kPdb, kTracking, kHighRes, kLowRes}, false), 4, true},
      {"everything", program_with({kPdb, kTracking, kHighRes, kLowRes}, true), 5, true},
      {"a marker twice counts once", program_with({kPdb, kPdb, kPdb}, false), 1, false},
      {"nothing", program_with({}, false), 0, false},
      // The save path as 8-bit text is no trace; a marker in UTF-16 is none either.
      {"narrow save path", program_with({kPdb, kTracking, "\\Ubisoft\\SplinterCell4\\Save"}, false), 2, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(da_trace_score(c.bytes), c.score) << c.name;
    const auto info = recognise_da_exe("C:\\DA\\SplinterCell4.exe", c.bytes, std::nullopt);
    ASSERT_EQ(info.has_value(), c.recognised) << c.name;
    if (info) {
      EXPECT_EQ(info->path, "C:\\DA\\SplinterCell4.exe");
      EXPECT_EQ(info->display_name, "Splinter Cell: Double Agent");
      EXPECT_EQ(info->size, c.bytes.size());
      EXPECT_TRUE(info->heuristic);
    } else {
      EXPECT_EQ(info.error(), "C:\\DA\\SplinterCell4.exe ist nicht die Programmdatei von Splinter Cell: Double Agent");
    }
  }
  Bytes wide_marker = testkit::pe_image_with_data(testkit::utf16le(kPdb));
  EXPECT_EQ(da_trace_score(wide_marker), 0);
}

TEST(DaExe, MarkersOutsideAProgramDoNotCount) {
  Bytes bytes = program_with({kPdb, kTracking, kHighRes, kLowRes}, true);
  bytes[0] = 'Z';
  const auto info = recognise_da_exe("x.exe", bytes, std::nullopt);
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error(), "x.exe ist keine Windows-Programmdatei");
}

TEST(DaExe, RecognisesTheKnownReleaseByLengthAndDigest) {
  const Bytes release = program_with({}, false);  // no traces at all
  const auto plain = recognise_da_exe("SplinterCell4.exe", release, std::nullopt);
  ASSERT_FALSE(plain);

  const auto first = recognise_da_exe("SplinterCell4.exe", program_with({kPdb, kTracking}, true), std::nullopt);
  ASSERT_TRUE(first);

  // Learn the digest from a first recognition, then use it as the known release.
  const Bytes traced = program_with({kPdb, kTracking}, true);
  const std::string digest = hex_of(first->digest);
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const DaKnownRelease known{traced.size(), upper};  // compared without regard to case
  const auto info = recognise_da_exe("D:\\SplinterCell4.exe", traced, known);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->display_name, "Splinter Cell: Double Agent (SplinterCell4.exe)");
  EXPECT_FALSE(info->heuristic);
  EXPECT_EQ(hex_of(info->digest), digest);

  // Same length, other digest: judged by its traces like any other file.
  Bytes changed = traced;
  changed[0x7F] ^= 1;
  ASSERT_EQ(changed.size(), known.size);
  const auto by_traces = recognise_da_exe("D:\\SplinterCell4.exe", changed, known);
  ASSERT_TRUE(by_traces);
  EXPECT_TRUE(by_traces->heuristic);
  EXPECT_EQ(by_traces->display_name, "Splinter Cell: Double Agent");
  // Same digest text but another length: not the release.
  const DaKnownRelease wrong_size{traced.size() + 1, digest};
  EXPECT_TRUE(recognise_da_exe("x", traced, wrong_size)->heuristic);
}

TEST(DaExe, KnownDigestOfAProgramWithoutTraces) {
  // The digest of a file is its SHA-256; the empty-data program serves as a release with no traces.
  const Bytes release = testkit::pe_image_with_data(testkit::bytes_of("release"));
  const Bytes traced = program_with({kPdb, kTracking, kHighRes}, false);
  const auto t = recognise_da_exe("t", traced, std::nullopt);
  ASSERT_TRUE(t);
  // A known release that names the traced file's digest does not make another file of the same
  // length known.
  const DaKnownRelease known{release.size(), hex_of(t->digest)};
  EXPECT_FALSE(recognise_da_exe("r", release, known));
}

TEST(DaExe, ChecksFilesOnDisk) {
  testkit::TempDir dir;
  const auto path = dir.path() / "SplinterCell4.exe";
  testkit::write_file(path, program_with({kPdb, kTracking}, true));
  const auto info = check_da_exe_file(path, std::nullopt);
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->path, path_to_utf8(path));
  EXPECT_TRUE(info->heuristic);

  const auto missing = check_da_exe_file(dir.path() / "missing.exe", std::nullopt);
  ASSERT_FALSE(missing);
  const std::string prefix = path_to_utf8(dir.path() / "missing.exe") + ": ";
  EXPECT_EQ(missing.error().substr(0, prefix.size()), prefix);
  EXPECT_GT(missing.error().size(), prefix.size());

  const auto folder = check_da_exe_file(dir.path(), std::nullopt);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().substr(0, path_to_utf8(dir.path()).size() + 2), path_to_utf8(dir.path()) + ": ");

  testkit::write_file(dir.path() / "notes.txt", testkit::bytes_of("MZ but nothing else"));
  EXPECT_EQ(check_da_exe_file(dir.path() / "notes.txt", std::nullopt).error(),
            path_to_utf8(dir.path() / "notes.txt") + " ist keine Windows-Programmdatei");
}

TEST(DaExe, BuildWithoutAReleaseRecognisesByTracesAlone) {
  // Test builds are configured without a release; the overloads without one use the build's.
  EXPECT_FALSE(built_in_da_release());
  EXPECT_TRUE(recognise_da_exe("x", program_with({kPdb, kTracking}, true)));
}

}  // namespace
}  // namespace bs
