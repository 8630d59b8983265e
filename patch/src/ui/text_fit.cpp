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

namespace {

// The words of the text, split at runs of white space.
std::vector<std::u32string> words_of(std::string_view text) {
  std::vector<std::u32string> words;
  const std::u32string characters = utf32_from_utf8(text);
  std::size_t pos = 0;
  while (pos < characters.size()) {
    if (is_white_space(characters[pos])) {
      ++pos;
      continue;
    }
    std::size_t end = pos;
    while (end < characters.size() && !is_white_space(characters[end])) ++end;
    words.emplace_back(characters.substr(pos, end - pos));
    pos = end;
  }
  return words;
}

bool is_path_separator(char32_t c) { return c == U'\\' || c == U'/'; }

// The length of the longest start of the word that ends in a path separator, is shorter than the
// word and has at most `room` characters; 0 when there is none.
std::size_t head_at_separator(std::u32string_view word, std::size_t room) {
  for (std::size_t n = std::min(room, word.size() - 1); n > 0; --n) {
    if (is_path_separator(word[n - 1])) return n;
  }
  return 0;
}

}  // namespace

std::vector<std::string> wrap_text(std::string_view text, std::size_t m) {
  std::vector<std::string> lines;
  std::u32string line;
  for (const std::u32string& word : words_of(text)) {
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
  if (m == 0) return wrap_text(text, m);
  std::vector<std::string> lines;
  std::u32string line;
  const auto close_line = [&] {
    if (!line.empty()) lines.push_back(utf8_from_utf32(line));
    line.clear();
  };
  for (const std::u32string& whole : words_of(text)) {
    std::u32string_view word = whole;
    if (word.size() > m) {
      // A path's folders can end the line it starts on; the rest is broken after a folder where
      // one ends within the line, so that a file name stands whole on a line of its own.
      if (!line.empty() && line.size() + 1 < m) {
        if (const std::size_t head = head_at_separator(word, m - line.size() - 1); head > 0) {
          line += U' ';
          line += word.substr(0, head);
          word.remove_prefix(head);
        }
      }
      close_line();
      while (word.size() > m) {
        const std::size_t at_separator = head_at_separator(word, m);
        const std::size_t head = at_separator > 0 ? at_separator : m;
        lines.push_back(utf8_from_utf32(word.substr(0, head)));
        word.remove_prefix(head);
      }
      line = word;
      continue;
    }
    if (line.empty()) {
      line = word;
    } else if (line.size() + word.size() + 1 > m) {
      close_line();
      line = word;
    } else {
      line += U' ';
      line += word;
    }
  }
  close_line();
  return lines;
}

std::size_t line_characters(std::int32_t m) { return static_cast<std::size_t>(m < 5 ? 4 : m); }

void record_cut_text(CutList& cuts, std::string_view text) {
  if (std::find(cuts.begin(), cuts.end(), text) == cuts.end()) cuts.emplace_back(text);
}

void record_dropped_line(CutList& cuts, std::string_view line) { cuts.push_back(fmt::format("(line dropped) {}", line)); }

}  // namespace bs::ui
