#pragma once
// Joining texts of several sources into sentences: a reason that the system ends with a period
// and one that does not read alike, and a clause that starts a sentence starts with a capital.

#include <string>
#include <string_view>

namespace bs {

// The text without the blanks and periods at its end: "Bad format." gives "Bad format".
inline std::string_view without_final_period(std::string_view text) {
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.remove_suffix(1);
  return text;
}

// The text ending in exactly one period.
inline std::string closed_sentence(std::string_view text) { return std::string(without_final_period(text)) + "."; }

// The text with its first letter in upper case (ASCII).
inline std::string capitalised(std::string_view text) {
  std::string out(text);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

}  // namespace bs
