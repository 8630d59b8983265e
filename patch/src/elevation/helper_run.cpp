/*
 * Runs one command a second time in a process with administrator rights and turns what that
 * process leaves behind into a normal reply. run_elevated_helper creates an empty result file,
 * passes its path in a rebuilt argument line, waits for the child, then reads, deletes and parses
 * the file. A valid file decides the reply; the exit code only appears in the message when there
 * is none. HelperEnvironment carries the system values and the launch itself, so the same path can
 * run with another launcher.
 */
#include "elevation/helper_run.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <fstream>
#include <iterator>
#include <system_error>

#include "elevation/result_files.h"
#include "platform/platform.h"
#include "text/utf8.h"

namespace bs {

namespace {

// A decimal signed 32-bit number with an optional sign and nothing else.
std::optional<std::int32_t> parse_code(std::string_view text) {
  // std::from_chars accepts a minus but no plus, so one plus is taken off first: "+3" is read as
  // 3.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() == '+' || (text.front() == '-' && text.size() < 2)) return std::nullopt;
  if (text.front() == '-' && (text[1] == '+' || text[1] == '-')) return std::nullopt;
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses a number with a rest, such as "1.0", where reading stops at the dot; ec
  // catches one beyond 32 bits, such as 99999999999.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The result file as text; a file that cannot be read counts as empty.
std::string read_result_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return utf8_lossy(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

std::uint64_t nanoseconds_since_1970() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  // A clock set before 1970 counts as 0 instead of wrapping to a huge unsigned number.
  return ns < 0 ? 0 : static_cast<std::uint64_t>(ns);
}

// Every helper run of the process takes the next number, so two never share a result file.
std::uint64_t next_helper_sequence() {
  static std::atomic<std::uint64_t> sequence{0};
  return sequence.fetch_add(1);
}

}  // namespace

std::string quote_command_arg(std::string_view text) {
  if (!text.empty() && text.find_first_of(" \t\"") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  // Backslashes are counted and held back until the next character is known, because the splitting
  // treats them as escapes only in front of a double quote.
  std::size_t backslashes = 0;
  for (const char c : text) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Each held backslash is doubled and one more escapes the quote: two backslashes and a quote
      // become five backslashes and the quote.
      out.append(2 * backslashes + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  // The closing quote comes next, so a run at the end must be doubled too, or its last backslash
  // would escape that quote.
  out.append(2 * backslashes, '\\');
  out.push_back('"');
  return out;
}

std::vector<std::string> helper_arguments(const std::vector<std::string>& args, const std::filesystem::path& result_file,
                                          const std::optional<std::filesystem::path>& data_dir) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--elevated") continue;
    // When such an option stands last without a value, the index moves past the end and the loop
    // simply finishes.
    if (args[i] == "--result-file" || args[i] == "--data-dir") {
      ++i;  // the value goes with it, whatever it is
      continue;
    }
    out.push_back(args[i]);
  }
  // This marker ends the chain: a helper run that asks for a helper again is refused by
  // run_elevated_helper.
  out.push_back("--elevated");
  out.push_back("--result-file");
  out.push_back(path_to_utf8(result_file));
  if (data_dir) {
    out.push_back("--data-dir");
    out.push_back(path_to_utf8(*data_dir));
  }
  return out;
}

std::string helper_result_file_name(unsigned long process_id, std::uint64_t sequence, std::uint64_t nanoseconds) {
  return fmt::format("brisca-spindle_helper_{}_{}_{:x}.txt", process_id, sequence, nanoseconds & 0xFFFFFFFFu);
}

std::optional<CommandReply> parse_helper_result(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  while (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  // Splitting at the line feed alone accepts both line ends, since the trimming below takes off a
  // carriage return.
  const std::size_t line_feed = text.find('\n');
  if (line_feed == std::string_view::npos) return std::nullopt;
  const auto code = parse_code(trim_ascii(text.substr(0, line_feed)));
  if (!code || *code < 0 || *code > 3) return std::nullopt;
  const std::string_view json = trim_ascii(text.substr(line_feed + 1));
  if (json.empty() || !json.starts_with('{') || !json.ends_with('}')) return std::nullopt;
  // Code 0 must come with "ok":true and codes 1 to 3 without it. The comparison is textual, so
  // with code 0 even a blank after the opening brace makes the reply invalid.
  if ((*code == kCodeSuccess) != json.starts_with(R"({"ok":true)")) return std::nullopt;
  return CommandReply{std::string(json), *code};
}

HelperEnvironment process_helper_environment() {
  HelperEnvironment env;
  env.executable = platform::executable_path();
  std::error_code ec;
  env.temp_folder = std::filesystem::temp_directory_path(ec);
  env.process_id = platform::current_process_id();
  env.data_dir = user_data_dir();
  // Just the exact value "1" switches the verb; unset or different values keep "runas".
  env.no_uac = platform::get_env("BRISCA_SPINDLE_NO_UAC") == std::optional<std::string>("1");
  env.launch = [](std::string_view verb, const std::filesystem::path& program, std::string_view parameters) {
    return platform::shell_execute_and_wait(verb, program, parameters);
  };
  return env;
}

CommandReply run_elevated_helper(const std::vector<std::string>& args) {
  return run_elevated_helper(args, process_helper_environment());
}

CommandReply run_elevated_helper(const std::vector<std::string>& args, const HelperEnvironment& env) {
  const std::uint64_t sequence = next_helper_sequence();
  // A run that already has the marker and still needs a helper would start another one like
  // itself, so it stops here.
  if (std::ranges::find(args, "--elevated") != args.end()) {
    return error_reply(kCodeFailure,
                       "This game folder cannot be written, even with administrator rights. Nothing was changed.");
  }
  if (!env.executable) {
    return error_reply(kCodeFailure,
                       "The launcher could not find its own file to start it with administrator rights. "
                       "Nothing was changed.");
  }

  const std::filesystem::path result_file =
      env.temp_folder / helper_result_file_name(env.process_id, sequence, nanoseconds_since_1970());
  // Creating the file before the launch finds an unwritable folder while nothing has been changed
  // yet. A helper that never writes leaves it empty, which parse_helper_result refuses.
  if (const std::error_code ec = platform::write_file_no_follow(result_file, {})) {
    return error_reply(kCodeFailure, fmt::format("The result file {} could not be created: {}. Nothing was changed.",
                                                 path_to_utf8(result_file), ec.message()));
  }

  std::string parameters;
  for (const std::string& arg : helper_arguments(args, result_file, env.data_dir)) {
    if (!parameters.empty()) parameters.push_back(' ');
    parameters += quote_command_arg(arg);
  }

  const auto exit_code = env.launch(env.no_uac ? "open" : "runas", *env.executable, parameters);
  std::error_code ignored;
  // No exit code means the program never started, so the error value is the system's code and the
  // file created above has to go.
  if (!exit_code) {
    std::filesystem::remove(result_file, ignored);
    if (exit_code.error() == 1223) {
      return error_reply(kCodeFailure, "Administrator rights were declined; nothing was changed.");
    }
    return error_reply(kCodeFailure,
                       fmt::format("The launcher could not be started with administrator rights (Windows error {}). "
                                   "Nothing was changed.",
                                   exit_code.error()));
  }

  const std::string text = read_result_text(result_file);
  // Removed before parsing, so the file is cleaned up whether or not its text is a valid reply.
  std::filesystem::remove(result_file, ignored);
  if (auto reply = parse_helper_result(text)) return *reply;
  // Unlike the failures above, this text does not say that nothing was changed: the helper did
  // start and may have ended partway.
  return error_reply(kCodeFailure,
                     fmt::format("The helper with administrator rights ended without a result (exit code {}). "
                                 "Check the installation: --verify, or INSTALL once more.",
                                 *exit_code));
}

}  // namespace bs
