#include "fileio/checked_entry.h"

#include <gtest/gtest.h>


#include "testkit/files.h"
#include "testkit/temp_dir.h"
#include "testkit/links.h"

namespace bs::checked {
namespace {

namespace fs = std::filesystem;

// Which reparse points lead elsewhere: the tags that name another place and Wine's tag 0 are
// links; the tags that store the entry itself another way are not.
TEST(CheckedEntryRule, ReparseTags) {
  struct Row {
    const char* what;
    std::uint32_t tag;
    bool link;
  };
  const Row rows[] = {
      {"symbolic link", 0xA000000Cu, true},
      {"junction or mount point", 0xA0000003u, true},
      {"Wine's Unix link to a folder", 0u, true},
      {"AF_UNIX socket", 0x80000023u, false},
      {"OneDrive cloud file", 0x9000001Au, false},
      {"OneDrive cloud folder", 0x9000701Au, false},
      {"deduplicated file", 0x80000013u, false},
      {"WOF-compressed file", 0x80000017u, false},
      {"app execution alias", 0x8000001Bu, false},
      {"any name surrogate", 0x20000001u, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(tag_leads_elsewhere(row.tag), row.link);
    for (const bool folder : {false, true}) {
      const EntryKind plain = folder ? EntryKind::folder : EntryKind::file;
      EXPECT_EQ(classify({folder, true, row.tag, true}), row.link ? EntryKind::link : plain);
    }
  }
}

// An entry the system opened somewhere else than at its path is a link whatever its attributes
// say: that is how Wine shows a Unix link to a file (a plain file, no reparse flag).
TEST(CheckedEntryRule, AnEntryOpenedElsewhereIsALink) {
  EXPECT_EQ(classify({false, false, 0, true}), EntryKind::file);
  EXPECT_EQ(classify({true, false, 0, true}), EntryKind::folder);
  EXPECT_EQ(classify({false, false, 0, false}), EntryKind::link);
  EXPECT_EQ(classify({true, true, 0x9000701Au, false}), EntryKind::link);
}

// Every operation refuses a link at the entry and at any level between the root and the entry,
// and what the link leads to stays as it was.
TEST(CheckedEntryOps, RefuseLinksAtTheEntryAndBelowTheRoot) {
  testkit::TempDir dir("checked");
  const fs::path root = dir.path() / "game";
  const fs::path outside = dir.path() / "outside";
  testkit::write_text(outside / "canary.txt", "canary");
  testkit::write_text(root / "real" / "file.txt", "mine");
  std::error_code ec;
  ec = testkit::make_link(outside, root / "linked", true);
  if (ec) GTEST_SKIP() << "this system makes no links";
  ASSERT_FALSE(testkit::make_link(outside / "canary.txt", root / "real" / "file link"));
  const fs::path through = root / "linked" / "canary.txt";
  const fs::path file_link = root / "real" / "file link";
  const std::uint8_t byte[] = {'x'};

  for (const fs::path& path : {through, file_link}) {
    SCOPED_TRACE(path.string());
    const bool at_entry = path == file_link;
    EXPECT_EQ(remove(root, path, Removal::file), link_refused_error());
    EXPECT_EQ(rename(root, path, root / "real" / "moved.txt", true), link_refused_error());
    EXPECT_EQ(rename(root, root / "real" / "file.txt", path, true), link_refused_error());
    EXPECT_EQ(write_at(root, path, 0, byte), link_refused_error());
    EXPECT_EQ(open_file(root, path, Access::read).error(), link_refused_error());
    EXPECT_EQ(create_file(root, path).error(), link_refused_error());
    EXPECT_EQ(set_read_only(root, path, true), link_refused_error());
    const auto kind = kind_of(root, path);
    if (at_entry) {
      EXPECT_EQ(kind.value(), EntryKind::link);
    } else {
      EXPECT_EQ(kind.error(), link_refused_error());
    }
  }
  EXPECT_EQ(list(root, root / "linked").error(), link_refused_error());
  EXPECT_EQ(create_folder(root, root / "linked" / "new"), link_refused_error());
  EXPECT_EQ(testkit::read_text(outside / "canary.txt"), "canary");
  EXPECT_EQ(testkit::read_text(root / "real" / "file.txt"), "mine");
  // The link itself goes as a link. Under Wine a Unix link to a file opens as its target, and a
  // removal through that handle would delete the target: it is refused and stays.
  if (testkit::running_under_wine()) {
    EXPECT_EQ(remove(root, file_link, Removal::link), link_refused_error());
  } else {
    EXPECT_FALSE(remove(root, file_link, Removal::link));
    EXPECT_FALSE(fs::exists(fs::symlink_status(file_link)));
  }
  EXPECT_EQ(testkit::read_text(outside / "canary.txt"), "canary");
}

// A broken link is named for what it is: natively a link, which every system shows; under Wine
// something the program cannot see (no listing shows a dangling Unix link, yet its name is taken
// and its folder cannot be removed), with what to do. Neither is ever taken for a missing entry.
TEST(CheckedEntryOps, BrokenLinksAreNamedNeverTakenForNothing) {
  testkit::TempDir dir("checked");
  const fs::path root = dir.path() / "game";
  const fs::path folder = root / "System" / "content";
  const fs::path broken = folder / "gone.usx";
  fs::create_directories(folder);
  if (testkit::make_link(dir.path() / "nowhere", broken)) GTEST_SKIP() << "this system makes no links";
  const bool wine = testkit::running_under_wine();

  EXPECT_EQ(hidden_at(root, broken), wine);
  EXPECT_FALSE(hidden_at(root, folder / "free.usx"));
  EXPECT_FALSE(fs::exists(folder / "free.usx"));
  EXPECT_EQ(create_file(root, broken).error(), wine ? hidden_entry_error() : link_refused_error());
  EXPECT_EQ(write_new_file(root, broken, std::vector<std::uint8_t>{1}),
            wine ? hidden_entry_error() : link_refused_error());
  const std::error_code removed = remove(root, folder, Removal::empty_folder);
  if (wine) {
    EXPECT_EQ(removed, hidden_entry_error());
    EXPECT_NE(removed.message().find("remove it by hand"), std::string::npos) << removed.message();
  } else {
    EXPECT_EQ(removed, std::errc::directory_not_empty);
  }
  EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));

  // Once the link is gone, the folder goes.
  testkit::remove_links_below(broken);
  EXPECT_FALSE(remove(root, folder, Removal::empty_folder));
}

// The plain paths work: a new file, a write in place, a rename over a file, a listing and the
// removals; a new file never replaces what stands at its name.
TEST(CheckedEntryOps, PlainEntries) {
  testkit::TempDir dir("checked");
  const fs::path root = dir.path() / "game";
  fs::create_directories(root / "System");
  const fs::path file = root / "System" / "a.bin";
  const std::uint8_t bytes[] = {1, 2, 3, 4};
  const std::uint8_t two[] = {9, 9};
  const std::error_code written = write_new_file(root, file, bytes);
  ASSERT_FALSE(written) << written.message();
  EXPECT_FALSE(write_new_file(root, file, bytes) == std::error_code{});
  ASSERT_FALSE(write_at(root, file, 1, two));
  EXPECT_EQ(read_file(root, file).value(), (std::vector<std::uint8_t>{1, 9, 9, 4}));
  ASSERT_FALSE(write_new_file(root, root / "System" / "b.bin", two));
  ASSERT_FALSE(rename(root, root / "System" / "b.bin", file, true));
  EXPECT_EQ(read_file(root, file).value(), (std::vector<std::uint8_t>{9, 9}));
  EXPECT_EQ(list(root, root / "System").value(), std::vector<fs::path>{file});
  EXPECT_EQ(kind_of(root, root / "System").value(), EntryKind::folder);
  EXPECT_EQ(kind_of(root, root / "missing").error(), std::errc::no_such_file_or_directory);
  ASSERT_FALSE(create_folder(root, root / "System" / "sub"));
  EXPECT_FALSE(remove(root, root / "System" / "sub", Removal::file) == std::error_code{});
  ASSERT_FALSE(remove(root, root / "System" / "sub", Removal::empty_folder));
  ASSERT_FALSE(remove(root, file, Removal::file));
  EXPECT_TRUE(fs::is_empty(root / "System"));
}

// The reads of files the tool never writes follow a link to what it leads to, and the quick looks
// tell a file, a folder and a link apart without opening anything.
TEST(CheckedEntryReads, ReadsFollowLinksAndLooksTellWhatStands) {
  testkit::TempDir dir("checked");
  const fs::path file = dir.path() / "data.bin";
  testkit::write_text(file, "abcdef");
  const auto read_all = [](const fs::path& path) {
    std::string text;
    auto opened = open_to_read(path);
    if (!opened) return std::string("error: ") + opened.error().message();
    EXPECT_TRUE(opened->on_disk());
    std::uint8_t chunk[4];
    for (;;) {
      const auto got = opened->read_some(chunk);
      if (!got || *got == 0) return text;
      text.append(reinterpret_cast<const char*>(chunk), *got);
    }
  };
  EXPECT_EQ(read_all(file), "abcdef");
  EXPECT_FALSE(open_to_read(dir.path() / "missing.bin"));
  EXPECT_EQ(classify(shown_facts(file).value()), EntryKind::file);
  EXPECT_EQ(classify(shown_facts(dir.path()).value()), EntryKind::folder);
  EXPECT_FALSE(shown_facts(dir.path() / "missing.bin"));
  EXPECT_TRUE(leads_to_file(file));
  EXPECT_FALSE(leads_to_file(dir.path()));

  const fs::path link = dir.path() / "link.bin";
  if (testkit::make_link(file, link)) GTEST_SKIP() << "this system makes no links";
  EXPECT_EQ(read_all(link), "abcdef");
  EXPECT_TRUE(leads_to_file(link));
  // Under Wine a Unix link to a file shows as the file itself; the checked operations that act on
  // it see the link through their handle.
  if (!testkit::running_under_wine()) {
    EXPECT_EQ(classify(shown_facts(link).value()), EntryKind::link);
  }
}

}  // namespace
}  // namespace bs::checked
