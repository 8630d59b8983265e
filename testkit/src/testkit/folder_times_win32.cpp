/*
 * Sets and checks a folder's fixed last-write time through Win32 handles, each opened for one call
 * and closed before the result is returned.
 */
#include <windows.h>

#include "testkit/folder_times.h"

namespace bs::testkit {
namespace {

// 1 January 1601 plus 0x01c00000 << 32 ticks of 100 ns: in the year 1965.
constexpr FILETIME kLongPast{0, 0x01c00000};

// CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. Sharing everything lets others
// keep reading, writing or deleting there meanwhile.
HANDLE open_folder(const std::filesystem::path& folder, DWORD access) {
  return CreateFileW(folder.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

bool set_folder_time_back(const std::filesystem::path& folder) {
  const HANDLE handle = open_folder(folder, FILE_WRITE_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // The null pointers leave the creation and last-access times as they are.
  const bool set = SetFileTime(handle, nullptr, nullptr, &kLongPast) != 0;
  CloseHandle(handle);
  return set;
}

bool folder_time_is_back(const std::filesystem::path& folder) {
  const HANDLE handle = open_folder(folder, FILE_READ_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE) return false;
  FILETIME written{};
  const bool read = GetFileTime(handle, nullptr, nullptr, &written) != 0;
  CloseHandle(handle);
  return read && written.dwLowDateTime == kLongPast.dwLowDateTime && written.dwHighDateTime == kLongPast.dwHighDateTime;
}

}  // namespace bs::testkit
