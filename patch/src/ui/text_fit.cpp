#include "ui/text_fit.h"

#include <algorithm>

#include <fmt/format.h>

#include "text/utf8.h"

namespace bs::ui {

namespace {

// The White_Space characters of Unicode.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::string shorten_end(std::string_view text, std::size_t n) {
  const std::u32string characters = utf32_from_utf8(text);
  if (characters.size() <= n) return std::string(text);
  const std::size_t kept = n > 3 ? n - 3 : 0;
  return utf8_from_utf32(std::u32string_view(characters).substr(0, kept)) + std::string(std::min<std::size_t>(n, 3), '.');
}

std::string shorten_middle(std::string_view text, std::size_t n) {
  const std::u32string characters = utf32_from_utf8(text);
  if (characters.size() <= n) return std::string(text);
  if (n <= 7) return shorten_end(text, n);
  const std::size_t head = (n - 3) / 3;
  const std::size_t tail = n - 3 - head;
  const std::u32string_view all(characters);
  return utf8_from_utf32(all.substr(0, head)) + "..." + utf8_from_utf32(all.substr(all.size() - tail));
}

std::vector<std::string> wrap_text(std::string_view text, std::size_t m) {
  std::vector<std::string> lines;
  std::u32string line;
  const std::u32string characters = utf32_from_utf8(text);
  std::size_t pos = 0;
  while (pos < characters.size()) {
    if (is_white_space(characters[pos])) {
      ++pos;
      continue;
    }
    std::size_t end = pos;
    while (end < characters.size() && !is_white_space(characters[end])) ++end;
    const std::u32string_view word = std::u32string_view(characters).substr(pos, end - pos);
    pos = end;
    if (line.empty()) {
      line = word;
    } else if (line.size() + word.size() + 1 > m) {
      lines.push_back(utf8_from_utf32(line));
      line = word;
    } else {
      line += U' ';
      line += word;
    }
  }
  if (!line.empty()) lines.push_back(utf8_from_utf32(line));
  return lines;
}

std::vector<std::string> wrap_text_breaking(std::string_view text, std::size_t m) {
  std::vector<std::string> lines;
  for (const std::string& line : wrap_text(text, m)) {
    const std::u32string characters = utf32_from_utf8(line);
    if (m == 0 || characters.size() <= m) {
      lines.push_back(line);
      continue;
    }
    for (std::size_t at = 0; at < characters.size(); at += m) {
      lines.push_back(utf8_from_utf32(std::u32string_view(characters).substr(at, m)));
    }
  }
  return lines;
}

std::size_t line_characters(std::int32_t m) { return static_cast<std::size_t>(m < 5 ? 4 : m); }

void record_cut_text(CutList& cuts, std::string_view text) {
  if (std::find(cuts.begin(), cuts.end(), text) == cuts.end()) cuts.emplace_back(text);
}

void record_dropped_line(CutList& cuts, std::string_view line) { cuts.push_back(fmt::format("(line dropped) {}", line)); }

}  // namespace bs::ui
