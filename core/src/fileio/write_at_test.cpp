/*
 * Runs the positioned write against a ten-byte temporary file and a missing one; an error_code is
 * true on failure, so EXPECT_FALSE means the write succeeded.
 */
#include "fileio/write_at.h"

#include <gtest/gtest.h>

#include "testkit/files.h"
#include "testkit/temp_dir.h"

namespace bs {
namespace {

TEST(WriteAt, ChangesOnlyTheBytesAtTheOffsetOfAnExistingFile) {
  testkit::TempDir dir("write-at");
  const auto path = dir.path() / "file.bin";
  testkit::write_text(path, "0123456789");
  const auto bytes = testkit::bytes_of("ab");
  EXPECT_FALSE(write_bytes_at_offset(path, 3, bytes));
  EXPECT_EQ(testkit::read_text(path), "012ab56789");
  // Offset 8 plus two bytes ends exactly at the file's length, 10.
  EXPECT_FALSE(write_bytes_at_offset(path, 8, bytes));
  EXPECT_EQ(testkit::read_text(path), "012ab567ab");

  // A missing file is not created.
  EXPECT_TRUE(write_bytes_at_offset(dir.path() / "missing.bin", 0, bytes));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing.bin"));
}

}  // namespace
}  // namespace bs
