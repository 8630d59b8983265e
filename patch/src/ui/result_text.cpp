/*
 * Splits a message into sentences and lays them out as wrapped lines, turning a sentence that
 * holds the by-hand marker into a lead-in and numbered steps. One scan for the sentence end serves
 * both the headline functions and the full layout, so they agree on where the first sentence
 * stops. The pieces in between are views into the caller's text; only the wrapped lines own their
 * characters.
 */
#include "ui/result_text.h"

#include <fmt/format.h>

#include "ui/text_fit.h"

namespace bs::ui {

namespace {

constexpr std::string_view kByHand = "by hand: ";

bool is_capital(char c) { return c >= 'A' && c <= 'Z'; }

// Where the first sentence of `text` ends (one past its full stop), or npos.
std::size_t sentence_end(std::string_view text) {
  // Stops count only at depth 0, so an unclosed "(" hides every later one, while a stray ")" is
  // ignored.
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) --depth;
    if (c != '.' || depth != 0) continue;
    if (i + 1 == text.size()) return i + 1;
    // In "v2.01 is in. Then" the first stop is followed by "0" and passed over; the second ends
    // the sentence, giving 12. A stop followed by two spaces does not match.
    if (text[i + 1] == ' ' && i + 2 < text.size() && is_capital(text[i + 2])) return i + 1;
  }
  return std::string_view::npos;
}

std::vector<std::string_view> sentences(std::string_view text) {
  std::vector<std::string_view> parts;
  while (!text.empty()) {
    while (text.starts_with(' ')) text.remove_prefix(1);
    if (text.empty()) break;
    const std::size_t end = sentence_end(text);
    parts.push_back(text.substr(0, end));
    // Must come before remove_prefix, which may not be given npos; substr has already taken the
    // whole remainder.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end);
  }
  return parts;
}

void add_wrapped(std::vector<std::string>& lines, std::string_view text, std::size_t m, std::string_view first,
                 std::string_view rest) {
  const std::size_t indent = first.size();
  // The comparison keeps the unsigned subtraction from wrapping round and leaves at least 4
  // characters a line: m = 68 with "1. " wraps at 65.
  const std::vector<std::string> wrapped = wrap_text_breaking(text, m > indent + 4 ? m - indent : 4);
  for (std::size_t i = 0; i < wrapped.size(); ++i) lines.push_back(fmt::format("{}{}", i == 0 ? first : rest, wrapped[i]));
}

// The steps after "by hand: ", split at "; ", without the closing full stop and a leading
// "then ".
std::vector<std::string_view> steps_of(std::string_view list) {
  if (list.ends_with('.')) list.remove_suffix(1);
  std::vector<std::string_view> steps;
  while (!list.empty()) {
    const std::size_t semicolon = list.find("; ");
    std::string_view step = list.substr(0, semicolon);
    if (step.starts_with("then ")) step.remove_prefix(5);
    steps.push_back(step);
    if (semicolon == std::string_view::npos) break;
    list.remove_prefix(semicolon + 2);
  }
  return steps;
}

}  // namespace

std::string_view first_sentence(std::string_view text) {
  const std::size_t end = sentence_end(text);
  return end == std::string_view::npos ? text : text.substr(0, end);
}

bool has_more_than_first_sentence(std::string_view text) {
  const std::size_t end = sentence_end(text);
  // Trailing spaces alone do not count as more text.
  return end != std::string_view::npos && text.find_first_not_of(' ', end) != std::string_view::npos;
}

std::vector<std::string> message_lines(std::string_view text, std::size_t m) {
  std::vector<std::string> lines;
  for (const std::string_view sentence : sentences(text)) {
    const std::size_t by_hand = sentence.find(kByHand);
    if (by_hand == std::string_view::npos) {
      add_wrapped(lines, sentence, m, "", "");
      continue;
    }
    // The - 1 drops the marker's final space, so the lead-in ends at the colon.
    add_wrapped(lines, sentence.substr(0, by_hand + kByHand.size() - 1), m, "", "");
    const std::vector<std::string_view> steps = steps_of(sentence.substr(by_hand + kByHand.size()));
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const std::string number = fmt::format("{}. ", i + 1);
      // The indent follows the number's width: 3 spaces under "9. ", 4 under "10. ".
      add_wrapped(lines, steps[i], m, number, std::string(number.size(), ' '));
    }
  }
  return lines;
}

}  // namespace bs::ui
