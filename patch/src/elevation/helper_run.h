#pragma once
// The elevated helper run: the program starts its own executable a second time with
// administrator rights for one install or removal and reads that run's reply from a result
// file in the temporary folder.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/reply.h"

namespace bs {

// The text quoted for a Windows command line, so that the standard argument splitting gives
// it back unchanged; a text without blank, tab or double quote (and not empty) stays as it is.
std::string quote_command_arg(std::string_view text);

// The helper's arguments: the command's arguments without "--elevated", "--result-file <x>"
// and "--data-dir <x>", then "--elevated --result-file <file>" and, when there is a per-user
// data folder, "--data-dir <folder>".
std::vector<std::string> helper_arguments(const std::vector<std::string>& args, const std::filesystem::path& result_file,
                                          const std::optional<std::filesystem::path>& data_dir);

// `brisca-spindle_helper_<process id>_<sequence>_<time>.txt`, time being the low 32 bits of the
// nanoseconds since 1970 in lower-case hexadecimal.
std::string helper_result_file_name(unsigned long process_id, std::uint64_t sequence, std::uint64_t nanoseconds);

// The reply a helper left in its result file, read strictly: an optional byte-order mark, the
// code 0 to 3 on the first line, then one JSON object whose start agrees with the code.
// Nothing when the text is not such a reply.
std::optional<CommandReply> parse_helper_result(std::string_view text);

// What the helper run takes from the process; `run_elevated_helper` without it asks the
// operating system, tests hand in their own.
struct HelperEnvironment {
  std::optional<std::filesystem::path> executable;
  std::filesystem::path temp_folder;
  unsigned long process_id = 0;
  std::optional<std::filesystem::path> data_dir;
  bool no_uac = false;  // start with "open" instead of "runas"
  // Starts the program with the verb and parameter line and waits for it: its exit code, or
  // the system's error code of the failed start.
  std::function<std::expected<std::uint32_t, std::uint32_t>(std::string_view verb, const std::filesystem::path& program,
                                                             std::string_view parameters)>
      launch;
};

HelperEnvironment process_helper_environment();

// Runs the command given by `args` (without the program's path) in the helper run and gives
// its reply; blocks until the helper run has ended. Every failure is a code-1 reply.
CommandReply run_elevated_helper(const std::vector<std::string>& args);
CommandReply run_elevated_helper(const std::vector<std::string>& args, const HelperEnvironment& env);

}  // namespace bs
