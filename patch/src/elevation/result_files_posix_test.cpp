#include <gtest/gtest.h>

#include "elevation/result_files.h"
#include "testkit/files.h"
#include "testkit/temp_dir.h"

namespace bs {
namespace {

// Another program of the user may plant a link where the elevated run writes its reply.
TEST(ResultFiles, NeverWritesThroughALink) {
  testkit::TempDir dir;
  const auto target = dir.path() / "important.dll";
  testkit::write_text(target, "original");
  const auto link = dir.path() / "result.txt";
  std::filesystem::create_symlink(target, link);
  EXPECT_FALSE(write_result_file(link, {"{\"ok\":true}", 0}));
  EXPECT_EQ(testkit::read_text(target), "original");

  const auto dangling = dir.path() / "dangling.txt";
  std::filesystem::create_symlink(dir.path() / "new.dll", dangling);
  EXPECT_FALSE(write_result_file(dangling, {"{\"ok\":true}", 0}));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "new.dll"));
}

}  // namespace
}  // namespace bs
