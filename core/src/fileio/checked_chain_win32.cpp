#include "fileio/checked_chain_win32.h"

#include <algorithm>

// Reads entries of a folder through its handle; exported by ntdll, left out of the headers.
extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE routine, PVOID context,
                                               PIO_STATUS_BLOCK io, PVOID information, ULONG length,
                                               FILE_INFORMATION_CLASS information_class, BOOLEAN single_entry,
                                               PUNICODE_STRING name, BOOLEAN restart);

namespace bs::checked::win32_detail {

std::error_code last_error() { return {static_cast<int>(GetLastError()), std::system_category()}; }
std::error_code win32_error(DWORD code) { return {static_cast<int>(code), std::system_category()}; }

std::wstring final_path_of(HANDLE handle) {
  std::wstring buffer(512, L'\0');
  DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
  if (length >= buffer.size()) {
    buffer.resize(length + 1);
    length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
  }
  if (length == 0 || length >= buffer.size()) return {};
  buffer.resize(length);
  while (buffer.size() > 1 && buffer.back() == L'\\') buffer.pop_back();
  return buffer;
}

std::wstring volume_path_of(HANDLE handle) {
  std::vector<std::uint8_t> buffer(sizeof(FILE_NAME_INFO) + 1024 * sizeof(wchar_t));
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto* name = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
    if (GetFileInformationByHandleEx(handle, FileNameInfo, name, static_cast<DWORD>(buffer.size()))) {
      std::wstring path(name->FileName, name->FileNameLength / sizeof(wchar_t));
      while (!path.empty() && path.back() == L'\\') path.pop_back();
      return L"volume:" + path;
    }
    if (GetLastError() != ERROR_MORE_DATA) return {};
    buffer.resize(sizeof(FILE_NAME_INFO) + 32768 * sizeof(wchar_t));
  }
  return {};
}

bool same_name(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// Whether two paths name one place, level by level as Windows compares names. Wine gives the
// final path of a level whose name ends in dots or blanks (only a literal path can make one)
// without them when it is the last level and with them when it is not, so a level is compared
// without its trailing dots and blanks.
bool same_place(std::wstring_view a, std::wstring_view b) {
  const auto trimmed = [](std::wstring_view name) {
    while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.remove_suffix(1);
    return name;
  };
  for (;;) {
    const std::size_t cut_a = a.find(L'\\');
    const std::size_t cut_b = b.find(L'\\');
    if ((cut_a == std::wstring_view::npos) != (cut_b == std::wstring_view::npos)) return false;
    if (!same_name(trimmed(a.substr(0, cut_a)), trimmed(b.substr(0, cut_b)))) return false;
    if (cut_a == std::wstring_view::npos) return true;
    a.remove_prefix(cut_a + 1);
    b.remove_prefix(cut_b + 1);
  }
}

std::expected<EntryFacts, std::error_code> facts_of(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info)) return std::unexpected(last_error());
  EntryFacts facts;
  facts.folder = (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  facts.reparse_point = (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  facts.reparse_tag = facts.reparse_point ? info.ReparseTag : 0;
  facts.read_only = (info.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  return facts;
}

Handle open_folder_level(const std::filesystem::path& path, Hold hold) {
  constexpr DWORD kAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
  const DWORD share = hold == Hold::look ? kShareAll : FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE handle = CreateFileW(path.c_str(), kAccess, share, nullptr, OPEN_EXISTING, kOpenItself, nullptr);
  // Another program has the folder open with delete access (it is being renamed or removed this
  // moment): such an open cannot be held against it; it is opened as others allow, and the
  // check of the place still sees where it leads.
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) {
    handle = CreateFileW(path.c_str(), kAccess, kShareAll, nullptr, OPEN_EXISTING, kOpenItself, nullptr);
  }
  return Handle(handle);
}

// Holds `folder` and each folder between it and `root`. Below the root the last folder's final
// path must be the root's final path with the names of the levels: a link at any level (or a
// level the system opened somewhere else) makes it differ. A reparse point that only stores the
// folder another way (a cloud folder) leaves it as it is.
std::expected<Chain, std::error_code> hold_chain(const std::filesystem::path& root, const std::filesystem::path& folder,
                                                 Hold hold) {
  std::vector<std::filesystem::path> levels;
  std::wstring below;  // the names below the root, each after a backslash
  const std::filesystem::path relative = root.empty() ? std::filesystem::path() : folder.lexically_relative(root);
  if (root.empty() || relative.empty() || *relative.begin() == "..") {
    levels.push_back(folder);  // no root, or the folder is not below it: the folder alone
  } else {
    levels.push_back(root);
    std::filesystem::path at = root;
    for (const std::filesystem::path& name : relative) {
      if (name.empty() || name == ".") continue;
      at /= name;
      levels.push_back(at);
      below += L'\\';
      below += name.native();
    }
  }
  // The root and the entry's folder are held. Windows refuses to rename or delete a folder while
  // anything below it is open, so holding the entry's folder keeps every level between the two
  // in place as well; the levels between are not opened one by one (each open costs a round trip
  // to Wine's server, and the checks run for every operation).
  std::vector<const std::filesystem::path*> held_levels = {&levels.front()};
  if (levels.size() > 1) held_levels.push_back(&levels.back());
  Chain chain;
  for (const std::filesystem::path* level : held_levels) {
    Handle held = open_folder_level(*level, hold);
    if (!held.valid()) return std::unexpected(last_error());
    chain.folders.push_back(std::move(held));
  }
  const std::wstring top = final_path_of(chain.folders.front().get());
  if (chain.folders.size() == 1) {
    chain.final = top;
    return chain;
  }
  auto facts = facts_of(chain.folder());
  if (!facts) return std::unexpected(facts.error());
  const std::wstring last = final_path_of(chain.folder());
  if (!top.empty() && !last.empty()) {
    facts->at_meant_place = same_place(last, top + below);
  } else {
    const std::wstring top_volume = volume_path_of(chain.folders.front().get());
    facts->at_meant_place = same_place(volume_path_of(chain.folder()), top_volume + below);
  }
  chain.final = last;
  const EntryKind kind = classify(*facts);
  if (kind == EntryKind::link) return std::unexpected(link_refused_error());
  if (kind == EntryKind::file) return std::unexpected(win32_error(ERROR_DIRECTORY));
  return chain;
}

// Whether the open entry `handle` is the one named `name` in the chain's last folder: by final
// paths where the system gives both, else by the paths from the volume's root.
bool at_place(const Chain& chain, HANDLE handle, const std::wstring& name) {
  if (name.empty()) return false;
  const std::wstring final = final_path_of(handle);
  if (!final.empty() && !chain.final.empty()) return same_place(final, chain.final + L'\\' + name);
  const std::wstring entry = volume_path_of(handle);
  const std::wstring folder = volume_path_of(chain.folder());
  // A file system that names no paths at all (some RAM disks) has no Unix links either: the
  // attributes say all there is.
  if (entry.empty() && folder.empty()) return true;
  return !entry.empty() && !folder.empty() && same_place(entry, folder + L'\\' + name);
}

// The path without separators at its end ("C:\\Games\\SCCT\\" names "C:\\Games\\SCCT"), so that
// its last level has a name; a root keeps its own.
std::filesystem::path without_trailing_separator(const std::filesystem::path& path) {
  std::wstring text = path.native();
  while (text.size() > 1 && (text.back() == L'\\' || text.back() == L'/')) {
    if (!std::filesystem::path(text.substr(0, text.size() - 1)).has_relative_path()) break;  // "C:\\" stays
    text.pop_back();
  }
  return std::filesystem::path(text);
}

std::filesystem::path folder_of(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(L".");
}

std::expected<Opened, std::error_code> open_checked(const std::filesystem::path& root, const std::filesystem::path& given,
                                                    DWORD access, DWORD share, Hold hold, DWORD flags) {
  const std::filesystem::path path = without_trailing_separator(given);
  auto chain = hold_chain(root, folder_of(path), hold);
  if (!chain) return std::unexpected(chain.error());
  Handle handle(CreateFileW(path.c_str(), access | FILE_READ_ATTRIBUTES | SYNCHRONIZE, share, nullptr, OPEN_EXISTING,
                            kOpenItself | flags, nullptr));
  if (!handle.valid()) return std::unexpected(last_error());
  auto facts = facts_of(handle.get());
  if (!facts) return std::unexpected(facts.error());
  facts->at_meant_place = at_place(*chain, handle.get(), path.filename().native());
  Opened opened{std::move(*chain), std::move(handle), *facts, classify(*facts)};
  return opened;
}

bool shown(const std::filesystem::path& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::wstring> read_names(HANDLE folder, std::wstring_view name, NTSTATUS& status) {
  // FILE_NAMES_INFORMATION, which the headers leave out.
  struct NameEntry {
    ULONG next;
    ULONG index;
    ULONG length;
    WCHAR name[1];
  };
  constexpr auto kFileNamesInformation = static_cast<FILE_INFORMATION_CLASS>(12);
  std::vector<std::wstring> names;
  std::vector<ULONGLONG> buffer(2048);  // 16 KiB, aligned as the entries are
  UNICODE_STRING mask{};
  mask.Buffer = const_cast<PWSTR>(name.data());
  mask.Length = mask.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  for (bool first = true;; first = false) {
    IO_STATUS_BLOCK io{};
    const NTSTATUS read = NtQueryDirectoryFile(folder, nullptr, nullptr, nullptr, &io, buffer.data(),
                                               static_cast<ULONG>(buffer.size() * sizeof(ULONGLONG)),
                                               kFileNamesInformation, FALSE, first && !name.empty() ? &mask : nullptr,
                                               first ? TRUE : FALSE);
    if (first) status = read;
    if (read != 0) {
      if (!first && read != kNoMoreFiles) status = read;
      return names;
    }
    for (const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());;) {
      const auto* entry = reinterpret_cast<const NameEntry*>(bytes);
      const std::wstring_view found(entry->name, entry->length / sizeof(wchar_t));
      if (found != L"." && found != L"..") names.emplace_back(found);
      if (entry->next == 0) break;
      bytes += entry->next;
    }
  }
}

bool lists_empty(const std::filesystem::path& folder) {
  const Handle held = open_folder_level(folder, Hold::look);
  if (!held.valid()) return false;
  NTSTATUS status = 0;
  const std::vector<std::wstring> names = read_names(held.get(), {}, status);
  return names.empty() && (status == 0 || status == kNoMoreFiles);
}

// Deletes the entry behind the handle: at once where the system knows POSIX semantics (the name
// goes now, even while another program still reads the file), else when the last handle closes.
std::error_code delete_through(HANDLE handle) {
  FILE_DISPOSITION_INFO_EX posix{kDispositionDelete | kDispositionPosixSemantics};
  if (SetFileInformationByHandle(handle, kFileDispositionInfoEx, &posix, sizeof posix)) return {};
  const DWORD code = GetLastError();
  if (code != ERROR_INVALID_PARAMETER && code != ERROR_NOT_SUPPORTED && code != ERROR_INVALID_FUNCTION) {
    return win32_error(code);
  }
  FILE_DISPOSITION_INFO plain{};
  plain.DeleteFile = TRUE;
  if (!SetFileInformationByHandle(handle, FileDispositionInfo, &plain, sizeof plain)) return last_error();
  return {};
}

std::error_code write_through(HANDLE handle, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), std::size_t{1} << 30));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) return last_error();
    if (written == 0) return win32_error(ERROR_WRITE_FAULT);
    bytes = bytes.subspan(written);
  }
  return {};
}

}  // namespace bs::checked::win32_detail
