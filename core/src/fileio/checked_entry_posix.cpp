// The checked file operations on POSIX, where the program's logic runs under the unit tests: a
// symbolic link at any level below the root, or at the entry, is refused, and nothing is opened
// through one (O_NOFOLLOW). Sharing modes do not exist here, so the folders are not held.
//
// The read-only flag is the lack of every write permission. The rules the program meets on
// Windows and under Wine hold here for every user, root included, so that the tests meet them:
// a read-only file or folder refuses its removal, and a read-only file its replacement (Windows),
// and nothing is made, renamed or removed in a read-only folder (Unix, so Wine). The operations
// clear the flags in their way as they do on Windows (see checked_entry.h).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "fileio/checked_entry.h"

namespace bs::checked {

namespace {

std::error_code errno_code() { return {errno, std::generic_category()}; }

// A symbolic link here carries the tag of Windows' symbolic links, a name surrogate.
constexpr std::uint32_t kSymlinkTag = 0xA000000Cu;

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

std::expected<EntryFacts, std::error_code> facts_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::unexpected(errno_code());
  EntryFacts facts;
  facts.reparse_point = S_ISLNK(info.st_mode);
  facts.reparse_tag = facts.reparse_point ? kSymlinkTag : 0;
  facts.folder = S_ISDIR(info.st_mode);
  facts.read_only = !facts.reparse_point && (info.st_mode & kWriteBits) == 0;
  return facts;
}

// Whether the entry at `path` (itself, never a link's target) is read-only.
bool read_only_now(const std::filesystem::path& path) {
  const auto facts = facts_of(path);
  return facts && facts->read_only;
}

// The refusal a read-only entry or folder gives (see the top of this file).
std::error_code read_only_refusal() { return std::make_error_code(std::errc::permission_denied); }

// Clears the entry's read-only flag (gives its owner the right to write); false where it cannot.
bool clear_flag(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && !S_ISLNK(info.st_mode) &&
         ::chmod(path.c_str(), (info.st_mode | S_IWUSR) & 07777) == 0;
}

// Sets the entry's read-only flag again (takes every write permission away).
void set_flag(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && !S_ISLNK(info.st_mode)) {
    (void)::chmod(path.c_str(), info.st_mode & ~kWriteBits & 07777);
  }
}

// The read-only flag of the folder something is made, renamed or removed in, cleared while this
// lives and set again when it goes.
class FolderCleared {
 public:
  explicit FolderCleared(const std::filesystem::path& folder) {
    const auto facts = facts_of(folder);
    if (facts && facts->folder && facts->read_only && clear_flag(folder)) folder_ = folder;
  }
  FolderCleared(const FolderCleared&) = delete;
  FolderCleared& operator=(const FolderCleared&) = delete;
  ~FolderCleared() {
    if (!folder_.empty()) set_flag(folder_);
  }

 private:
  std::filesystem::path folder_;
};

std::filesystem::path folder_of(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// Every level from below the root down to `folder` must be a folder that is no link.
std::error_code check_chain(const std::filesystem::path& root, const std::filesystem::path& folder) {
  const std::filesystem::path relative = root.empty() ? std::filesystem::path() : folder.lexically_relative(root);
  if (root.empty() || relative.empty() || *relative.begin() == "..") {
    auto facts = facts_of(folder);
    if (!facts) return facts.error();
    return {};
  }
  std::filesystem::path at = root;
  for (const std::filesystem::path& name : relative) {
    if (name.empty() || name == ".") continue;
    at /= name;
    auto facts = facts_of(at);
    if (!facts) return facts.error();
    const EntryKind kind = classify(*facts);
    if (kind == EntryKind::link) return link_refused_error();
    if (kind == EntryKind::file) return std::make_error_code(std::errc::not_a_directory);
  }
  return {};
}

std::expected<EntryKind, std::error_code> checked_kind(const std::filesystem::path& root,
                                                       const std::filesystem::path& path) {
  if (const std::error_code ec = check_chain(root, folder_of(path))) return std::unexpected(ec);
  auto facts = facts_of(path);
  if (!facts) return std::unexpected(facts.error());
  return classify(*facts);
}

}  // namespace

struct OpenEntry::State {
  int fd = -1;
  EntryKind kind = EntryKind::file;
  State(int descriptor, EntryKind entry_kind) : fd(descriptor), kind(entry_kind) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (fd >= 0) ::close(fd);
  }
};

OpenEntry::OpenEntry() = default;
OpenEntry::OpenEntry(std::unique_ptr<State> state) : state_(std::move(state)) {}
OpenEntry::OpenEntry(OpenEntry&&) noexcept = default;
OpenEntry& OpenEntry::operator=(OpenEntry&&) noexcept = default;
OpenEntry::~OpenEntry() = default;

std::intptr_t OpenEntry::native() const { return state_ ? state_->fd : -1; }
EntryKind OpenEntry::kind() const { return state_ ? state_->kind : EntryKind::file; }

std::error_code OpenEntry::write_all(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(state_->fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno_code();
    }
    if (put == 0) return std::make_error_code(std::errc::io_error);
    bytes = bytes.subspan(static_cast<std::size_t>(put));
  }
  return {};
}

std::error_code OpenEntry::seek(std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) return std::make_error_code(std::errc::value_too_large);
  if (::lseek(state_->fd, static_cast<off_t>(offset), SEEK_SET) < 0) return errno_code();
  return {};
}

std::expected<std::vector<std::uint8_t>, std::error_code> OpenEntry::read_rest() {
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const ssize_t got = ::read(state_->fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_code());
    }
    if (got == 0) return bytes;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
}

std::expected<std::size_t, std::error_code> OpenEntry::read_some(std::span<std::uint8_t> into) {
  for (;;) {
    const ssize_t got = ::read(state_->fd, into.data(), into.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::unexpected(errno_code());
  }
}

std::error_code OpenEntry::set_size(std::uint64_t size) {
  if (size > static_cast<std::uint64_t>(INT64_MAX)) return std::make_error_code(std::errc::value_too_large);
  if (::ftruncate(state_->fd, static_cast<off_t>(size)) != 0) return errno_code();
  return {};
}

bool OpenEntry::on_disk() const {
  struct stat info{};
  return state_ && ::fstat(state_->fd, &info) == 0 && S_ISREG(info.st_mode);
}

std::error_code OpenEntry::flush() {
  if (::fsync(state_->fd) != 0) return errno_code();
  return {};
}

std::error_code OpenEntry::close() {
  if (!state_ || state_->fd < 0) return {};
  const int fd = std::exchange(state_->fd, -1);
  if (::close(fd) != 0) return errno_code();
  return {};
}

std::expected<EntryKind, std::error_code> kind_of(const std::filesystem::path& root, const std::filesystem::path& path) {
  return checked_kind(root, path);
}

std::expected<OpenEntry, std::error_code> open_file(const std::filesystem::path& root, const std::filesystem::path& path,
                                                    Access access) {
  auto kind = checked_kind(root, path);
  if (!kind) return std::unexpected(kind.error());
  if (*kind == EntryKind::link) return std::unexpected(link_refused_error());
  if (*kind == EntryKind::folder && access != Access::attributes) {
    return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  }
  int flags = O_NOFOLLOW | O_CLOEXEC;
  if (access == Access::write) {
    flags |= O_RDWR;
  } else if (access == Access::attributes || access == Access::replace) {
    flags |= O_PATH;
  } else {
    flags |= O_RDONLY;
  }
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return std::unexpected(errno == ELOOP ? link_refused_error() : errno_code());
  return OpenEntry(std::make_unique<OpenEntry::State>(fd, *kind));
}

std::expected<EntryKind, std::error_code> kind_of_open(const std::filesystem::path& root,
                                                       const std::filesystem::path& path, std::intptr_t native) {
  auto kind = checked_kind(root, path);
  if (!kind) return std::unexpected(kind.error());
  // The descriptor's file must be the one at the path: one opened through a link that was
  // swapped in meanwhile is another.
  struct stat held {};
  struct stat at_path {};
  if (::fstat(static_cast<int>(native), &held) != 0 || ::lstat(path.c_str(), &at_path) != 0) {
    return std::unexpected(errno_code());
  }
  if (held.st_dev != at_path.st_dev || held.st_ino != at_path.st_ino) return EntryKind::link;
  return *kind;
}

// Every entry here, a broken link included, is shown by lstat.
bool hidden_at(const std::filesystem::path&, const std::filesystem::path&) { return false; }

std::expected<OpenEntry, std::error_code> create_file(const std::filesystem::path& root,
                                                      const std::filesystem::path& path) {
  if (const std::error_code ec = check_chain(root, folder_of(path))) return std::unexpected(ec);
  const FolderCleared folder_cleared(folder_of(path));
  if (read_only_now(folder_of(path))) return std::unexpected(read_only_refusal());
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    const std::error_code error = errno_code();
    if (errno == EEXIST) {
      auto facts = facts_of(path);
      if (facts && classify(*facts) == EntryKind::link) return std::unexpected(link_refused_error());
    }
    return std::unexpected(error);
  }
  return OpenEntry(std::make_unique<OpenEntry::State>(fd, EntryKind::file));
}

std::error_code create_folder(const std::filesystem::path& root, const std::filesystem::path& path) {
  if (const std::error_code ec = check_chain(root, folder_of(path))) return ec;
  const FolderCleared folder_cleared(folder_of(path));
  if (read_only_now(folder_of(path))) return read_only_refusal();
  if (::mkdir(path.c_str(), 0777) != 0) return errno_code();
  return {};
}

std::error_code remove(const std::filesystem::path& root, const std::filesystem::path& path, Removal what) {
  auto kind = checked_kind(root, path);
  if (!kind) return kind.error();
  switch (what) {
    case Removal::file:
      if (*kind == EntryKind::link) return link_refused_error();
      if (*kind == EntryKind::folder) return std::make_error_code(std::errc::is_a_directory);
      break;
    case Removal::empty_folder:
      if (*kind != EntryKind::folder) return std::make_error_code(std::errc::not_a_directory);
      break;
    case Removal::link:
      if (*kind != EntryKind::link) return std::make_error_code(std::errc::invalid_argument);
      break;
  }
  const FolderCleared folder_cleared(folder_of(path));
  if (read_only_now(folder_of(path))) return read_only_refusal();
  // A read-only file or folder refuses its deletion: the flag goes first and comes back where
  // the deletion fails all the same.
  const bool cleared = what != Removal::link && read_only_now(path);
  if (cleared && !clear_flag(path)) return read_only_refused_error();
  if (read_only_now(path)) return read_only_refusal();
  const int removed = what == Removal::empty_folder ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
  if (removed != 0) {
    const std::error_code ec = errno_code();
    if (cleared) set_flag(path);
    return ec;
  }
  return {};
}

std::error_code rename(const std::filesystem::path& root, const std::filesystem::path& from,
                       const std::filesystem::path& to, bool replace) {
  auto source = checked_kind(root, from);
  if (!source) return source.error();
  if (*source == EntryKind::link) return link_refused_error();
  if (const std::error_code ec = check_chain(root, folder_of(to))) return ec;
  const FolderCleared from_folder_cleared(folder_of(from));
  const FolderCleared to_folder_cleared(folder_of(to));
  if (read_only_now(folder_of(from)) || read_only_now(folder_of(to))) return read_only_refusal();
  // A read-only file refuses to be replaced: its flag goes first and comes back where the rename
  // fails.
  bool cleared = false;
  if (auto facts = facts_of(to)) {
    const EntryKind there = classify(*facts);
    if (there == EntryKind::link) return link_refused_error();
    if (!replace) return std::make_error_code(std::errc::file_exists);
    if (there == EntryKind::folder) return std::make_error_code(std::errc::is_a_directory);
    if (facts->read_only) {
      if (!clear_flag(to)) return read_only_refused_error();
      cleared = true;
    }
    if (read_only_now(to)) return read_only_refusal();
  }
  if (::rename(from.c_str(), to.c_str()) != 0) {
    const std::error_code ec = errno_code();
    if (cleared) set_flag(to);
    return ec;
  }
  return {};
}

std::expected<std::vector<std::filesystem::path>, std::error_code> list(const std::filesystem::path& root,
                                                                          const std::filesystem::path& folder) {
  if (const std::error_code ec = check_chain(root, folder)) return std::unexpected(ec);
  if (auto facts = facts_of(folder); facts && classify(*facts) == EntryKind::link) {
    return std::unexpected(link_refused_error());
  }
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return std::unexpected(errno_code());
  std::vector<std::filesystem::path> entries;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") entries.push_back(folder / std::string(name));
  }
  ::closedir(dir);
  return entries;
}

std::expected<OpenEntry, std::error_code> open_to_read(const std::filesystem::path& path, bool /*sequential*/) {
  // Without waiting: a pipe would otherwise hold the open until somebody writes to it.
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(errno_code());
  return OpenEntry(std::make_unique<OpenEntry::State>(fd, EntryKind::file));
}

std::optional<EntryFacts> shown_facts(const std::filesystem::path& path) {
  struct stat info{};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  EntryFacts facts;
  facts.folder = S_ISDIR(info.st_mode);
  facts.reparse_point = S_ISLNK(info.st_mode);  // tag 0: a link
  return facts;
}

bool leads_to_file(const std::filesystem::path& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::optional<std::string> folder_identity(const std::filesystem::path& path) {
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  char text[48];
  std::snprintf(text, sizeof text, "%llx-%llx", static_cast<unsigned long long>(info.st_dev),
                static_cast<unsigned long long>(info.st_ino));
  return std::string(text);
}

std::optional<std::string> file_identity(const std::filesystem::path& path) {
  struct stat info{};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  char text[48];
  std::snprintf(text, sizeof text, "%llx-%llx", static_cast<unsigned long long>(info.st_dev),
                static_cast<unsigned long long>(info.st_ino));
  return std::string(text);
}

std::optional<std::int64_t> last_write_time(const std::filesystem::path& path) {
  struct stat info{};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // The seconds between 1601-01-01 and 1970-01-01, so that both systems count from the same day.
  constexpr std::int64_t kEpochGap = 11'644'473'600;
  return (static_cast<std::int64_t>(info.st_mtim.tv_sec) + kEpochGap) * 10'000'000 +
         static_cast<std::int64_t>(info.st_mtim.tv_nsec) / 100;
}

std::optional<FileStamp> stamp_of(const std::filesystem::path& path) {
  struct stat info{};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  constexpr std::int64_t kEpochGap = 11'644'473'600;
  return FileStamp{static_cast<std::uint64_t>(info.st_size),
                   (static_cast<std::int64_t>(info.st_mtim.tv_sec) + kEpochGap) * 10'000'000 +
                       static_cast<std::int64_t>(info.st_mtim.tv_nsec) / 100};
}

std::optional<std::filesystem::path> final_path(const std::filesystem::path& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::filesystem::path out(resolved);
  std::free(resolved);
  return out;
}

std::expected<bool, std::error_code> read_only(const std::filesystem::path& root, const std::filesystem::path& path) {
  auto kind = checked_kind(root, path);
  if (!kind) return std::unexpected(kind.error());
  if (*kind == EntryKind::link) return std::unexpected(link_refused_error());
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::unexpected(errno_code());
  return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

std::error_code set_read_only(const std::filesystem::path& root, const std::filesystem::path& path, bool read_only) {
  auto kind = checked_kind(root, path);
  if (!kind) return kind.error();
  if (*kind == EntryKind::link) return link_refused_error();
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return errno_code();
  const mode_t mode = read_only ? (info.st_mode & ~kWriteBits) : (info.st_mode | S_IWUSR);
  if (::chmod(path.c_str(), mode & 07777) != 0) return errno_code();
  return {};
}

std::expected<FileLook, std::error_code> look_of(const std::filesystem::path& root, const std::filesystem::path& path) {
  auto kind = checked_kind(root, path);
  if (!kind) return std::unexpected(kind.error());
  if (*kind == EntryKind::link) return std::unexpected(link_refused_error());
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::unexpected(errno_code());
  FileLook look;
  if ((info.st_mode & kWriteBits) == 0) look.attributes |= kAttributeReadOnly;
  // The seconds between 1601-01-01 and 1970-01-01, as `last_write_time` counts.
  constexpr std::int64_t kEpochGap = 11'644'473'600;
  look.written = (static_cast<std::int64_t>(info.st_mtim.tv_sec) + kEpochGap) * 10'000'000 +
                 static_cast<std::int64_t>(info.st_mtim.tv_nsec) / 100;
  return look;
}

std::error_code set_look(const std::filesystem::path& root, const std::filesystem::path& path, const FileLook& look) {
  auto kind = checked_kind(root, path);
  if (!kind) return kind.error();
  if (*kind == EntryKind::link) return link_refused_error();
  constexpr std::int64_t kEpochGap = 11'644'473'600;
  const std::int64_t since_1970 = look.written - kEpochGap * 10'000'000;
  std::int64_t seconds = since_1970 / 10'000'000;
  std::int64_t rest = since_1970 % 10'000'000;
  if (rest < 0) {
    rest += 10'000'000;
    --seconds;
  }
  // The access time stays; the owner may set the times of a file without write permission.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), static_cast<long>(rest * 100)}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return errno_code();
  return set_read_only(root, path, look.read_only());
}

}  // namespace bs::checked
