/*
 * Sorts out folders by their attributes, then opens the path and lets the handle's type decide
 * whether anything is read. Errors after the open wait in a variable until the handle is closed.
 */
#include <windows.h>

#include <algorithm>

#include "platform/file_prefix.h"

namespace bs::platform {
namespace {

std::error_code system_error() { return {static_cast<int>(GetLastError()), std::system_category()}; }

}  // namespace

std::expected<FilePrefix, std::error_code> read_file_prefix(const std::filesystem::path& path, std::size_t limit) {
  FilePrefix prefix;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // Has to come before the open: CreateFileW without backup semantics refuses a folder with an
  // access error, which would be returned as a failure instead of `not_a_file`.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    prefix.kind = FilePrefix::Kind::not_a_file;
    return prefix;
  }
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return prefix;
    return std::unexpected(std::error_code(static_cast<int>(error), std::system_category()));
  }
  std::error_code failure;
  if (GetFileType(file) != FILE_TYPE_DISK) {
    prefix.kind = FilePrefix::Kind::not_a_file;
  } else {
    failure = read_prefix_bytes(prefix, limit, [file](std::uint8_t* into, std::size_t size)
                                                   -> std::expected<std::size_t, std::error_code> {
      DWORD got = 0;
      // ReadFile counts in a DWORD, so a wider size is capped before the cast. A request for 3 MiB
      // reads at most 1 MiB and reports that shorter count.
      const auto chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
      if (!ReadFile(file, into, chunk, &got, nullptr)) return std::unexpected(system_error());
      return got;
    });
  }
  CloseHandle(file);
  if (failure) return std::unexpected(failure);
  return prefix;
}

}  // namespace bs::platform
