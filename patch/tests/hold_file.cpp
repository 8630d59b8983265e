// Holds a file open the way a program that has loaded it as a DLL does: others may read it, but
// nobody may replace, delete or write it (with a fourth argument "exclusive", nobody may even read
// it). The shell tests start it to stand for another program in the game folder.
// Usage: hold_file <file> <ready marker> <release marker> [exclusive]: it opens the file,
// creates the ready marker, and closes the file and ends once the release marker exists (or after
// two minutes). Exit codes: 0 released, 1 the file could not be opened, 2 not released in time.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc != 4 && !(argc == 5 && lstrcmpW(argv[4], L"exclusive") == 0)) return 1;
  const DWORD sharing = argc == 5 ? 0 : FILE_SHARE_READ;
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
