// Holds a file open the way a program that has loaded it as a DLL does: others may read it, but
// nobody may replace, delete or write it. The shell tests start it to stand for another program
// in the game folder.
// Usage: hold_file <file> <ready marker> <release marker> [exclusive|delete]: it opens the file,
// creates the ready marker, and closes the file and ends once the release marker exists (or after
// two minutes). Exit codes: 0 released, 1 the file could not be opened, 2 not released in time.
// With "exclusive" nobody may even read it. With "delete" others may delete it meanwhile, as a
// program that reads a file without standing in anyone's way does: the deleted file stays until
// it is closed.
#include <windows.h>

#include <string_view>

int wmain(int argc, wchar_t** argv) {
  const std::wstring_view mode = argc == 5 ? std::wstring_view(argv[4]) : std::wstring_view();
  if (argc != 4 && !(argc == 5 && (mode == L"exclusive" || mode == L"delete"))) return 1;
  const DWORD sharing = mode == L"exclusive" ? 0 : mode == L"delete" ? FILE_SHARE_READ | FILE_SHARE_DELETE : FILE_SHARE_READ;
  HANDLE held = CreateFileW(argv[1], GENERIC_READ, sharing, nullptr, OPEN_EXISTING, 0, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 1;
  HANDLE ready = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (ready != INVALID_HANDLE_VALUE) CloseHandle(ready);
  for (int waited = 0; waited < 120000; waited += 20) {
    if (GetFileAttributesW(argv[3]) != INVALID_FILE_ATTRIBUTES) {
      CloseHandle(held);
      return 0;
    }
    Sleep(20);
  }
  CloseHandle(held);
  return 2;
}
