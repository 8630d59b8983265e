#include "spindel/content_record.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fileio/checked_entry.h"
#include "sha256/sha256.h"
#include "testkit/files.h"
#include "testkit/temp_dir.h"

namespace bs {
namespace {

namespace fs = std::filesystem;

// A content file is the tool's where its bytes are those recorded for its path. The record reads
// a file at most once while it shows the same size and time, and not at all while they are those
// recorded with a digest of its path; a path no record names is never read.
TEST(ContentRecordTest, AFileIsReadAtMostOnceAndNotAtAllWhileItShowsTheRecordedStamp) {
  testkit::TempDir dir{"content-record"};
  const fs::path file = dir.path() / "a.utx";
  const std::string entry = "System\\BriscaSpindle\\content\\Data\\a.utx";
  testkit::write_text(file, "built");
  const auto recorded = content_digest_of(entry, file);
  ASSERT_TRUE(recorded && recorded->stamp);
  EXPECT_EQ(recorded->digest, sha256_hex(testkit::bytes_of("built")));
  EXPECT_EQ(recorded->stamp, checked::stamp_of(file));
  const FileStamp stamp = *recorded->stamp;

  struct Row {
    const char* name;
    std::vector<ContentDigest> digests;
    std::vector<std::string> listed;
    ContentVerdict verdict;
    std::size_t reads;
  };
  const Row rows[] = {
      {"its digest with the stamp it shows", {{entry, recorded->digest, stamp}}, {entry}, ContentVerdict::tools, 0},
      {"its digest without a stamp", {{entry, recorded->digest}}, {entry}, ContentVerdict::tools, 1},
      {"its digest with another stamp", {{entry, recorded->digest, FileStamp{stamp.size, stamp.written - 1}}},
       {entry}, ContentVerdict::tools, 1},
      // A record that names the bytes the file had at the stamp it shows (its path in other letters).
      {"another digest with the stamp it shows",
       {{entry, "ab", FileStamp{stamp.size + 1, stamp.written}},
        {"System\\BRISCASPINDLE\\content\\data\\A.UTX", "cd", stamp}},
       {entry},
       ContentVerdict::tools,
       0},
      {"another digest", {{entry, "ab"}}, {entry}, ContentVerdict::changed, 1},
      {"listed by an earlier version, which recorded no digest", {}, {entry}, ContentVerdict::tools, 0},
      {"named by no record", {{"System\\BriscaSpindle\\content\\Data\\b.utx", recorded->digest}}, {},
       ContentVerdict::unrecorded, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    InstallManifest manifest;
    manifest.content = row.listed;
    manifest.content_digests = row.digests;
    const ContentRecord record(manifest);
    EXPECT_EQ(record.judge(entry, file), row.verdict);
    EXPECT_EQ(record.judge(entry, file), row.verdict);
    EXPECT_EQ(record.files_read(), row.reads);
  }

  // Changed since: another size (and time), so the file is read again, once, and is the user's.
  InstallManifest manifest;
  manifest.content = {entry};
  manifest.content_digests = {{entry, recorded->digest}};
  const ContentRecord record(manifest);
  EXPECT_EQ(record.judge(entry, file), ContentVerdict::tools);
  testkit::write_text(file, "changed by the user");
  EXPECT_EQ(record.judge(entry, file), ContentVerdict::changed);
  EXPECT_EQ(record.judge(entry, file), ContentVerdict::changed);
  EXPECT_EQ(record.files_read(), 2u);
  EXPECT_EQ(record.judge_digest(entry, recorded->digest), ContentVerdict::tools);
  fs::remove(file);
  EXPECT_EQ(record.judge(entry, file), ContentVerdict::changed);
}

}  // namespace
}  // namespace bs
