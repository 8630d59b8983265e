#include "platform/platform.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "platform/wide.h"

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

void write_console_output(std::string_view text) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out != nullptr && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN) {
    DWORD written = 0;
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    FlushFileBuffers(out);
    return;
  }
  // A GUI-subsystem program started from a console has no standard output of its own.
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  HANDLE console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return;
  std::string line = "\r\n";
  line.append(text);
  line += "\r\n";
  DWORD written = 0;
  WriteFile(console, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(console);
}

std::optional<std::string> get_env(std::string_view name) {
  const std::wstring wide_name = to_wide(name);
  SetLastError(ERROR_SUCCESS);
  const DWORD needed = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (needed == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(needed, L'\0');
  const DWORD got = GetEnvironmentVariableW(wide_name.c_str(), value.data(), needed);
  value.resize(got);
  return from_wide(value);
}

void set_env(std::string_view name, std::string_view value) {
  SetEnvironmentVariableW(to_wide(name).c_str(), to_wide(value).c_str());
}

unsigned long current_process_id() { return GetCurrentProcessId(); }

void exit_process(int code) { ExitProcess(static_cast<UINT>(code)); }

}  // namespace bs::platform
