#pragma once
// How a job's result (or any status text) is told: its first sentence on the status line, and
// the whole text in the message view that the user opens from there, one paragraph a sentence,
// with the steps of work by hand as a numbered list.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace bs::ui {

// The text up to and including the full stop that ends its first sentence: a "." outside
// parentheses followed by a space and a capital letter (or by the end of the text), so that
// the full stops of file names, versions and paths do not count. The whole text when it has no
// such end.
std::string_view first_sentence(std::string_view text);

// The longest first sentence the status line tells: it fits the line of the smallest window in
// two lines. A longer one (an installer's message that names paths in its first sentence) gives
// way to a line that points at the message view.
inline constexpr std::size_t kHeadlineCharacters = 160;

// Whether the text says more than its first sentence.
bool has_more_than_first_sentence(std::string_view text);

// The whole text as lines of at most m characters (longer words are broken): each sentence
// starts a line of its own; a sentence that lists work by hand ("... by hand: a; b; then c.")
// gives its lead-in, then the steps numbered "1.", "2.", ... with their further lines indented.
std::vector<std::string> message_lines(std::string_view text, std::size_t m);

}  // namespace bs::ui
