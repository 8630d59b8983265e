#include "platform/platform.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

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

unsigned long current_process_id() { return static_cast<unsigned long>(::getpid()); }

void exit_process(int code) {
  std::fflush(stdout);
  std::exit(code);
}

}  // namespace bs::platform
