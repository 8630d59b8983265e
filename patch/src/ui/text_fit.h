#pragma once
// Fitting texts into the room the window has for them: shortening at the end or in the middle,
// word wrapping, and the CutList of every text that painting shortened or dropped. All counts
// are of characters (Unicode scalar values), never bytes or UTF-16 units: the interface font has
// a fixed pitch, so callers turn a pixel width into characters by dividing by the character width.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bs::ui {

// The texts that painting had to shorten or drop, in the order of their first recording. It is
// kept beside the window thread's UiState and survives from paint to paint; the snapshot mode
// empties it before its last paint and writes it out afterwards.
using CutList = std::vector<std::string>;

// The text when it has at most n characters; otherwise its first max(n - 3, 0) characters and
// min(n, 3) full stops ("abcdef" to 5 gives "ab...", to 2 "..").
std::string shorten_end(std::string_view text, std::size_t n);

// The text when it has at most n characters; for n <= 7 as shorten_end; otherwise the first
// (n - 3) / 3 characters, "..." and the rest of the n characters from the end, so that about two
// thirds of the room show how the text ends (a path keeps its file name).
std::string shorten_middle(std::string_view text, std::size_t n);

// The words of the text (split at runs of Unicode white space, line breaks included) set into
// lines of at most m characters, one space between words. A word longer than m stands whole on a
// line of its own; an empty or all-white text gives no lines.
std::vector<std::string> wrap_text(std::string_view text, std::size_t m);

// wrap_text, but a word longer than m (a long path) is broken so that nothing of it needs to be
// cut: after a folder's separator (\ or /) where one ends within the line, so that its folders
// can end the line before it and a file name of up to m characters stands whole on a line of its
// own, else after m characters.
std::vector<std::string> wrap_text_breaking(std::string_view text, std::size_t m);

// The characters a line is given when m characters fit its room: m, raised to 4 when m is below
// 5 (also when it is 0 or less), so that a narrow box still shows words.
std::size_t line_characters(std::int32_t m);

// Appends the text unless an entry equal to it byte for byte is there already.
void record_cut_text(CutList& cuts, std::string_view text);

// Appends "(line dropped) " and the line, for a wrapped line that did not fit its box.
void record_dropped_line(CutList& cuts, std::string_view line);

}  // namespace bs::ui
