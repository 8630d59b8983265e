#include "spindel/manifest.h"

#include <gtest/gtest.h>

#include "game/game_folder.h"
#include "platform/platform.h"
#include "sha256/sha256.h"
#include "spindel/faulty_file_ops.h"
#include "spindel/game_paths.h"
#include "testkit/files.h"
#include "testkit/game_folder.h"
#include "testkit/temp_dir.h"
#include "text/utf8.h"

namespace bs {
namespace {

namespace fs = std::filesystem;

const std::string kDigest = "2c26b46b68ffc68ff99b453c1d30413413422d706483bfa0f98a5e886266e7ae";

class ManifestTest : public testing::Test {
 protected:
  ManifestTest() : root_(testkit::make_game_folder(dir_.path() / "SCCT")) { fs::create_directories(tool_folder(root_)); }

  testkit::TempDir dir_{"manifest"};
  fs::path root_;
};

TEST_F(ManifestTest, WritesExactlyTheElevenLinesAndReadsThemBack) {
  InstallManifest manifest;
  manifest.version = std::string(kToolVersion);
  manifest.files = {{"System\\d3d9.dll", FileOrigin::replaced, kDigest}};
  manifest.dirs = {"System\\BriscaSpindle"};
  ASSERT_TRUE(write_install_manifest(manifest, root_).has_value());

  EXPECT_EQ(testkit::read_text(manifest_path(root_)),
            "; Brisca Spindle install manifest. What is listed here was created or replaced by the tool\r\n"
            "; and is removed or put back on uninstall. Do not edit.\r\n"
            "[install]\r\n"
            "tool=brisca-spindle\r\n"
            "version=2.01\r\n"
            "[files]\r\n"
            "System\\d3d9.dll=replaced," + kDigest + "\r\n"
            "[dirs]\r\n"
            "1=System\\BriscaSpindle\r\n"
            "[content]\r\n"
            "[content-dirs]\r\n"
            "[end]\r\n");
  EXPECT_EQ(read_install_manifest(root_), manifest);
  EXPECT_TRUE(platform::leftover_temp_files(manifest_path(root_)).empty());
}

TEST_F(ManifestTest, RoundTripsEveryListInOrder) {
  InstallManifest manifest;
  manifest.version = "";
  manifest.files = {{"System\\plugins\\BriscaSpindle.asi", FileOrigin::created, kDigest},
                    {"System\\dsound.dll", FileOrigin::replaced, ""},
                    {"System\\d3d9.dll", FileOrigin::created, kDigest}};
  manifest.dirs = {"System\\BriscaSpindle", "System\\BriscaSpindle\\backup", "System\\plugins"};
  manifest.content = {"System\\BriscaSpindle\\content\\Data\\a.mgm", "System\\BriscaSpindle\\content\\b.usx"};
  manifest.content_dirs = {"System\\BriscaSpindle\\content\\Data"};
  ASSERT_TRUE(write_install_manifest(manifest, root_).has_value());
  EXPECT_EQ(read_install_manifest(root_), manifest);

  // Rewriting replaces the whole file.
  manifest.files.pop_back();
  manifest.content.clear();
  ASSERT_TRUE(write_install_manifest(manifest, root_).has_value());
  EXPECT_EQ(read_install_manifest(root_), manifest);
}

// The mark of a manifest whose created entries this version's install decided: written in the
// install section and read back; only its own word counts, and its absence (every earlier build)
// proves nothing.
TEST_F(ManifestTest, TheMarkOfProvenCreatedEntriesRoundTrips) {
  InstallManifest manifest;
  manifest.version = "2.01";
  manifest.files = {{"System\\d3d9.dll", FileOrigin::created, kDigest}};
  manifest.created_proven = true;
  EXPECT_NE(manifest_text(manifest).find("[install]\r\ntool=brisca-spindle\r\nversion=2.01\r\ncreated=proven\r\n"),
            std::string::npos)
      << manifest_text(manifest);
  ASSERT_TRUE(write_install_manifest(manifest, root_).has_value());
  const auto read = read_install_manifest(root_);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, manifest);
  EXPECT_TRUE(created_entries_proven(*read));

  for (const auto& [line, proven] : {std::pair{"", false}, {"created=yes\r\n", false}, {"created=\r\n", false},
                                     {"created=proven\r\n", true}}) {
    SCOPED_TRACE(line);
    testkit::write_text(manifest_path(root_),
                        std::string("[install]\r\nversion=2.01\r\n") + line + "[files]\r\nSystem\\d3d9.dll=created,\r\n");
    const auto loaded = read_install_manifest(root_);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(created_entries_proven(*loaded), proven);
  }
}

TEST_F(ManifestTest, ReadsHandEditedFilesWithoutComplaint) {
  testkit::write_text(manifest_path(root_),
                      "[install]\r\n"
                      "[files]\r\n"
                      "System\\d3d9.dll = Replaced , ab\r\n"
                      "System\\dsound.dll=replaced\r\n"
                      "System\\x.dll=anything, cd ,more\r\n"
                      "System\\d3d9.dll=replaced,ef\r\n"
                      "; System\\y.dll=created,00\r\n"
                      "[dirs]\r\n"
                      "7=System\\BriscaSpindle\r\n"
                      "x=System\\plugins\r\n"
                      "[other]\r\n"
                      "1=ignored\r\n");
  const auto manifest = read_install_manifest(root_);
  ASSERT_TRUE(manifest.has_value());
  EXPECT_EQ(manifest->version, "");
  // The format's words count in any letter case; another word is a kind the format does not define.
  const std::vector<ManifestFile> files = {{"System\\d3d9.dll", FileOrigin::replaced, "ab"},
                                           {"System\\dsound.dll", FileOrigin::replaced, ""},
                                           {"System\\x.dll", FileOrigin::unknown, "cd ,more"},
                                           {"System\\d3d9.dll", FileOrigin::replaced, "ef"}};
  EXPECT_EQ(manifest->files, files);
  EXPECT_EQ(manifest->dirs, (std::vector<std::string>{"System\\BriscaSpindle", "System\\plugins"}));
  EXPECT_TRUE(manifest->content.empty());
}

TEST_F(ManifestTest, MissingFolderOrUnreadableManifest) {
  EXPECT_EQ(read_install_manifest(root_), std::nullopt);
  fs::create_directory(manifest_path(root_));
  EXPECT_EQ(read_install_manifest(root_), std::nullopt) << "a folder named install.ini means not installed";
  // A run that acts on it names the folder and the step, never taking it for no manifest.
  EXPECT_EQ(load_install_manifest(root_).error(),
            path_to_utf8(manifest_path(root_)) +
                " is a folder, not the install manifest: the tool never makes a folder of that name, and cannot write "
                "its manifest while one stands there. Nothing was changed. Move that folder out of " +
                path_to_utf8(tool_folder(root_)) + " (look inside it first: what it holds is not the tool's), then "
                "run --install or --uninstall again.");
  fs::remove(manifest_path(root_));
  testkit::write_text(manifest_path(root_), "");
  EXPECT_EQ(read_install_manifest(root_), InstallManifest{}) << "for the status an empty manifest still means installed";
  EXPECT_TRUE(load_install_manifest(root_).error().starts_with(
      "The install manifest could not be read: " + path_to_utf8(manifest_path(root_)) + ": it is empty. "))
      << "a run that acts on it never takes it for an empty one";
}

TEST_F(ManifestTest, FailedWriteKeepsTheOldManifestAndNamesThePath) {
  InstallManifest old;
  old.version = "2.00";
  old.files = {{"System\\d3d9.dll", FileOrigin::replaced, kDigest}};
  ASSERT_TRUE(write_install_manifest(old, root_).has_value());
  // A temporary file that cannot be written makes the write fail before the old file is touched.
  FaultyFileOps full;
  full.fail(FaultyFileOps::Op::write, FaultyFileOps::any(), disk_full_error());
  InstallManifest changed = old;
  changed.files.clear();
  const auto result = write_install_manifest(changed, root_, full);
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().starts_with("The install manifest could not be written to " +
                                         path_to_utf8(manifest_path(root_)) + ": "))
      << result.error();
  EXPECT_TRUE(result.error().ends_with(".")) << result.error();
  EXPECT_EQ(read_install_manifest(root_), old);

  // The tool folder is not created by the manifest writer.
  const fs::path other = testkit::make_game_folder(dir_.path() / "Other");
  EXPECT_FALSE(write_install_manifest(old, other).has_value());
}

TEST(ManifestPaths, RelativeFormUnderTheRootAndWholeOutsideIt) {
  const fs::path root = fs::path("games") / "SCCT";
  EXPECT_EQ(manifest_relative_path(root, root / "System" / "plugins" / "BriscaSpindle.asi"),
            "System\\plugins\\BriscaSpindle.asi");
  EXPECT_EQ(manifest_relative_path(root / "", root / "System"), "System");
  EXPECT_EQ(manifest_relative_path(root, fs::path("games") / "SCCT2" / "System"), "games\\SCCT2\\System");
  EXPECT_EQ(manifest_relative_path(root, fs::path("other/x/y")), "other\\x\\y");
}

TEST(ManifestPaths, EntriesThatLeaveTheGameFolderAreRefused) {
  const fs::path root = fs::path("games") / "SCCT";
  struct Case {
    const char* entry;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"System\\d3d9.dll", true},
      {"System/plugins/BriscaSpindle.asi", true},
      {".\\System\\x", false},
      {"System\\..hidden", true},
      {"..\\Windows\\System32\\drivers", false},
      {"System\\..\\..\\x", false},
      {"System/../../x", false},
      {"..", false},
      {"System\\...\\x", false},
      {"System\\.. \\x", false},
      {"\\Windows\\win.ini", false},
      {"/etc/passwd", false},
      {"\\\\server\\share\\x", false},
      {"C:\\Windows\\win.ini", false},
      {"c:Windows", false},
      {"", false},
      {".\\", false},
      // A level may not take the place of the whole path, as a drive or stream would on Windows.
      {"System\\C:\\Windows\\win.ini", false},
      {"System\\C:..\\C:..\\x", false},
      {"System\\d3d9.dll:hidden", false},
      {"System\\CON", false},
      {"System\\a\x01" "b.dll", false},
  };
  for (const Case& c : cases) {
    const auto path = manifest_entry_path(root, c.entry);
    EXPECT_EQ(path.has_value(), c.accepted) << c.entry;
    if (!path) {
      EXPECT_EQ(path.error(), std::string(c.entry) + ": not a path inside the game folder, left alone");
    }
  }
  EXPECT_EQ(manifest_entry_path(root, "System\\d3d9.dll"), root / "System" / "d3d9.dll");

  // Longer than Windows can open: refused from its text alone, however many levels it has.
  std::string deep = "System";
  for (int i = 0; i < 40'000; ++i) deep += "\\a";
  EXPECT_EQ(manifest_entry_path(root, deep).error(), deep + ": longer than Windows allows for a path, left alone");
  EXPECT_TRUE(manifest_entry_path(root, "System\\" + std::string(200, 'a')));
}

// A game named by a relative path ("--game ." from inside it) keeps its entries inside it.
TEST(ManifestPaths, ARelativeGameFolderWorksAlike) {
  for (const fs::path& root : {fs::path("."), fs::path(""), fs::path("game")}) {
    const auto path = manifest_entry_path(root, "System\\d3d9.dll");
    ASSERT_TRUE(path) << root;
    EXPECT_FALSE(check_no_link_below(root, *path)) << root;
    EXPECT_FALSE(manifest_entry_path(root, "..\\x.dll")) << root;
    EXPECT_EQ(check_no_link_below(root, fs::path("..") / "x.dll"), outside_game_folder_error()) << root;
  }
}

TEST(ManifestPaths, ContentEntriesStayInTheContentFolder) {
  const fs::path root = fs::path("games") / "SCCT";
  for (const char* entry : {"System\\BriscaSpindle\\content\\Data\\a.utx", "system/briscaspindle/CONTENT/b.dds"}) {
    EXPECT_TRUE(content_entry_path(root, entry)) << entry;
  }
  for (const char* entry : {"System\\BriscaSpindle\\content", "System\\BriscaSpindle\\install.ini",
                            "System\\d3d9.dll", "Data\\content\\a.utx", "System\\BriscaSpindle\\contents\\a"}) {
    EXPECT_EQ(content_entry_path(root, entry).error(), std::string(entry) + ": not a content file of this tool, left alone");
  }
  EXPECT_EQ(content_entry_path(root, "System\\BriscaSpindle\\content\\..\\..\\d3d9.dll").error(),
            "System\\BriscaSpindle\\content\\..\\..\\d3d9.dll: not a path inside the game folder, left alone");
}

// The journal of a run in progress is written only while it holds something, and read back.
TEST_F(ManifestTest, TheJournalOfOriginalsRoundTrips) {
  InstallManifest manifest;
  manifest.version = "2.01";
  manifest.files = {{"System\\d3d9.dll", FileOrigin::replaced, kDigest}};
  set_original_digest(manifest, "System\\d3d9.dll", "ab");
  set_original_digest(manifest, "system\\D3D9.dll", "cd");
  EXPECT_EQ(manifest.originals, (std::vector<OriginalDigest>{{"system\\D3D9.dll", "cd"}}));
  ASSERT_TRUE(write_install_manifest(manifest, root_));
  EXPECT_TRUE(testkit::read_text(manifest_path(root_)).ends_with("[content-dirs]\r\n[originals]\r\nsystem\\D3D9.dll=cd\r\n[end]\r\n"));
  const auto back = read_install_manifest(root_);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, manifest);
  EXPECT_EQ(*original_digest(*back, "System\\d3d9.dll"), "cd");
  EXPECT_EQ(original_digest(*back, "System\\dsound.dll"), nullptr);
}

// The look of each original is written as hexadecimal attributes and a time, read back as it
// was; a line that is not both numbers is left out, and attributes a look does not keep are dropped.
TEST_F(ManifestTest, TheLooksOfOriginalsRoundTrip) {
  InstallManifest manifest;
  manifest.version = "2.01";
  manifest.files = {{"System\\d3d9.dll", FileOrigin::replaced, kDigest}};
  set_original_digest(manifest, "System\\d3d9.dll", "ab");
  set_original_look(manifest, "System\\d3d9.dll", FileLook{kAttributeReadOnly, 5});
  set_original_look(manifest, "system\\D3D9.dll", FileLook{kAttributeHidden | kAttributeSystem, 127'000'000'000'000'000});
  ASSERT_TRUE(write_install_manifest(manifest, root_));
  EXPECT_NE(testkit::read_text(manifest_path(root_)).find("[original-looks]\r\nsystem\\D3D9.dll=6,127000000000000000\r\n"),
            std::string::npos);
  const auto back = read_install_manifest(root_);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, manifest);
  EXPECT_EQ(*original_look(*back, "System\\d3d9.dll"), (FileLook{kAttributeHidden | kAttributeSystem, 127'000'000'000'000'000}));

  std::string text = testkit::read_text(manifest_path(root_));
  text.replace(text.find("[end]"), 5, "System\\a.dll=x1,5\r\nSystem\\b.dll=1\r\nSystem\\c.dll=1,\r\nSystem\\e.dll=ff,7\r\n[end]");
  testkit::write_text(manifest_path(root_), text);
  const auto edited = read_install_manifest(root_);
  ASSERT_TRUE(edited);
  EXPECT_EQ(edited->original_looks,
            (std::vector<OriginalLook>{{"system\\D3D9.dll", {kAttributeHidden | kAttributeSystem, 127'000'000'000'000'000}},
                                       {"System\\e.dll", {kKeptAttributes, 7}}}));
}

// The earlier content a build has set aside is listed after everything else while the build is
// under way, also when it is none; afterwards the section is gone.
TEST_F(ManifestTest, HeldContentIsWrittenOnlyWhileABuildIsUnderWay) {
  InstallManifest manifest;
  manifest.version = "2.01";
  manifest.content = {"System\\BriscaSpindle\\content\\Data\\a.utx", "System\\BriscaSpindle\\content\\Data\\b.dds"};
  manifest.content_held = {"System\\BriscaSpindle\\content\\Data\\a.utx"};
  set_original_digest(manifest, "System\\d3d9.dll", "cd");
  ASSERT_TRUE(write_install_manifest(manifest, root_));
  const std::string text = testkit::read_text(manifest_path(root_));
  EXPECT_TRUE(text.ends_with("[originals]\r\nSystem\\d3d9.dll=cd\r\n"
                             "[content-held]\r\n1=System\\BriscaSpindle\\content\\Data\\a.utx\r\n[end]\r\n"))
      << text;
  EXPECT_EQ(read_install_manifest(root_), manifest);

  manifest.content_held.emplace();
  ASSERT_TRUE(write_install_manifest(manifest, root_));
  EXPECT_TRUE(testkit::read_text(manifest_path(root_)).ends_with("[content-held]\r\n[end]\r\n"));
  EXPECT_EQ(read_install_manifest(root_), manifest);

  manifest.content_held.reset();
  ASSERT_TRUE(write_install_manifest(manifest, root_));
  EXPECT_EQ(testkit::read_text(manifest_path(root_)).find("content-held"), std::string::npos);
  EXPECT_EQ(read_install_manifest(root_), manifest);
}

// The stamp of a content file (its size and time) is written with the digest it was taken with,
// in a section of its own that earlier versions skip (their digests stay as they read them), and
// read back onto that digest; a line that is not digest, size and time, or whose digest its path
// has none of, is left out, and a manifest without the section reads the digests alone.
TEST_F(ManifestTest, TheStampsOfTheContentRoundTripBesideTheirDigests) {
  const std::string a = "System\\BriscaSpindle\\content\\Data\\a.utx";
  const std::string b = "System\\BriscaSpindle\\content\\Data\\b.dds";
  InstallManifest manifest;
  manifest.version = "2.01";
  manifest.content = {a, b};
  manifest.content_digests = {{a, "aa", FileStamp{12, 133'000'000'000'000'000}}, {a, "ab"}, {b, "bb", FileStamp{0, 5}}};
  ASSERT_TRUE(write_install_manifest(manifest, root_));
  const std::string text = testkit::read_text(manifest_path(root_));
  EXPECT_NE(text.find("[content-digests]\r\n" + a + "=aa\r\n" + a + "=ab\r\n" + b + "=bb\r\n[content-stamps]\r\n" + a +
                      "=aa,12,133000000000000000\r\n" + b + "=bb,0,5\r\n[end]"),
            std::string::npos)
      << text;
  EXPECT_EQ(read_install_manifest(root_), manifest);

  std::string edited = text;
  edited.replace(edited.find("[end]"), 5,
                 "System\\x.utx=aa,1,2\r\n" + b + "=cc,1,2\r\n" + a + "=ab,x,2\r\n" + a + "=ab,3\r\n" + a +
                     "=AB,7,8\r\n[end]");
  testkit::write_text(manifest_path(root_), edited);
  auto stamped = manifest;
  stamped.content_digests[1].stamp = FileStamp{7, 8};
  EXPECT_EQ(read_install_manifest(root_), stamped);

  std::string without = text;
  without.erase(without.find("[content-stamps]"), without.find("[end]") - without.find("[content-stamps]"));
  testkit::write_text(manifest_path(root_), without);
  auto bare = manifest;
  for (ContentDigest& content : bare.content_digests) content.stamp.reset();
  EXPECT_EQ(read_install_manifest(root_), bare);
}

TEST(ManifestDigest, FileDigestTextOrError) {
  testkit::TempDir dir("manifest");
  testkit::write_text(dir.path() / "foo.dll", "foo");
  EXPECT_EQ(file_sha256_hex(dir.path() / "foo.dll"), kDigest);
  EXPECT_FALSE(file_sha256_hex(dir.path() / "missing.dll").has_value());
  EXPECT_FALSE(file_sha256_hex(dir.path()).has_value()) << "a folder has no digest";
}

}  // namespace
}  // namespace bs

namespace bs {
namespace {

// Manifest paths name one file as Windows does: "System.\d3d9.dll", "system\D3D9.DLL" and
// "System/d3d9.dll" are the same entry. Their keys, by which long lists are matched, agree.
TEST(SameEntry, ComparesAsWindowsComparesNames) {
  const struct {
    std::string_view a, b;
    bool same;
  } rows[] = {
      {"System\\d3d9.dll", "System\\d3d9.dll", true},
      {"System\\d3d9.dll", "system\\D3D9.DLL", true},
      {"System\\d3d9.dll", "System/d3d9.dll", true},
      {"System\\d3d9.dll", "System.\\d3d9.dll", true},
      {"System\\d3d9.dll", "System \\d3d9.dll. ", true},
      {"System\\d3d9.dll", "System\\\\.\\d3d9.dll", true},
      {"System\\d3d9.dll", "System\\d3d9.dl", false},
      {"System\\d3d9.dll", "System\\plugins\\d3d9.dll", false},
      {"System\\d3d9.dll", "d3d9.dll", false},
      {"System\\...", "System\\...", true},
      {"System\\...", "System\\..", false},
      {"System\\a b", "System\\a\\b", false},
      {"System\\ab", "System\\a\\b", false},
      {"", "", true},
      {"", ".", true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(same_entry(row.a, row.b), row.same) << row.a << " | " << row.b;
    EXPECT_EQ(same_entry(row.b, row.a), row.same) << row.b << " | " << row.a;
    EXPECT_EQ(entry_key(row.a) == entry_key(row.b), row.same) << row.a << " | " << row.b;
  }
}

}  // namespace
}  // namespace bs
