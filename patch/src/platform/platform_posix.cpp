#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "text/utf8.h"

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

void write_console_output(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

std::optional<std::string> get_env(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void set_env(std::string_view name, std::string_view value) {
  ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
}

std::vector<std::string> drive_roots() { return {}; }

unsigned long current_process_id() { return static_cast<unsigned long>(::getpid()); }

void exit_process(int code) {
  std::fflush(stdout);
  std::exit(code);
}

std::filesystem::path replacing_temp_path(const std::filesystem::path& target) {
  std::filesystem::path temp = target;
  temp.replace_extension("bs-tmp");
  return temp;
}

std::error_code write_file_replacing(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  const std::filesystem::path temp = replacing_temp_path(target);
  const auto fail = [&](int code) {
    ::unlink(temp.c_str());
    return std::error_code(code, std::system_category());
  };
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::error_code(errno, std::system_category());
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      return fail(code);
    }
    done += static_cast<std::size_t>(n);
  }
  // The new content must be on the disk before the rename makes it the file.
  if (::fsync(fd) != 0) {
    const int code = errno;
    ::close(fd);
    return fail(code);
  }
  if (::close(fd) != 0) return fail(errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno);
  return {};
}

std::optional<std::string> final_path(const std::filesystem::path& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string out = utf8_lossy(resolved);
  std::free(resolved);
  return out;
}

IoErrorKind classify_io_error(std::error_code error) {
  if (error.category() != std::system_category() && error.category() != std::generic_category()) {
    return IoErrorKind::other;
  }
  switch (error.value()) {
    case EACCES:
    case EPERM:
      return IoErrorKind::access_denied;
    case EBUSY:
    case ETXTBSY:
      return IoErrorKind::in_use;
    case ENOSPC:
    case EDQUOT:
      return IoErrorKind::disk_full;
    default:
      return IoErrorKind::other;
  }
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

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : handle_(other.handle_), running_(other.running_) {
  other.running_ = false;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    kill_and_wait();
    handle_ = other.handle_;
    running_ = other.running_;
    other.running_ = false;
  }
  return *this;
}

ChildProcess::~ChildProcess() { kill_and_wait(); }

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
