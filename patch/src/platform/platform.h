#pragma once
// The one layer between the program and the operating system. Every Windows call lives in
// platform_win32.cpp; platform_posix.cpp gives the same functions for the native build, where
// the program's logic runs under the unit tests. Texts are UTF-8 on both sides.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bs::platform {

// The process's command-line arguments without the program's own path. On Windows they are
// split from GetCommandLineW by the Windows rules; an unpaired surrogate becomes U+FFFD.
std::vector<std::string> command_line_arguments();

// Writes a reply to standard output as it is; when standard output is not a usable handle,
// to the parent's console on a line of its own. Never fails; errors are ignored.
void write_console_output(std::string_view text);

// Environment variables (wide on Windows). A variable that is unset gives nothing.
std::optional<std::string> get_env(std::string_view name);
void set_env(std::string_view name, std::string_view value);

// The id of the running process.
unsigned long current_process_id();

// Ends the process with the exit code.
[[noreturn]] void exit_process(int code);

}  // namespace bs::platform
