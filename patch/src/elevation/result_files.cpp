/*
 * Writes replies as small text files, the code on the first line and a text on the second, and
 * finds the per-user data folder. write_result_file stores the whole JSON, which
 * parse_helper_result can read back. write_setup_result stores just the error text, and only after
 * a failure.
 */
#include "elevation/result_files.h"

#include <fmt/format.h>

#include <system_error>

#include "platform/platform.h"
#include "text/utf8.h"

namespace bs {

namespace {

// The temporary folder is open to other programs of the user, and the elevated helper run
// writes here too: a link planted at one of these paths must never redirect that write.
std::expected<void, std::string> write_text_file(const std::filesystem::path& path, std::string_view text) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  if (const std::error_code ec = platform::write_file_no_follow(path, {data, text.size()})) {
    return std::unexpected(fmt::format("{} could not be written: {}", path_to_utf8(path), ec.message()));
  }
  return {};
}

}  // namespace

std::expected<void, std::string> write_result_file(const std::filesystem::path& path, const CommandReply& reply) {
  return write_text_file(path, fmt::format("{}\r\n{}\r\n", reply.code, reply.json));
}

std::filesystem::path setup_result_path() {
  std::error_code ec;
  std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  return temp / "brisca-spindle_setup_result.txt";
}

std::string setup_result_error_text(std::string_view json) {
  constexpr std::string_view kStart = "\"error\":\"";
  constexpr std::string_view kCut = "\",\"";
  constexpr std::string_view kEnd = "\"}";
  const std::size_t start = json.find(kStart);
  // Without an error field the text is empty, and the setup file then holds the code and a blank
  // line.
  if (start == std::string_view::npos) return {};
  std::string_view text = json.substr(start + kStart.size());
  if (const std::size_t next = text.find(kStart); next != std::string_view::npos) text = text.substr(0, next);
  // The text ends where another field begins, or at the closing quote and brace: both
  // x","notes":[]} and x"} give x.
  if (const std::size_t cut = text.find(kCut); cut != std::string_view::npos) text = text.substr(0, cut);
  while (text.ends_with(kEnd)) text.remove_suffix(kEnd.size());
  return std::string(text);
}

CommandReply write_setup_result(CommandReply reply) {
  const std::filesystem::path path = setup_result_path();
  if (reply.code != kCodeSuccess) {
    (void)write_text_file(path, fmt::format("{}\r\n{}\r\n", reply.code, setup_result_error_text(reply.json)));
  } else {
    std::error_code ec;
    // A file left by an earlier failure would otherwise pass for the result of this run.
    std::filesystem::remove(path, ec);
  }
  return reply;
}

// process_helper_environment hands this folder to the helper run as "--data-dir".
std::optional<std::filesystem::path> user_data_dir() {
  if (const auto data = platform::get_env("BRISCA_SPINDLE_DATA"); data && !data->empty()) return path_from_utf8(*data);
  if (const auto appdata = platform::get_env("APPDATA")) return path_from_utf8(*appdata) / "Brisca Spindle";
  return std::nullopt;
}

}  // namespace bs
