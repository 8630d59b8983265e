#include "platform/platform.h"

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "fileio/checked_entry.h"
#include "platform/wide.h"
#include "platform/windows_path.h"

namespace bs::platform {

std::vector<std::string> command_line_arguments() {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(from_wide(argv[i]));
  LocalFree(argv);
  return args;
}

namespace {

// Writes all of `bytes` to `handle`, going on after a write that took only part of them (a pipe
// whose reader is slow may take less than asked). False when a write fails or takes nothing.
bool write_all(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace

bool write_console_output(std::string_view text) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out != nullptr && out != INVALID_HANDLE_VALUE) {
    // A file, a pipe or a console takes the reply as it is. A handle of a type the system does
    // not name (Wine reports some of the Unix sockets a caller may hand in so) is tried as well:
    // only when the write fails does the reply go to the parent's console instead.
    const bool known = GetFileType(out) != FILE_TYPE_UNKNOWN;
    if (write_all(out, text)) {
      // A flush fails on a pipe or console that has nothing to flush; only a file's counts.
      return FlushFileBuffers(out) || GetFileType(out) != FILE_TYPE_DISK;
    }
    if (known) return false;
  }
  // A GUI-subsystem program started from a console has no standard output of its own; started
  // with none at all (from the desktop), nobody waits for a reply.
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return true;
  HANDLE console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return false;
  std::string line = "\r\n";
  line.append(text);
  line += "\r\n";
  const bool written = write_all(console, line);
  CloseHandle(console);
  return written;
}

namespace {

// The variable's UTF-16 value as it is; nothing when it is unset.
std::optional<std::wstring> get_env_wide(std::string_view name) {
  const std::wstring wide_name = to_wide(name);
  SetLastError(ERROR_SUCCESS);
  const DWORD needed = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (needed == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::wstring();
  }
  std::wstring value(needed, L'\0');
  const DWORD got = GetEnvironmentVariableW(wide_name.c_str(), value.data(), needed);
  value.resize(got);
  return value;
}

}  // namespace

std::optional<std::string> get_env(std::string_view name) {
  const std::optional<std::wstring> value = get_env_wide(name);
  if (!value) return std::nullopt;
  return from_wide(*value);
}

std::optional<std::string> get_env_text(std::string_view name) {
  const std::optional<std::wstring> value = get_env_wide(name);
  if (!value || !is_valid_utf16(std::u16string(value->begin(), value->end()))) return std::nullopt;
  return from_wide(*value);
}

void write_diagnostic_line(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void set_env(std::string_view name, std::string_view value) {
  SetEnvironmentVariableW(to_wide(name).c_str(), to_wide(value).c_str());
}

std::vector<std::string> drive_roots() {
  // Each drive is asked on a thread of its own; a drive that has not answered by the deadline
  // is skipped, and its thread finishes on its own later without touching anything of ours
  // but the shared answers. The threads that answered are waited for until they have ended, so
  // that no thread of the run is still ending when the program ends its process right after its
  // reply.
  struct Answers {
    std::mutex mutex;
    std::condition_variable done;
    int pending = 0;
    bool answered[26] = {};
    bool ready[26] = {};
  };
  auto answers = std::make_shared<Answers>();
  const DWORD present = GetLogicalDrives();
  std::vector<std::pair<int, std::thread>> askers;
  for (int letter = 2; letter < 26; ++letter) {
    if ((present & (1u << letter)) == 0) continue;
    {
      std::lock_guard lock(answers->mutex);
      ++answers->pending;
    }
    askers.emplace_back(letter, std::thread([answers, letter] {
      const wchar_t root[] = {static_cast<wchar_t>(L'A' + letter), L':', L'\\', 0};
      const bool ok = checked::shown_facts(root).has_value();
      std::lock_guard lock(answers->mutex);
      answers->answered[letter] = true;
      answers->ready[letter] = ok;
      --answers->pending;
      answers->done.notify_all();
    }));
  }
  std::vector<std::string> roots;
  {
    std::unique_lock lock(answers->mutex);
    answers->done.wait_for(lock, std::chrono::seconds(3), [&] { return answers->pending == 0; });
    for (int letter = 2; letter < 26; ++letter) {
      if (answers->ready[letter]) roots.push_back(std::string(1, static_cast<char>('A' + letter)) + ":\\");
    }
  }
  for (auto& [letter, asker] : askers) {
    bool answered = false;
    {
      std::lock_guard lock(answers->mutex);
      answered = answers->answered[letter];
    }
    if (answered) {
      asker.join();
    } else {
      asker.detach();
    }
  }
  return roots;
}

unsigned long current_process_id() { return GetCurrentProcessId(); }

bool process_exists(unsigned long id) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
  // No process has that id; any other refusal (access denied) means one does.
  if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  const bool running = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

void exit_process(int code) {
  // Everything of the run is written, flushed and closed by now, the reply included. Ending the
  // process at once records its exit code first and skips the DLL detach notifications and the
  // static destructors: their work is needed by nobody, and a fault in them could only turn a
  // finished run's code into a crash's for the caller.
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  ExitProcess(static_cast<UINT>(code));  // not reached
}

namespace {

// What a crash answers with. Set once by `reply_on_crash` before the filter can run, then only
// read by the filter: the one place where a process-wide value cannot be avoided, since the
// system calls the filter without any context of ours.
struct CrashReply {
  std::string text;
  UINT code = 1;
};

CrashReply& crash_reply() {
  static CrashReply reply;
  return reply;
}

LONG WINAPI answer_crash(EXCEPTION_POINTERS*) {
  (void)write_console_output(crash_reply().text);
  // Nothing more of this process runs: its state may be broken.
  TerminateProcess(GetCurrentProcess(), crash_reply().code);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void reply_on_crash(std::string_view reply, int code) {
  crash_reply() = {std::string(reply), static_cast<UINT>(code)};
  SetUnhandledExceptionFilter(answer_crash);
}

namespace {

std::error_code last_error() { return std::error_code(static_cast<int>(GetLastError()), std::system_category()); }

}  // namespace

std::optional<std::string> final_path(const std::filesystem::path& path) {
  const auto final = checked::final_path(path);
  if (!final) return std::nullopt;
  return from_wide(final->native());
}

std::optional<std::filesystem::path> full_path(const std::filesystem::path& path) {
  if (path.empty()) return std::nullopt;
  // A literal path is what it says: GetFullPathNameW would resolve "." and ".." and drop trailing
  // dots in it (Wine does), which every later call on the path, literal again, would not.
  if (windows_path_start(path.native()).form == WindowsPathForm::literal) {
    auto literal = literal_windows_path(path.native());
    if (!literal) return std::nullopt;
    return std::filesystem::path(std::move(*literal));
  }
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
  if (length >= buffer.size()) {
    buffer.resize(length + 1);
    length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
  }
  if (length == 0 || length >= buffer.size()) return std::nullopt;
  buffer.resize(length);
  return std::filesystem::path(normalised_windows_path(buffer));
}

bool is_volume_root(const std::filesystem::path& path) { return is_windows_volume_root(path.native()); }

std::string io_error_text(std::error_code error) {
  if (error.category() != std::system_category()) return error.message();
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(error.value()), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::wstring message;
  if (length != 0 && text != nullptr) message.assign(text, length);
  if (text != nullptr) LocalFree(text);
  // The system's messages end with a line break.
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
    message.pop_back();
  }
  if (message.empty()) message = L"Unknown error";
  return from_wide(message) + " (os error " + std::to_string(error.value()) + ")";
}

std::vector<std::string> running_process_image_paths() {
  std::vector<std::string> paths;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return paths;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (process == nullptr) continue;
    wchar_t image[1024];
    DWORD size = 1024;
    if (QueryFullProcessImageNameW(process, 0, image, &size)) paths.push_back(from_wide(std::wstring_view(image, size)));
    CloseHandle(process);
  }
  CloseHandle(snapshot);
  return paths;
}

std::expected<ChildProcess, std::error_code> ChildProcess::start(const std::filesystem::path& program) {
  std::wstring command_line = L"\"" + program.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info)) {
    return std::unexpected(last_error());
  }
  CloseHandle(info.hThread);
  return ChildProcess(reinterpret_cast<std::uintptr_t>(info.hProcess));
}

void ChildProcess::kill_and_wait() {
  if (!running_) return;
  running_ = false;
  HANDLE process = reinterpret_cast<HANDLE>(handle_);
  TerminateProcess(process, 1);
  WaitForSingleObject(process, INFINITE);
  CloseHandle(process);
}

}  // namespace bs::platform

namespace bs::platform {

namespace {

// Closes a handle when it goes out of scope.
struct HandleCloser {
  HANDLE handle;
  ~HandleCloser() {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

}  // namespace

std::optional<std::filesystem::path> executable_path() {
  std::wstring buffer(512, L'\0');
  for (;;) {
    const DWORD got = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (got == 0) return std::nullopt;
    if (got < buffer.size()) {
      buffer.resize(got);
      return std::filesystem::path(buffer);
    }
    if (buffer.size() >= 32768) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

bool process_is_elevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  HandleCloser closer{token};
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  if (!GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size)) return false;
  return elevation.TokenIsElevated != 0;
}

std::vector<std::string> split_command_line(std::string_view line) {
  // CommandLineToArgvW reads its first argument by the program-name rules, so a dummy name
  // stands in front; it also gives that name alone for an empty line.
  const std::wstring text = L"x " + to_wide(line);
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(text.c_str(), &count);
  std::vector<std::string> args;
  if (argv == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(from_wide(argv[i]));
  LocalFree(argv);
  return args;
}

std::expected<std::uint32_t, std::uint32_t> shell_execute_and_wait(std::string_view verb,
                                                                    const std::filesystem::path& program,
                                                                    std::string_view parameters) {
  const std::wstring wide_verb = to_wide(verb);
  const std::wstring wide_file = program.wstring();
  const std::wstring wide_parameters = to_wide(parameters);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.hwnd = nullptr;
  info.lpVerb = wide_verb.c_str();
  info.lpFile = wide_file.c_str();
  info.lpParameters = wide_parameters.c_str();
  info.lpDirectory = nullptr;
  info.nShow = SW_HIDE;
  if (!ShellExecuteExW(&info) || info.hProcess == nullptr) {
    const DWORD code = GetLastError();
    return std::unexpected(static_cast<std::uint32_t>(code));
  }
  HandleCloser closer{info.hProcess};
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD exit_code = 0;
  if (!GetExitCodeProcess(info.hProcess, &exit_code)) exit_code = 0;
  return static_cast<std::uint32_t>(exit_code);
}

std::error_code rename_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  return checked::rename({}, from, to, true);
}

std::error_code write_file_no_follow(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  // A file that is there is written in place through its checked handle; anything else at the
  // name (a link, something not shown) refuses, and a free name gets a new file.
  auto file = checked::open_file({}, path, checked::Access::write);
  if (!file && file.error() == std::error_code(ERROR_FILE_NOT_FOUND, std::system_category())) {
    file = checked::create_file({}, path);
  }
  if (!file) return file.error();
  if (const std::error_code ec = file->set_size(0)) return ec;
  if (const std::error_code ec = file->write_all(bytes)) return ec;
  return file->close();
}

std::expected<std::vector<std::uint8_t>, std::error_code> read_file(const std::filesystem::path& path) {
  return checked::read_file({}, path);
}

bool is_read_only(const std::filesystem::path& path) {
  const auto read_only = checked::read_only({}, path);
  return read_only && *read_only;
}

std::error_code set_read_only(const std::filesystem::path& path, bool read_only) {
  return checked::set_read_only({}, path, read_only);
}

std::error_code remove_file(const std::filesystem::path& path) {
  return checked::remove({}, path, checked::Removal::file);
}

std::error_code create_directory(const std::filesystem::path& path) { return checked::create_folder({}, path); }

std::error_code write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  return checked::write_new_file({}, path, bytes);
}

std::error_code remove_empty_folder(const std::filesystem::path& path) {
  return checked::remove({}, path, checked::Removal::empty_folder);
}

std::error_code remove_link(const std::filesystem::path& path) {
  return checked::remove({}, path, checked::Removal::link);
}

std::expected<FileLock, std::error_code> FileLock::acquire(const std::filesystem::path& path,
                                                          const std::filesystem::path& root) {
  // No sharing: every other open of the file fails while it is held. A file made here is deleted
  // by the system when the handle closes, also when the process is killed.
  auto held = checked::hold_unshared(root, path);
  if (!held) return std::unexpected(held.error());
  return FileLock(static_cast<std::uintptr_t>(held->native), path, held->made);
}

void FileLock::release() noexcept {
  if (!held_) return;
  held_ = false;
  checked::close_held(static_cast<std::intptr_t>(handle_));
}

std::error_code create_new_file(const std::filesystem::path& path) {
  auto file = checked::create_file({}, path);
  if (!file) return file.error();
  return file->close();
}


std::vector<std::filesystem::path> list_folder(const std::filesystem::path& folder) {
  auto entries = checked::list({}, folder);
  return entries ? std::move(*entries) : std::vector<std::filesystem::path>{};
}

bool is_link(const std::filesystem::path& path) {
  const auto kind = checked::kind_of({}, path);
  return kind && *kind == checked::EntryKind::link;
}

bool link_removable(const std::filesystem::path& path) {
  // Tag 0 is no real reparse point's: it is how Wine shows a Unix link to a folder.
  const auto facts = checked::shown_facts(path);
  return facts && facts->reparse_point && facts->reparse_tag != 0 && checked::tag_leads_elsewhere(facts->reparse_tag);
}

ScreenSize primary_screen_size() {
  return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

}  // namespace bs::platform
