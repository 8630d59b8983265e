#include "loose/entry_path.h"

#include <array>
#include <fmt/format.h>

#include "text/utf8.h"

namespace bs {
namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Windows opens these names as devices in every folder, whatever extension follows.
bool is_device_name(std::string_view part) {
  std::string_view stem = part.substr(0, part.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  static constexpr std::array<std::string_view, 6> kPlain = {"con", "prn", "aux", "nul", "conin$", "conout$"};
  for (std::string_view device : kPlain) {
    if (iequals_ascii(stem, device)) return true;
  }
  if (stem.size() < 4) return false;
  const std::string_view head = stem.substr(0, 3);
  if (!iequals_ascii(head, "com") && !iequals_ascii(head, "lpt")) return false;
  const std::string_view digit = stem.substr(3);
  if (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') return true;
  // Windows also takes the superscript digits one, two and three as port numbers.
  return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

// A part that Windows would trim to nothing, to "." or to "..": only dots and blanks.
bool is_dots_and_blanks(std::string_view part) { return part.find_first_not_of(". ") == std::string_view::npos; }

// A NUL cuts the path short; a colon names a drive or an alternate data stream on Windows.
bool has_unsafe_character(std::string_view part) {
  for (char c : part) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == ':') return true;
  }
  return false;
}

}  // namespace

bool is_plain_relative_entry(std::string_view name) {
  // Both separators split parts; a slash is no character of a plain name either.
  if (name.empty()) return false;
  // Drive prefix ("C:", "C:x"), UNC or device prefix ("\\server", "\\?\"), root separator.
  if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':') return false;
  if (name.front() == '\\' || name.front() == '/') return false;
  bool first = true;
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t end = name.find_first_of("\\/", start);
    const std::string_view part = name.substr(start, end == std::string_view::npos ? end : end - start);
    if (part == ".") {
      if (first) return false;
    } else if (!part.empty()) {
      if (is_dots_and_blanks(part) || is_device_name(part) || has_unsafe_character(part)) return false;
    }
    if (!part.empty()) first = false;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return true;
}

std::expected<std::filesystem::path, std::string> join_entry_path(const std::filesystem::path& base,
                                                                  std::string_view name) {
  std::string converted(name);
  for (char& c : converted) {
    if (c == '/') c = '\\';
  }
  if (!is_plain_relative_entry(converted)) return std::unexpected(fmt::format("{}: not a plain relative entry path", name));
#ifndef _WIN32
  // Backslashes are the entry's separators; here the file system's separator is the slash.
  for (char& c : converted) {
    if (c == '\\') c = '/';
  }
#endif
  const std::filesystem::path relative = path_from_utf8(converted);
  // The checks above leave no root; this keeps a join from ever replacing the base folder.
  if (relative.has_root_name() || relative.has_root_directory()) {
    return std::unexpected(fmt::format("{}: not a plain relative entry path", name));
  }
  return base / relative;
}

std::string path_error_text(std::string_view name, std::string_view error) { return fmt::format("{}: {}", name, error); }

std::filesystem::path loose_temp_path(const std::filesystem::path& target) {
  std::filesystem::path temp = target;
  temp.replace_extension("bs-tmp");
  return temp;
}

}  // namespace bs
