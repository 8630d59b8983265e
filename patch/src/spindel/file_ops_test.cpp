#include "spindel/file_ops.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "spindel/faulty_file_ops.h"
#include "testkit/files.h"
#include "testkit/temp_dir.h"
#include "testkit/links.h"

namespace bs {
namespace {

namespace fs = std::filesystem;

TEST(RemoveTree, RemovesAFolderWithEverythingInItOrASingleFile) {
  testkit::TempDir dir("tree");
  testkit::write_text(dir.path() / "a" / "b" / "c.txt", "c");
  testkit::write_text(dir.path() / "a" / "d.txt", "d");
  testkit::write_text(dir.path() / "e.txt", "e");
  EXPECT_EQ(remove_tree(dir.path() / "a"), 2u);
  EXPECT_EQ(remove_tree(dir.path() / "e.txt"), 1u);
  EXPECT_EQ(remove_tree(dir.path() / "missing"), 0u);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A link at the path or anywhere inside goes as a link; what it leads to stays as it was.
TEST(RemoveTree, NeverEntersALink) {
  testkit::TempDir dir("tree");
  const fs::path outside = dir.path() / "outside";
  testkit::write_text(outside / "canary.txt", "canary");
  if (!testkit::links_can_be_made(dir.path())) GTEST_SKIP() << "this system makes no links";
  ASSERT_FALSE(testkit::make_link(outside, dir.path() / "probe", true));
  fs::create_directories(dir.path() / "tree" / "sub");
  ASSERT_FALSE(testkit::make_link(outside, dir.path() / "tree" / "sub" / "folder link", true));
  ASSERT_FALSE(testkit::make_link(outside / "canary.txt", dir.path() / "tree" / "file link"));
  for (const fs::path& path : {dir.path() / "probe", dir.path() / "tree"}) {
    SCOPED_TRACE(path.string());
    const auto removed = remove_tree(path);
    if (testkit::running_under_wine()) {
      // A Unix link stays and is the failure: named, and nothing behind it touched.
      ASSERT_FALSE(removed);
      EXPECT_EQ(removed.error().error, platform::link_refused_error());
      EXPECT_TRUE(platform::entry_exists(path));
    } else {
      EXPECT_TRUE(removed);
      EXPECT_FALSE(platform::entry_exists(path));
    }
    EXPECT_EQ(testkit::read_text(outside / "canary.txt"), "canary");
  }
}

// A removal that fails goes on with the rest and names the first entry that stayed.
TEST(RemoveTree, GoesOnPastAFailureAndNamesIt) {
  testkit::TempDir dir("tree");
  const fs::path tree = dir.path() / "tree";
  testkit::write_text(tree / "held.bin", "held");
  testkit::write_text(tree / "sub" / "free.bin", "free");
  FaultyFileOps ops;
  ops.fail(FaultyFileOps::Op::remove, [](const fs::path& p) { return p.filename() == "held.bin"; }, in_use_error());
  const auto removed = remove_tree(tree, ops);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().path, tree / "held.bin");
  EXPECT_EQ(removed.error().error, in_use_error());
  EXPECT_TRUE(platform::is_file(tree / "held.bin"));
  EXPECT_FALSE(platform::entry_exists(tree / "sub"));
}

}  // namespace
}  // namespace bs
