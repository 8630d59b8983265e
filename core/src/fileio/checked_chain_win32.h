#pragma once
// The Windows side of the checked file operations: a handle that closes itself, the chain of
// folders held from the game's root down to an entry's folder, and the checks that an open
// handle is at the place it was opened by. Only the checked module's Windows sources include it.

#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "fileio/checked_entry.h"

namespace bs::checked {

// The helpers live in a named namespace: the handle types are members of OpenEntry::State, and
// the batched compile puts other Windows sources beside these.
namespace win32_detail {

std::error_code last_error();
std::error_code win32_error(DWORD code);

// The handle classes of SetFileInformationByHandle that older headers leave out.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;
constexpr auto kFileRenameInformation = static_cast<FILE_INFORMATION_CLASS>(10);

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  BOOL close() { return CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)); }
  // Gives the handle up to the caller, who closes it.
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

 private:
  void reset() {
    if (valid()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// The final path of an open handle (with its drive), empty when the system cannot give it: Wine
// gives none for a path longer than MAX_PATH.
std::wstring final_path_of(HANDLE handle);

// The path of an open handle's entry from its volume's root, as the file system names the open
// entry; the stand-in where the final path cannot be had. Empty when the system gives none.
std::wstring volume_path_of(HANDLE handle);

// Whether the texts differ only in letter case, as Windows compares names.
bool same_name(std::wstring_view a, std::wstring_view b);

// Whether two paths name one place, level by level as Windows compares names.
bool same_place(std::wstring_view a, std::wstring_view b);

// What the system says of an opened handle; the place is checked by the caller.
std::expected<EntryFacts, std::error_code> facts_of(HANDLE handle);

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kOpenItself = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;

// How a chain holds its folders. An operation that changes the game folder holds them without
// delete sharing: listing access takes part in the system's sharing checks, so every open that
// would rename, delete or replace a held folder is refused while the chain lives. A look that
// changes nothing (what an entry is, a listing, a read) holds them with every sharing allowed,
// so that no view ever makes a removal by another run fail; the handles it reads through are
// checked at their places all the same.
enum class Hold : std::uint8_t { look, change };

// The folders from the root down to an entry's folder, each held open.
struct Chain {
  std::vector<Handle> folders;
  std::wstring final;  // the last folder's final path, checked to be the root's with the names below

  HANDLE folder() const { return folders.back().get(); }
};

// Opens one folder of a chain itself (a link is not followed), shared as `hold` says.
Handle open_folder_level(const std::filesystem::path& path, Hold hold);

// Holds `folder` and each folder between it and `root`; refuses a link or a file on the way.
std::expected<Chain, std::error_code> hold_chain(const std::filesystem::path& root, const std::filesystem::path& folder,
                                                 Hold hold);

// Whether the open entry `handle` is the one named `name` in the chain's last folder.
bool at_place(const Chain& chain, HANDLE handle, const std::wstring& name);

// The path without separators at its end, so that its last level has a name; a root keeps its own.
std::filesystem::path without_trailing_separator(const std::filesystem::path& path);

// The entry's folder for the chain: a path without one is taken in the current folder.
std::filesystem::path folder_of(const std::filesystem::path& path);

struct Opened {
  Chain chain;
  Handle handle;
  EntryFacts facts;
  EntryKind kind = EntryKind::file;
};

// Opens the entry at `path` itself with `access` and `share`, and checks its place.
std::expected<Opened, std::error_code> open_checked(const std::filesystem::path& root, const std::filesystem::path& given,
                                                    DWORD access, DWORD share, Hold hold, DWORD flags = 0);

// Whether the system sees anything at the path, a link included.
bool shown(const std::filesystem::path& path);

// The status of a directory read that found nothing: no entry at all, or no entry of the name
// asked for.
constexpr NTSTATUS kNoMoreFiles = static_cast<NTSTATUS>(0x80000006L);
constexpr NTSTATUS kNoSuchFile = static_cast<NTSTATUS>(0xC000000FL);

// The names of the entries in the folder open as `folder` ("." and ".." left out), all of them or,
// with a name, the entry of that name, read through that handle (it needs listing access). A
// search by path (FindFirstFileExW) opens the folder anew, and Wine opens it without delete
// sharing: while such a search lasts, another run's removal of the folder fails as "in use". The
// system's status of the first read is kept in `status`: 0 where it found entries, kNoMoreFiles
// or kNoSuchFile where it found none, else an error.
std::vector<std::wstring> read_names(HANDLE folder, std::wstring_view name, NTSTATUS& status);

// Whether a folder lists nothing but "." and "..".
bool lists_empty(const std::filesystem::path& folder);

// Deletes the entry behind the handle: at once where the system knows POSIX semantics, else when
// the last handle closes.
std::error_code delete_through(HANDLE handle);

// Writes all of `bytes` through the handle.
std::error_code write_through(HANDLE handle, std::span<const std::uint8_t> bytes);

}  // namespace win32_detail

}  // namespace bs::checked
