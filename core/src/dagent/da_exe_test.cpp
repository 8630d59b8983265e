/*
 * Tests the recognition of the program file from the inside out: the header check, the trace score
 * and its threshold, the known release, and finally files on disk. The programs are built in
 * memory by the testkit, with chosen marker texts placed in their data section. Most calls pass
 * the release, or nullopt, explicitly, so that their outcome does not depend on how the build was
 * configured; the last test covers an overload that uses the build's own release.
 */
#include "dagent/da_exe.h"

#include <gtest/gtest.h>

#include <cctype>

#include "sha256/sha256.h"
#include "testkit/files.h"
#include "testkit/pe_writer.h"
#include "testkit/temp_dir.h"
#include "text/utf8.h"

namespace bs {
namespace {

using testkit::Bytes;

// Spelled out again because the list in da_exe.cpp is private to that file; a marker changed there
// must be changed here too.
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

// Writes the lowest byte first, matching how is_windows_program reads the offset. All four bytes
// must already exist.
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
  // 0x81 is the 'E' and 0x83 the last zero of the signature, given that the testkit's image places
  // it at 0x80. If that layout moves, these two cases no longer test what their names say.
  no_pe[0x81] = 'X';
  Bytes pe_not_zero = program;
  pe_not_zero[0x83] = 1;
  // A 64-byte file can hold no signature behind its header: an offset of 61 leaves three bytes.
  Bytes tiny(program.begin(), program.begin() + 64);
  // The highest offset allowed in 64 bytes is 60, so 61 is the first one refused.
  set_u32(tiny, 60, 61);
  Bytes huge_offset = program;
  // This offset would wrap round to a small number if the check added 4 to it in 32 bits.
  set_u32(huge_offset, 60, 0xFFFFFFFF);
  // One byte short of the complete offset field at 60 to 63.
  Bytes short63(program.begin(), program.begin() + 63);
  const Case cases[] = {
      {"pe image", program, true},
      {"no MZ", no_mz, false},
      {"no PE", no_pe, false},
      {"PE not followed by zeros", pe_not_zero, false},
      {"64 bytes, signature offset 61", tiny, false},
      {"offset 0xFFFFFFFF", huge_offset, false},
      {"63 bytes", short63, false},
      {"empty", {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_windows_program(c.bytes), c.program) << c.name;
}

TEST(DaExe, SignatureInTheLastFourBytesCounts) {
  // The zero fill also supplies the two zeros that end the signature, at 78 and 79.
  Bytes bytes(80, 0);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  set_u32(bytes, 60, 76);
  bytes[76] = 'P';
  bytes[77] = 'E';
  EXPECT_TRUE(is_windows_program(bytes));
  // 77 + 4 is 81, one more than the 80 bytes present, so the range check refuses it before the
  // signature is read.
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
  // The cases lie on both sides of the threshold of three, and the score is checked apart from the
  // verdict, so a failure shows whether counting or deciding went wrong.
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
    // Without a known release the traces alone decide.
    const auto info = recognise_da_exe("C:\\DA\\SplinterCell4.exe", c.bytes, std::nullopt);
    // Must stop the test on a mismatch; the branches below then check the text that belongs to the
    // expected outcome.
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
  // In UTF-16 a zero follows each of these letters, so the 8-bit marker is not found as one run of
  // bytes.
  Bytes wide_marker = testkit::pe_image_with_data(testkit::utf16le(kPdb));
  EXPECT_EQ(da_trace_score(wide_marker), 0);
}

TEST(DaExe, MarkersOutsideAProgramDoNotCount) {
  Bytes bytes = program_with({kPdb, kTracking, kHighRes, kLowRes}, true);
  // Breaks the "MZ" while leaving all five traces in place, so the refusal can only come from the
  // header check, which runs first.
  bytes[0] = 'Z';
  const auto info = recognise_da_exe("x.exe", bytes, std::nullopt);
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error(), "x.exe ist keine Windows-Programmdatei");
}

TEST(DaExe, RecognisesTheKnownReleaseByLengthAndDigest) {
  // A release without any traces: only its length and digest make it known.
  const Bytes release = testkit::pe_image_with_data(testkit::bytes_of("release"));
  const std::string digest = sha256_hex(release);
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  // Shows that the traces in this file do not suffice, so the successes below must come from size
  // and digest.
  ASSERT_FALSE(recognise_da_exe("D:\\SplinterCell4.exe", release, std::nullopt));
  for (const std::string& text : {digest, upper}) {  // the digest text is compared without regard to case
    const auto info = recognise_da_exe("D:\\SplinterCell4.exe", release, DaKnownRelease{release.size(), text});
    ASSERT_TRUE(info) << text;
    EXPECT_EQ(info->path, "D:\\SplinterCell4.exe");
    EXPECT_EQ(info->display_name, "Splinter Cell: Double Agent (SplinterCell4.exe)");
    EXPECT_EQ(info->size, release.size());
    EXPECT_EQ(info->digest, sha256(release));
    EXPECT_FALSE(info->heuristic);
  }
  // Another length with the same digest text is not the release.
  EXPECT_FALSE(recognise_da_exe("x", release, DaKnownRelease{release.size() + 1, digest}));

  // A file of the release's length whose digest differs is judged by its traces like any other.
  const Bytes traced = program_with({kPdb, kTracking}, true);
  // Equal lengths leave the digest as the one difference from the release. If the testkit sized
  // its images otherwise, the cases below would already fail on length and prove nothing about the
  // digest.
  ASSERT_EQ(traced.size(), release.size());
  const auto by_traces = recognise_da_exe("x", traced, DaKnownRelease{release.size(), digest});
  ASSERT_TRUE(by_traces);
  EXPECT_TRUE(by_traces->heuristic);
  EXPECT_EQ(by_traces->display_name, "Splinter Cell: Double Agent");
  EXPECT_EQ(by_traces->digest, sha256(traced));
  // One marker and the save path score 2, one below the threshold.
  const Bytes untraced = program_with({kPdb}, true);
  ASSERT_EQ(untraced.size(), release.size());
  EXPECT_EQ(recognise_da_exe("x", untraced, DaKnownRelease{release.size(), digest}).error(),
            "x ist nicht die Programmdatei von Splinter Cell: Double Agent");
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
  // The reason after the prefix is the system's own wording and varies, so it is only required not
  // to be empty.
  EXPECT_EQ(missing.error().substr(0, prefix.size()), prefix);
  EXPECT_GT(missing.error().size(), prefix.size());

  // A folder must give the same "{path}: {reason}" form, whichever reading step turns it down.
  const auto folder = check_da_exe_file(dir.path(), std::nullopt);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().substr(0, path_to_utf8(dir.path()).size() + 2), path_to_utf8(dir.path()) + ": ");

  // This file can be read, so the refusal comes from recognition and has no colon after the path.
  // At 19 bytes it is too short for the header check despite its "MZ".
  testkit::write_file(dir.path() / "notes.txt", testkit::bytes_of("MZ but nothing else"));
  EXPECT_EQ(check_da_exe_file(dir.path() / "notes.txt", std::nullopt).error(),
            path_to_utf8(dir.path() / "notes.txt") + " ist keine Windows-Programmdatei");
}

TEST(DaExe, BuildWithoutAReleaseRecognisesByTracesAlone) {
  // The overloads without a release use the build's, which test builds are not given.
  if (built_in_da_release()) GTEST_SKIP() << "this build knows a release";
  EXPECT_TRUE(recognise_da_exe("x", program_with({kPdb, kTracking}, true)));
}

}  // namespace
}  // namespace bs
