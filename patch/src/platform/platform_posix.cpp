#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

#include "fileio/new_file.h"
#include "text/utf8.h"

extern char** environ;

namespace bs::platform {

std::vector<std::string> command_line_arguments() {
  // Linux keeps the arguments of the running process in /proc, so no copy of argv is needed.
  std::vector<std::string> args;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string arg;
  while (std::getline(in, arg, '\0')) args.push_back(arg);
  if (!args.empty()) args.erase(args.begin());
  return args;
}

bool write_console_output(std::string_view text) {
  // fwrite goes on after partial writes itself; a short count or a failed flush is a failure.
  const std::size_t put = std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 && put == text.size();
}

void reply_on_crash(std::string_view, int) {}

std::optional<std::string> get_env(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> get_env_text(std::string_view name) {
  std::optional<std::string> value = get_env(name);
  if (value && !is_valid_utf8(*value)) return std::nullopt;
  return value;
}

void write_diagnostic_line(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void set_env(std::string_view name, std::string_view value) {
  ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
}

std::vector<std::string> drive_roots() { return {}; }

unsigned long current_process_id() { return static_cast<unsigned long>(::getpid()); }

bool process_exists(unsigned long id) {
  if (id == 0 || id > static_cast<unsigned long>(std::numeric_limits<pid_t>::max())) return false;
  // EPERM: the process is there, only not ours to signal.
  return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

void exit_process(int code) {
  std::fflush(stdout);
  std::exit(code);
}

std::optional<std::string> final_path(const std::filesystem::path& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string out = utf8_lossy(resolved);
  std::free(resolved);
  return out;
}

std::optional<std::filesystem::path> full_path(const std::filesystem::path& path) {
  if (path.empty()) return std::nullopt;
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return std::nullopt;
  return absolute.lexically_normal();
}

bool is_volume_root(const std::filesystem::path& path) { return path.has_root_directory() && !path.has_relative_path(); }

std::vector<std::filesystem::path> list_folder(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> entries;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return entries;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") entries.push_back(folder / std::string(name));
  }
  ::closedir(dir);
  return entries;
}

std::string io_error_text(std::error_code error) {
  // errno values are the operating system's own codes here.
  if (error.category() == std::system_category() || error.category() == std::generic_category()) {
    return utf8_lossy(std::strerror(error.value())) + " (os error " + std::to_string(error.value()) + ")";
  }
  return error.message();
}

std::vector<std::string> running_process_image_paths() {
  std::vector<std::string> paths;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return paths;
  while (const dirent* entry = ::readdir(proc)) {
    const char* name = entry->d_name;
    if (*name < '1' || *name > '9' || std::strspn(name, "0123456789") != std::strlen(name)) continue;
    const std::string link = std::string("/proc/") + name + "/exe";
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) continue;
    paths.push_back(utf8_lossy(std::string_view(target, static_cast<std::size_t>(n))));
  }
  ::closedir(proc);
  return paths;
}

std::expected<ChildProcess, std::error_code> ChildProcess::start(const std::filesystem::path& program) {
  const std::string file = program.string();
  char* const argv[] = {const_cast<char*>(file.c_str()), nullptr};
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, file.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) return std::unexpected(std::error_code(rc, std::system_category()));
  return ChildProcess(static_cast<std::uintptr_t>(pid));
}

void ChildProcess::kill_and_wait() {
  if (!running_) return;
  running_ = false;
  const auto pid = static_cast<pid_t>(handle_);
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace bs::platform

namespace bs::platform {

namespace {

std::error_code errno_error() { return {errno, std::generic_category()}; }

std::error_code write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno_error();
    }
    done += static_cast<std::size_t>(written);
  }
  return {};
}

std::error_code write_all_and_close(int fd, std::span<const std::uint8_t> bytes) {
  std::error_code result = write_all(fd, bytes);
  if (::close(fd) != 0 && !result) result = errno_error();
  return result;
}

}  // namespace

std::optional<std::filesystem::path> executable_path() {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return path;
}

bool process_is_elevated() { return ::geteuid() == 0; }

std::vector<std::string> split_command_line(std::string_view line) {
  // The Windows rules: blanks and tabs separate arguments outside double quotes; 2n
  // backslashes before a double quote give n backslashes and the quote toggles quoting; 2n+1
  // give n backslashes and a literal quote; other backslashes stand as they are.
  std::vector<std::string> args;
  std::string current;
  bool in_argument = false;
  bool quoted = false;
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (!quoted && (c == ' ' || c == '\t')) {
      if (in_argument) args.push_back(std::move(current));
      current.clear();
      in_argument = false;
      ++i;
      continue;
    }
    in_argument = true;
    if (c == '\\') {
      std::size_t n = 0;
      while (i < line.size() && line[i] == '\\') ++n, ++i;
      if (i < line.size() && line[i] == '"') {
        current.append(n / 2, '\\');
        if (n % 2 == 1) {
          current.push_back('"');
          ++i;
        }
      } else {
        current.append(n, '\\');
      }
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
      ++i;
      continue;
    }
    current.push_back(c);
    ++i;
  }
  if (in_argument) args.push_back(std::move(current));
  return args;
}

std::expected<std::uint32_t, std::uint32_t> shell_execute_and_wait(std::string_view /*verb*/,
                                                                    const std::filesystem::path& program,
                                                                    std::string_view parameters) {
  // There is no elevation here: the program runs as this user with the same arguments.
  std::vector<std::string> args = split_command_line(parameters);
  args.insert(args.begin(), program.string());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // Like a hidden process started by the shell, the program gets no console of its caller:
  // its standard streams go nowhere, and its reply comes back only through the result file.
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  for (const int fd : {0, 1, 2}) {
    ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  pid_t pid = 0;
  const int started = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return std::unexpected(static_cast<std::uint32_t>(started));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 0u;
  }
  return WIFEXITED(status) ? static_cast<std::uint32_t>(WEXITSTATUS(status)) : 0u;
}

std::error_code rename_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return {};
  return errno_error();
}

std::error_code write_file_no_follow(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  // O_NOFOLLOW makes the open fail on a link before anything is truncated.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return errno == ELOOP ? link_refused_error() : errno_error();
  if (::ftruncate(fd, 0) != 0) {
    const std::error_code ec = errno_error();
    ::close(fd);
    return ec;
  }
  return write_all_and_close(fd, bytes);
}

std::expected<std::vector<std::uint8_t>, std::error_code> read_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_error());
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  std::error_code ec;
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      ec = errno_error();
      break;
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  ::close(fd);
  if (ec) return std::unexpected(ec);
  return bytes;
}

bool is_read_only(const std::filesystem::path& path) {
  struct stat info{};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0;
}

std::error_code set_read_only(const std::filesystem::path& path, bool read_only) {
  struct stat info{};
  if (::lstat(path.c_str(), &info) != 0) return errno_error();
  const mode_t mode = read_only ? (info.st_mode & ~mode_t{0222}) : (info.st_mode | S_IWUSR);
  if (::chmod(path.c_str(), mode & 07777) == 0) return {};
  return errno_error();
}

std::error_code remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) == 0) return {};
  return errno_error();
}

std::error_code create_directory(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0755) == 0) return {};
  return errno_error();
}

std::error_code write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  const std::error_code ec = bs::write_new_file(path, bytes);
  if (ec == std::errc::file_exists && is_link(path)) return link_refused_error();
  return ec;
}

std::error_code remove_empty_folder(const std::filesystem::path& path) {
  // rmdir refuses a link (ENOTDIR) and a folder with something in it.
  if (::rmdir(path.c_str()) == 0) return {};
  return errno_error();
}

std::error_code remove_link(const std::filesystem::path& path) {
  if (!is_link(path)) return std::make_error_code(std::errc::invalid_argument);
  if (::unlink(path.c_str()) == 0) return {};
  return errno_error();
}

namespace {

// A new lock file at `path`, already locked when it appears there: it is made without a name in
// its folder, locked, and then given its name, which fails with EEXIST when something stands
// there. Made at its name and locked after, another run could open it in between and take the
// lock; refused, the maker could not remove it, and the other run, not its maker, would leave
// it behind in the game folder. Where the file system or /proc cannot do this, the file is made
// at its name and locked right after by the caller.
int open_new_locked(const std::filesystem::path& path) {
  const int fd = ::open(path.parent_path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
  if (fd >= 0) {
    (void)::flock(fd, LOCK_EX | LOCK_NB);  // nobody else can reach a file without a name
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return fd;
    const int code = errno;
    ::close(fd);
    if (code == EEXIST) {
      errno = EEXIST;
      return -1;
    }
  }
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

}  // namespace

std::expected<FileLock, std::error_code> FileLock::acquire(const std::filesystem::path& path,
                                                          const std::filesystem::path&) {
  // A holder that made the file removes it when it is done. Whoever opened the old file just
  // before that may then get a lock on a file that is no longer at the path; it checks and
  // starts over. A file that was there before is locked as it is and never removed.
  for (int attempt = 0; attempt < 100; ++attempt) {
    bool made = true;
    int fd = open_new_locked(path);
    if (fd < 0 && errno == EEXIST) {
      made = false;
      fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0 && errno == ENOENT) continue;  // its holder removed it meanwhile
    }
    if (fd < 0) return std::unexpected(errno == ELOOP ? link_refused_error() : errno_error());
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int code = errno;
      ::close(fd);
      if (code == EWOULDBLOCK) return std::unexpected(std::make_error_code(std::errc::device_or_resource_busy));
      return std::unexpected(std::error_code(code, std::generic_category()));
    }
    struct stat held{};
    struct stat at_path{};
    if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &at_path) == 0 && held.st_dev == at_path.st_dev &&
        held.st_ino == at_path.st_ino) {
      return FileLock(static_cast<std::uintptr_t>(fd), path, made);
    }
    ::close(fd);
  }
  return std::unexpected(std::make_error_code(std::errc::device_or_resource_busy));
}

void FileLock::release() noexcept {
  if (!held_) return;
  held_ = false;
  // Removed while still locked, so nobody can lock this file after we are done with it.
  if (made_) ::unlink(path_.c_str());
  ::close(static_cast<int>(handle_));
}

std::error_code create_new_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno_error();
  ::close(fd);
  return {};
}


bool is_link(const std::filesystem::path& path) {
  struct stat info{};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool link_removable(const std::filesystem::path& path) { return is_link(path); }

// There is no desktop to ask here; callers fall back to their own size.
ScreenSize primary_screen_size() { return {}; }

}  // namespace bs::platform
