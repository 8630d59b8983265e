// Spellings of a game folder that only Windows has: literal paths ("\\?\"), which name exactly
// the folder they spell, and device paths ("\\.\"), which Windows resolves like plain ones.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_folder.h"
#include "platform/platform.h"
#include "spindel/file_ops.h"
#include "testkit/files.h"
#include "testkit/game_folder.h"
#include "testkit/temp_dir.h"
#include "text/utf8.h"

namespace bs {
namespace {

namespace fs = std::filesystem;

// A game folder made through Win32 calls on a literal path, so that a name ending in a dot or a
// blank is kept as it is.
void make_literal_game(const std::wstring& root) {
  ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((root + L"\\System").c_str(), nullptr));
  for (const wchar_t* name : {L"\\System\\splintercell3.exe", L"\\System\\dynamic-pc.umd"}) {
    ASSERT_FALSE(platform::write_new_file(fs::path(root + name), testkit::bytes_of("game file")));
  }
}

// Removes folders whose names only a literal path reaches: the C library behind
// std::filesystem, and so the temporary folder's own clean-up, cannot.
struct LiteralFolders {
  std::vector<std::wstring> paths;
  ~LiteralFolders() {
    for (const std::wstring& path : paths) (void)remove_tree(path);
  }
};

TEST(LocateGameFolderWin32, ALiteralPathNamesExactlyTheFolderItSpells) {
  testkit::TempDir dir("literal");
  const std::wstring plain = dir.path().wstring();
  const std::wstring literal = L"\\\\?\\" + plain;
  testkit::make_game_folder(dir.path() / "SCCT");
  const LiteralFolders made{{literal + L"\\SCCT.", literal + L"\\Blank "}};
  make_literal_game(literal + L"\\SCCT.");
  make_literal_game(literal + L"\\Blank ");

  for (const std::wstring& given : {literal + L"\\SCCT.", literal + L"\\SCCT.\\", literal + L"\\SCCT.\\System",
                                    literal + L"\\SCCT.\\System\\splintercell3.exe"}) {
    const auto folder = locate_game_folder(given);
    ASSERT_TRUE(folder) << path_to_utf8(given);
    EXPECT_EQ(folder->root.wstring(), literal + L"\\SCCT.") << path_to_utf8(given);
    EXPECT_EQ(folder->container.wstring(), literal + L"\\SCCT.\\System\\dynamic-pc.umd");
  }
  const auto blank = locate_game_folder(literal + L"\\Blank ");
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->root.wstring(), literal + L"\\Blank ");

  // Plain and device spellings drop the trailing dot, as Windows does: they name the sibling.
  for (const std::wstring& given : {plain + L"\\SCCT.", L"\\\\.\\" + plain + L"\\SCCT.", plain + L"\\SCCT. \\System"}) {
    const auto folder = locate_game_folder(given);
    ASSERT_TRUE(folder) << path_to_utf8(given);
    EXPECT_EQ(folder->root.wstring(), plain + L"\\SCCT") << path_to_utf8(given);
  }

  // What Windows does not resolve in a literal path names no folder at all.
  for (const std::wstring& given : {literal + L"\\SCCT.\\..\\SCCT", literal + L"\\.\\SCCT", literal + L"/SCCT",
                                    literal + L"\\\\SCCT"}) {
    EXPECT_FALSE(locate_game_folder(given)) << path_to_utf8(given);
  }
}

// A game's files are found where the literal path says, and the volume's root of any spelling is
// never a game folder.
TEST(LocateGameFolderWin32, NoVolumeRootIsAGameFolder) {
  for (const wchar_t* root : {L"C:\\", L"\\\\?\\C:\\", L"\\\\?\\C:", L"\\\\.\\C:\\", L"\\\\?\\UNC\\server\\share",
                              L"\\\\server\\share\\"}) {
    EXPECT_TRUE(platform::is_volume_root(root)) << path_to_utf8(root);
  }
  testkit::TempDir dir("volume");
  EXPECT_FALSE(platform::is_volume_root(dir.path()));
  EXPECT_FALSE(platform::is_volume_root(L"\\\\?\\" + dir.path().wstring()));
}

}  // namespace
}  // namespace bs
