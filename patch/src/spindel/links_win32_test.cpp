// Junctions made with the Windows API in the tool's folders: never entered, removed as
// themselves. Where the system makes none (Wine), the test skips; the shell test exe_links covers
// Wine's own Unix links.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "spindel/file_ops.h"
#include "spindel/game_paths.h"
#include "testkit/files.h"
#include "testkit/game_folder.h"
#include "testkit/temp_dir.h"

namespace bs {
namespace {

namespace fs = std::filesystem;

// Makes `link` (a new folder) a junction to `target`; false where the system refuses.
bool make_junction(const fs::path& link, const fs::path& target) {
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  HANDLE handle = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const std::wstring substitute = L"\\??\\" + target.wstring();
  const auto bytes = static_cast<USHORT>(substitute.size() * sizeof(wchar_t));
  // The mount point's reparse data: tag, data length, reserved, then the substitute and print
  // names (offsets and lengths), the substitute name with its NUL and an empty print name.
  alignas(8) unsigned char buffer[2048] = {};
  const USHORT data_length = static_cast<USHORT>(8 + bytes + 2 + 2);
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(buffer, &tag, 4);
  std::memcpy(buffer + 4, &data_length, 2);
  const USHORT names[4] = {0, bytes, static_cast<USHORT>(bytes + 2), 0};
  std::memcpy(buffer + 8, names, sizeof names);
  std::memcpy(buffer + 16, substitute.c_str(), bytes);
  DWORD returned = 0;
  const bool made = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer, 8 + data_length, nullptr, 0, &returned,
                                    nullptr) != 0;
  CloseHandle(handle);
  if (!made) RemoveDirectoryW(link.c_str());
  return made;
}

TEST(JunctionsInTheToolFolders, AreRefusedAndRemovedAsThemselves) {
  testkit::TempDir dir("junction");
  const fs::path root = testkit::make_game_folder(dir.path() / "game");
  const fs::path outside = dir.path() / "outside";
  testkit::write_text(outside / "canary.txt", "canary");
  const fs::path tool = root / "System" / "BriscaSpindle";
  fs::create_directories(tool);
  if (!make_junction(tool / "content.bs-new", outside)) GTEST_SKIP() << "this system makes no junctions";
  for (const fs::path& link : {tool / "content.bs-new", tool / "backup"}) {
    SCOPED_TRACE(link.string());
    if (!platform::entry_exists(link)) {
      ASSERT_TRUE(make_junction(link, outside));
    }
    EXPECT_TRUE(platform::is_link(link));
    EXPECT_EQ(check_no_link_below(root, link / "x.dll"), platform::link_refused_error());
    EXPECT_FALSE(platform::is_folder(link));
    EXPECT_TRUE(remove_tree(link));
    EXPECT_FALSE(platform::entry_exists(link));
    EXPECT_EQ(testkit::read_text(outside / "canary.txt"), "canary");
  }
}

}  // namespace
}  // namespace bs
