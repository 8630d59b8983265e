#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "fileio/checked_chain_win32.h"
#include "fileio/checked_entry.h"

namespace bs::checked {

using namespace win32_detail;

// The read-only flag of entries and folders, cleared where it would stop a change (a named
// namespace: the batched compile puts other Windows sources beside this one).
namespace read_only_flag {

// Sets or clears the read-only attribute through the handle; the times and the other attributes
// stay as they are.
std::error_code set_through(HANDLE handle, bool read_only) {
  FILE_BASIC_INFO info{};
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info)) return last_error();
  const DWORD wanted =
      read_only ? (info.FileAttributes | FILE_ATTRIBUTE_READONLY) : (info.FileAttributes & ~FILE_ATTRIBUTE_READONLY);
  if (wanted == info.FileAttributes) return {};
  // Zero times are left as they are; an attribute value of zero would mean "unchanged" too, so
  // a file with no attribute left is given the normal one.
  FILE_BASIC_INFO change{};
  change.FileAttributes = wanted == 0 ? FILE_ATTRIBUTE_NORMAL : wanted;
  if (!SetFileInformationByHandle(handle, FileBasicInfo, &change, sizeof change)) return last_error();
  return {};
}

// The entry at `path` opened itself to change its attributes: with the right to write them, or,
// where that is refused (Wine takes it for write access, which a read-only file refuses a user who
// is not root), without it, through which Wine changes them all the same.
std::expected<Opened, std::error_code> open_for_attributes(const std::filesystem::path& root,
                                                           const std::filesystem::path& path) {
  auto opened = open_checked(root, path, FILE_WRITE_ATTRIBUTES, kShareAll, Hold::change);
  if (opened || opened.error() != win32_error(ERROR_ACCESS_DENIED)) return opened;
  return open_checked(root, path, 0, kShareAll, Hold::change);
}

// The read-only flag of the folder something is made, renamed or removed in, cleared while this
// lives and set again when it goes. Windows ignores that flag for what lies in the folder; Wine
// keeps it as the folder's Unix permissions, which stop every such change (see checked_entry.h).
class FolderCleared {
 public:
  FolderCleared(const std::filesystem::path& root, const std::filesystem::path& folder) {
    // A quick look first: nearly every folder has no flag, and then nothing is opened.
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
      return;
    }
    auto opened = open_for_attributes(root, folder);
    if (!opened || opened->kind != EntryKind::folder || set_through(opened->handle.get(), false)) return;
    root_ = root;
    folder_ = folder;
  }
  FolderCleared(const FolderCleared&) = delete;
  FolderCleared& operator=(const FolderCleared&) = delete;
  ~FolderCleared() {
    if (folder_.empty()) return;
    auto opened = open_for_attributes(root_, folder_);
    if (opened && opened->kind == EntryKind::folder) (void)set_through(opened->handle.get(), true);
  }

 private:
  std::filesystem::path root_;
  std::filesystem::path folder_;
};

}  // namespace read_only_flag

struct OpenEntry::State {
  Chain chain;
  Handle handle;
  EntryKind kind = EntryKind::file;
};

OpenEntry::OpenEntry() = default;
OpenEntry::OpenEntry(std::unique_ptr<State> state) : state_(std::move(state)) {}
OpenEntry::OpenEntry(OpenEntry&&) noexcept = default;
OpenEntry& OpenEntry::operator=(OpenEntry&&) noexcept = default;
OpenEntry::~OpenEntry() = default;

std::intptr_t OpenEntry::native() const {
  return state_ ? reinterpret_cast<std::intptr_t>(state_->handle.get()) : reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
}
EntryKind OpenEntry::kind() const { return state_ ? state_->kind : EntryKind::file; }

std::error_code OpenEntry::write_all(std::span<const std::uint8_t> bytes) {
  return write_through(state_->handle.get(), bytes);
}

std::error_code OpenEntry::seek(std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) return std::make_error_code(std::errc::value_too_large);
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(state_->handle.get(), to, nullptr, FILE_BEGIN)) return last_error();
  return {};
}

std::expected<std::vector<std::uint8_t>, std::error_code> OpenEntry::read_rest() {
  const HANDLE handle = state_->handle.get();
  LARGE_INTEGER size{};
  LARGE_INTEGER position{};
  if (!GetFileSizeEx(handle, &size) || !SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT)) {
    return std::unexpected(last_error());
  }
  const long long left = size.QuadPart - position.QuadPart;
  if (left < 0 || static_cast<unsigned long long>(left) > (1ull << 40)) {
    return std::unexpected(win32_error(ERROR_FILE_TOO_LARGE));
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(left));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, std::size_t{1} << 30));
    DWORD got = 0;
    if (!ReadFile(handle, bytes.data() + done, chunk, &got, nullptr)) return std::unexpected(last_error());
    if (got == 0) break;  // the file became shorter while it was read
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

std::expected<std::size_t, std::error_code> OpenEntry::read_some(std::span<std::uint8_t> into) {
  const auto chunk = static_cast<DWORD>(std::min<std::size_t>(into.size(), std::size_t{1} << 30));
  DWORD got = 0;
  if (!ReadFile(state_->handle.get(), into.data(), chunk, &got, nullptr)) return std::unexpected(last_error());
  return got;
}

std::error_code OpenEntry::set_size(std::uint64_t size) {
  if (size > static_cast<std::uint64_t>(INT64_MAX)) return std::make_error_code(std::errc::value_too_large);
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFileInformationByHandle(state_->handle.get(), FileEndOfFileInfo, &end, sizeof end)) return last_error();
  return {};
}

bool OpenEntry::on_disk() const { return state_ && GetFileType(state_->handle.get()) == FILE_TYPE_DISK; }

std::error_code OpenEntry::flush() {
  if (!FlushFileBuffers(state_->handle.get())) return last_error();
  return {};
}

std::error_code OpenEntry::close() {
  if (!state_ || !state_->handle.valid()) return {};
  if (!state_->handle.close()) return last_error();
  return {};
}

std::expected<EntryKind, std::error_code> kind_of(const std::filesystem::path& root, const std::filesystem::path& path) {
  auto opened = open_checked(root, path, 0, kShareAll, Hold::look);
  if (!opened) {
    const std::error_code error = opened.error();
    if (error == std::error_code(ERROR_FILE_NOT_FOUND, std::system_category()) ||
        error == std::error_code(ERROR_PATH_NOT_FOUND, std::system_category())) {
      return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
    }
    return std::unexpected(error);
  }
  return opened->kind;
}

std::expected<OpenEntry, std::error_code> open_file(const std::filesystem::path& root, const std::filesystem::path& path,
                                                    Access access) {
  DWORD rights = 0;
  DWORD share = kShareAll;
  DWORD flags = 0;
  switch (access) {
    case Access::attributes:
      break;
    case Access::read:
      rights = GENERIC_READ;
      flags = FILE_FLAG_SEQUENTIAL_SCAN;
      break;
    case Access::hold:
      rights = GENERIC_READ;
      share = FILE_SHARE_READ | FILE_SHARE_DELETE;
      break;
    case Access::write:
      rights = GENERIC_READ | GENERIC_WRITE;
      share = FILE_SHARE_READ;
      break;
    case Access::replace:
      rights = DELETE;  // what a rename over the file asks of it
      break;
  }
  const bool looks = access == Access::attributes || access == Access::read;
  auto opened = open_checked(root, path, rights, share, looks ? Hold::look : Hold::change, flags);
  if (!opened) return std::unexpected(opened.error());
  if (opened->kind == EntryKind::link) return std::unexpected(link_refused_error());
  if (opened->kind == EntryKind::folder && access != Access::attributes) {
    return std::unexpected(win32_error(ERROR_ACCESS_DENIED));
  }
  return OpenEntry(std::make_unique<OpenEntry::State>(
      OpenEntry::State{std::move(opened->chain), std::move(opened->handle), opened->kind}));
}

std::expected<EntryKind, std::error_code> kind_of_open(const std::filesystem::path& root,
                                                       const std::filesystem::path& given, std::intptr_t native) {
  const std::filesystem::path path = without_trailing_separator(given);
  auto chain = hold_chain(root, folder_of(path), Hold::look);
  if (!chain) return std::unexpected(chain.error());
  const auto handle = reinterpret_cast<HANDLE>(native);
  auto facts = facts_of(handle);
  if (!facts) return std::unexpected(facts.error());
  facts->at_meant_place = at_place(*chain, handle, path.filename().native());
  return classify(*facts);
}

bool hidden_at(const std::filesystem::path& root, const std::filesystem::path& path) {
  if (shown(path)) return false;
  // A name with a wildcard would be a pattern to the search below; no such name is ever shown.
  const std::wstring name = path.filename().native();
  if (name.empty() || name.find_first_of(L"*?<>\"") != std::wstring::npos) return false;
  auto chain = hold_chain(root, folder_of(path), Hold::look);
  if (!chain) return false;
  // A search for the one name finds nothing either way, but it says which way: "no such file"
  // where the folder holds no entry of that name, "no more files" where it holds one that it does
  // not show (Wine matches a broken Unix link's name, then leaves out what it cannot look at).
  // Nothing is made or changed, and the search reads through the held folder, so the views that
  // only report may ask it.
  NTSTATUS status = 0;
  if (!read_names(chain->folder(), name, status).empty()) return false;
  return status == kNoMoreFiles;
}

std::expected<OpenEntry, std::error_code> create_file(const std::filesystem::path& root,
                                                      const std::filesystem::path& path) {
  const read_only_flag::FolderCleared folder_cleared(root, folder_of(path));
  auto chain = hold_chain(root, folder_of(path), Hold::change);
  if (!chain) return std::unexpected(chain.error());
  // "Create new" fails on anything at the name and, with the reparse flag, never creates what a
  // link there leads to.
  Handle handle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle.valid()) {
    const DWORD code = GetLastError();
    const bool taken = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
    // The folder is held, so a name that is "not found" for a new file is a link to nowhere.
    const bool dangling = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    if (taken || dangling) {
      auto kind = kind_of(root, path);
      if (kind && *kind == EntryKind::link) return std::unexpected(link_refused_error());
      if (!shown(path)) return std::unexpected(hidden_entry_error());
    }
    return std::unexpected(win32_error(code));
  }
  auto facts = facts_of(handle.get());
  if (!facts) return std::unexpected(facts.error());
  facts->at_meant_place = at_place(*chain, handle.get(), path.filename().native());
  if (classify(*facts) != EntryKind::file) {
    (void)delete_through(handle.get());
    return std::unexpected(link_refused_error());
  }
  return OpenEntry(std::make_unique<OpenEntry::State>(OpenEntry::State{std::move(*chain), std::move(handle), EntryKind::file}));
}

std::error_code create_folder(const std::filesystem::path& root, const std::filesystem::path& path) {
  const read_only_flag::FolderCleared folder_cleared(root, folder_of(path));
  auto chain = hold_chain(root, folder_of(path), Hold::change);
  if (!chain) return chain.error();
  if (CreateDirectoryW(path.c_str(), nullptr)) return {};
  const DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS && !shown(path)) return hidden_entry_error();
  return win32_error(code);
}

namespace {

// What a removal meets that ends within moments: another program's open of the entry without
// delete sharing (a virus scanner, the search indexer), or a folder whose last entries are
// still on their way out (see `wait_until_gone`). Such a removal is tried again.
enum class Meets : std::uint8_t { done, in_use, passing_entries };

// Waits, for about a second at most, until the system no longer shows the name of an entry whose
// deletion it took. Where it deletes only as the last handle closes (Wine; file systems without
// POSIX semantics), another program's handle keeps the name a moment longer, a view of another
// run reading the file or holding the folder among them, and the folder it stands in would not
// be empty yet for the removal that follows. Only asked where another handle may be open: under
// Wine a look for a name that is gone reads its whole folder, which for every file deleted from a
// folder of thousands made a removal take time with the square of their number.
void wait_until_gone(const std::filesystem::path& path) {
  DWORD waited = 0;
  for (DWORD pause = 1; shown(path) && waited < 1000; pause = std::min<DWORD>(pause * 2, 50)) {
    Sleep(pause);
    waited += pause;
  }
}

// Whether a folder lists nothing, now or within moments. A file deleted a moment ago stays listed
// while another program's look has it open for its attributes only, which no sharing mode keeps
// out (the window's status read while a command-line run removes the spindle); such a look ends
// within moments, so the folder is listed again for a short while before it counts as holding
// something. A folder that really holds something costs that while once.
bool lists_empty_within_moments(const std::filesystem::path& folder) {
  for (DWORD waited = 0, pause = 1; waited < 200; waited += pause, pause = std::min<DWORD>(pause * 2, 50)) {
    if (lists_empty(folder)) return true;
    Sleep(pause);
  }
  return lists_empty(folder);
}

std::error_code remove_once(const std::filesystem::path& root, const std::filesystem::path& path, Removal what,
                            Meets& meets) {
  // Declared first, so that its flag comes back only after the entry's handle has closed: where
  // the system deletes at the last close, that is when the folder must let it.
  const read_only_flag::FolderCleared folder_cleared(root, folder_of(without_trailing_separator(path)));
  meets = Meets::done;
  // A file is first opened letting no one else read, write or delete it: where that succeeds, no
  // other program has it open for its bytes, and it goes when this handle closes. Only where
  // another holds it (with delete sharing) is its name waited for after the deletion. A look that
  // holds it for its attributes only is not kept out by that: the removal of the folder it stands
  // in waits for such a name (`lists_empty_within_moments`).
  bool alone = what == Removal::file;
  auto opened = open_checked(root, path, DELETE, alone ? 0 : kShareAll, Hold::change);
  if (alone && !opened && opened.error() == std::error_code(ERROR_SHARING_VIOLATION, std::system_category())) {
    alone = false;
    opened = open_checked(root, path, DELETE, kShareAll, Hold::change);
  }
  if (!opened) {
    if (opened.error() == std::error_code(ERROR_SHARING_VIOLATION, std::system_category())) meets = Meets::in_use;
    return opened.error();
  }
  switch (what) {
    case Removal::file:
      if (opened->kind == EntryKind::link) return link_refused_error();
      if (opened->kind == EntryKind::folder) return win32_error(ERROR_ACCESS_DENIED);  // as DeleteFileW says
      break;
    case Removal::empty_folder:
      if (opened->kind == EntryKind::link) return win32_error(ERROR_DIRECTORY);
      if (opened->kind == EntryKind::file) return win32_error(ERROR_DIRECTORY);
      break;
    case Removal::link:
      if (opened->kind != EntryKind::link) return win32_error(ERROR_INVALID_PARAMETER);
      // Only a handle on the link itself may be deleted through: one that the system opened at
      // the link's target (Wine with a Unix link) would delete the target.
      if (!opened->facts.at_meant_place || !opened->facts.reparse_point) return link_refused_error();
      break;
  }
  // A read-only file or folder refuses its deletion: the flag goes first, through a handle on the
  // same entry, and comes back where the deletion fails all the same.
  const bool cleared = what != Removal::link && opened->facts.read_only;
  if (cleared) {
    auto attributes = read_only_flag::open_for_attributes(root, path);
    if (!attributes || attributes->kind != opened->kind ||
        read_only_flag::set_through(attributes->handle.get(), false)) {
      return read_only_refused_error();
    }
  }
  const std::error_code ec = delete_through(opened->handle.get());
  if (!ec) {
    opened->handle.close();
    if (!alone) wait_until_gone(path);
    return ec;
  }
  if (cleared) (void)set_read_only(root, path, true);
  if (ec == std::error_code(ERROR_DIR_NOT_EMPTY, std::system_category())) {
    // The folder is listed only once the handle that asked for its deletion is closed: Wine
    // refuses to list a folder while a handle with delete access is open on it. A folder that
    // lists nothing holds something the system does not show, or entries that went just now.
    opened->handle.close();
    if (lists_empty_within_moments(path)) {
      meets = Meets::passing_entries;
      return hidden_entry_error();
    }
  }
  return ec;
}

}  // namespace

std::error_code remove(const std::filesystem::path& root, const std::filesystem::path& path, Removal what) {
  // An entry in use is tried again for about a second, as a rename is; a folder that lists
  // nothing but is not empty a few times only, since what stays so is hidden, not passing.
  constexpr int kInUseAttempts = 20;
  constexpr int kPassingAttempts = 3;
  constexpr DWORD kPauseMs = 50;
  for (int attempt = 1;; ++attempt) {
    Meets meets = Meets::done;
    const std::error_code ec = remove_once(root, path, what, meets);
    const int attempts = meets == Meets::in_use ? kInUseAttempts : meets == Meets::passing_entries ? kPassingAttempts : 1;
    if (attempt >= attempts) return ec;
    Sleep(meets == Meets::in_use ? kPauseMs : 10);
  }
}

std::error_code rename(const std::filesystem::path& root, const std::filesystem::path& from,
                       const std::filesystem::path& to, bool replace) {
  const read_only_flag::FolderCleared from_folder_cleared(root, folder_of(without_trailing_separator(from)));
  const read_only_flag::FolderCleared to_folder_cleared(root, folder_of(to));
  auto source = open_checked(root, from, DELETE, kShareAll, Hold::change);
  if (!source) return source.error();
  if (source->kind == EntryKind::link) return link_refused_error();
  auto target_chain = hold_chain(root, folder_of(to), Hold::change);
  if (!target_chain) return target_chain.error();
  // What stands at the target is replaced only when it is a plain file at its place. A read-only
  // one refuses to be replaced: its flag goes first and comes back where the rename fails.
  bool target_cleared = false;
  if (auto there = read_only_flag::open_for_attributes(root, to)) {
    if (there->kind == EntryKind::link) return link_refused_error();
    if (!replace) return win32_error(ERROR_ALREADY_EXISTS);
    if (there->kind == EntryKind::folder) return win32_error(ERROR_ACCESS_DENIED);
    if (there->facts.read_only) {
      if (read_only_flag::set_through(there->handle.get(), false)) return read_only_refused_error();
      target_cleared = true;
    }
    // Closed here: the rename cannot replace a file that is open.
  } else if (shown(to)) {
    return there.error();
  }
  const auto failed = [&](DWORD code) {
    if (target_cleared) (void)set_read_only(root, to, true);
    return win32_error(code);
  };
  // The new name is given relative to the held target folder, so no level above it is looked up
  // again by name.
  const std::wstring name = to.filename().native();
  std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFORMATION) + name.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
  info->ReplaceIfExists = replace ? TRUE : FALSE;
  info->RootDirectory = target_chain->folder();
  info->FileNameLength = static_cast<ULONG>(name.size() * sizeof(wchar_t));
  std::copy(name.begin(), name.end(), info->FileName);
  // A target that another program has open for a moment (a status query reading the manifest, a
  // virus scanner, the search indexer) makes the replace fail with a sharing or access error;
  // such opens end within moments, so the rename is tried again for about a second.
  constexpr int kAttempts = 20;
  constexpr DWORD kPauseMs = 50;
  for (int attempt = 1;; ++attempt) {
    IO_STATUS_BLOCK status{};
    const NTSTATUS result = NtSetInformationFile(source->handle.get(), &status, info, static_cast<ULONG>(buffer.size()),
                                                 kFileRenameInformation);
    if (result >= 0) return {};
    const DWORD code = RtlNtStatusToDosError(result);
    const bool transient = code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED || code == ERROR_LOCK_VIOLATION;
    if (!transient || attempt == kAttempts) return failed(code);
    Sleep(kPauseMs);
  }
}

std::expected<std::vector<std::filesystem::path>, std::error_code> list(const std::filesystem::path& root,
                                                                          const std::filesystem::path& folder) {
  // The folder itself is the chain's last level: held and checked while it is listed, and
  // listed through that handle, which lets other runs remove it meanwhile.
  auto chain = hold_chain(root, folder, Hold::look);
  if (!chain) return std::unexpected(chain.error());
  NTSTATUS status = 0;
  std::vector<std::filesystem::path> entries;
  for (std::wstring& name : read_names(chain->folder(), {}, status)) entries.push_back(folder / std::move(name));
  if (status != 0 && status != kNoMoreFiles) return std::unexpected(win32_error(RtlNtStatusToDosError(status)));
  return entries;
}

std::expected<OpenEntry, std::error_code> open_to_read(const std::filesystem::path& path, bool sequential) {
  Handle file(CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | (sequential ? FILE_FLAG_SEQUENTIAL_SCAN : 0), nullptr));
  if (!file.valid()) return std::unexpected(last_error());
  auto state = std::make_unique<OpenEntry::State>();
  state->handle = std::move(file);
  return OpenEntry(std::move(state));
}

std::optional<EntryFacts> shown_facts(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  EntryFacts facts;
  facts.folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  facts.reparse_point = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (facts.reparse_point) {
    // The reparse tag comes with the directory entry; one that cannot be read counts as 0.
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(path.c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      facts.reparse_tag = data.dwReserved0;
      FindClose(find);
    }
  }
  return facts;
}

namespace {

// The metadata of the entry at `path`, opened for nothing beyond it with every sharing allowed, so
// that no other program is held up. `own_entry`: the entry itself, never what a link there leads
// to; otherwise a folder link is followed (the game folder as its path names it).
std::optional<BY_HANDLE_FILE_INFORMATION> metadata_of(const std::filesystem::path& path, bool own_entry) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (own_entry ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  const Handle entry(CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr));
  if (!entry.valid()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(entry.get(), &info)) return std::nullopt;
  return info;
}

// A plain file's metadata: nothing for a folder or a link.
std::optional<BY_HANDLE_FILE_INFORMATION> file_metadata(const std::filesystem::path& path) {
  auto info = metadata_of(path, true);
  if (!info || (info->dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return std::nullopt;
  }
  return info;
}

// The volume serial and file index as text; nothing where the system gives neither.
std::optional<std::string> identity_text(const BY_HANDLE_FILE_INFORMATION& info) {
  const unsigned long long index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  if (info.dwVolumeSerialNumber == 0 && index == 0) return std::nullopt;
  char text[40];
  std::snprintf(text, sizeof text, "%08lx-%016llx", static_cast<unsigned long>(info.dwVolumeSerialNumber), index);
  return std::string(text);
}

}  // namespace

std::optional<std::string> folder_identity(const std::filesystem::path& path) {
  const auto info = metadata_of(path, false);
  if (!info || (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return std::nullopt;
  return identity_text(*info);
}

std::optional<std::string> file_identity(const std::filesystem::path& path) {
  const auto info = file_metadata(path);
  return info ? identity_text(*info) : std::nullopt;
}

std::optional<std::int64_t> last_write_time(const std::filesystem::path& path) {
  const auto info = file_metadata(path);
  if (!info) return std::nullopt;
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(info->ftLastWriteTime.dwHighDateTime) << 32) |
                                   info->ftLastWriteTime.dwLowDateTime);
}

std::optional<FileStamp> stamp_of(const std::filesystem::path& path) {
  const auto info = file_metadata(path);
  if (!info) return std::nullopt;
  return FileStamp{(static_cast<std::uint64_t>(info->nFileSizeHigh) << 32) | info->nFileSizeLow,
                   static_cast<std::int64_t>((static_cast<std::uint64_t>(info->ftLastWriteTime.dwHighDateTime) << 32) |
                                             info->ftLastWriteTime.dwLowDateTime)};
}

bool leads_to_file(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  // A link: what it leads to, asked through a handle opened on it (no access, so no program that
  // holds the file stands in the way).
  const Handle file(CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileInformationByHandle(file.get(), &info) != 0 && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::expected<HeldFile, std::error_code> hold_unshared(const std::filesystem::path& root,
                                                       const std::filesystem::path& path) {
  // The lock file is made in the game's System folder; under Wine its read-only flag would keep it
  // from being made there (see read_only_flag::FolderCleared).
  const read_only_flag::FolderCleared folder_cleared(root, folder_of(path));
  // Between the two attempts (make it new, open it as it is) the holder of a file made by another
  // run may close it; then it is tried again.
  for (int attempt = 0; attempt < 100; ++attempt) {
    bool made = true;
    Handle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid() && GetLastError() == ERROR_FILE_EXISTS) {
      made = false;
      file = Handle(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    }
    if (!file.valid()) {
      const DWORD code = GetLastError();
      if (code == ERROR_SHARING_VIOLATION) return std::unexpected(std::make_error_code(std::errc::device_or_resource_busy));
      // Gone between the two attempts, or still being deleted by its last holder (a file that
      // waits to be deleted refuses every open with access denied).
      const bool in_passing = code == ERROR_FILE_NOT_FOUND || (code == ERROR_ACCESS_DENIED && shown(path));
      if (in_passing && attempt + 1 < 100) {
        Sleep(1);
        continue;
      }
      // A name that stays taken for "create new" and missing for "open" is no holder's file
      // passing away: something the system does not show stands there (under Wine a broken link).
      if (code == ERROR_FILE_NOT_FOUND && !shown(path)) return std::unexpected(hidden_entry_error());
      return std::unexpected(win32_error(code));
    }
    // The handle must be the lock file itself: a link's own handle, or one that the system opened
    // at a link's target (Wine with a Unix link), is closed again without touching what it leads
    // to (only a file made here is deleted as it closes, and a made file is never a link's target).
    const auto kind = kind_of_open(root, path, reinterpret_cast<std::intptr_t>(file.get()));
    if (!kind || *kind != EntryKind::file) return std::unexpected(kind ? link_refused_error() : kind.error());
    return HeldFile{reinterpret_cast<std::intptr_t>(file.release()), made};
  }
  return std::unexpected(std::make_error_code(std::errc::device_or_resource_busy));
}

void close_held(std::intptr_t native) { CloseHandle(reinterpret_cast<HANDLE>(native)); }

std::optional<std::filesystem::path> final_path(const std::filesystem::path& path) {
  const Handle file(CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return std::nullopt;
  std::wstring text = final_path_of(file.get());
  if (text.empty()) return std::nullopt;
  // "\\?\C:\x" is "C:\x" and "\\?\UNC\server\share" is "\\server\share"; a drive's root keeps its
  // backslash.
  if (text.starts_with(L"\\\\?\\UNC\\")) {
    text = L"\\\\" + text.substr(8);
  } else if (text.starts_with(L"\\\\?\\")) {
    text = text.substr(4);
  }
  if (text.size() == 2 && text[1] == L':') text += L'\\';
  return std::filesystem::path(text);
}

std::expected<FileLook, std::error_code> look_of(const std::filesystem::path& root, const std::filesystem::path& path) {
  auto opened = open_checked(root, path, 0, kShareAll, Hold::look);
  if (!opened) return std::unexpected(opened.error());
  if (opened->kind == EntryKind::link) return std::unexpected(link_refused_error());
  FILE_BASIC_INFO info{};
  if (!GetFileInformationByHandleEx(opened->handle.get(), FileBasicInfo, &info, sizeof info)) {
    return std::unexpected(last_error());
  }
  return FileLook{info.FileAttributes & kKeptAttributes, info.LastWriteTime.QuadPart};
}

std::error_code set_look(const std::filesystem::path& root, const std::filesystem::path& path, const FileLook& look) {
  auto opened = read_only_flag::open_for_attributes(root, path);
  if (!opened) return opened.error();
  if (opened->kind == EntryKind::link) return link_refused_error();
  FILE_BASIC_INFO info{};
  if (!GetFileInformationByHandleEx(opened->handle.get(), FileBasicInfo, &info, sizeof info)) return last_error();
  // Zero times are left as they are; an attribute value of zero would mean "unchanged" too, so a
  // file with no attribute left is given the normal one.
  const DWORD wanted = (info.FileAttributes & ~kKeptAttributes) | (look.attributes & kKeptAttributes);
  FILE_BASIC_INFO change{};
  change.FileAttributes = wanted == 0 ? FILE_ATTRIBUTE_NORMAL : wanted;
  change.LastWriteTime.QuadPart = look.written;
  if (!SetFileInformationByHandle(opened->handle.get(), FileBasicInfo, &change, sizeof change)) return last_error();
  return {};
}

std::expected<bool, std::error_code> read_only(const std::filesystem::path& root, const std::filesystem::path& path) {
  auto opened = open_checked(root, path, 0, kShareAll, Hold::look);
  if (!opened) return std::unexpected(opened.error());
  if (opened->kind == EntryKind::link) return std::unexpected(link_refused_error());
  return opened->facts.read_only;
}

std::error_code set_read_only(const std::filesystem::path& root, const std::filesystem::path& path, bool read_only) {
  auto opened = read_only_flag::open_for_attributes(root, path);
  if (!opened) return opened.error();
  if (opened->kind == EntryKind::link) return link_refused_error();
  return read_only_flag::set_through(opened->handle.get(), read_only);
}

}  // namespace bs::checked
