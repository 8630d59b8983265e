#pragma once
// The quoted form of a text inside debugging forms of error values, such as
// Unplausibel("Namenslaenge 2000"): double quotes around it, with quotes, backslashes and
// control characters escaped the way such forms are read back by people and scripts. Lists,
// tuples and optional values have debug forms too: [1, 2], (12, 200), Some([...]) and None.

#include <concepts>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace bs {

// "..." with \" \\ \n \r \t \0 and \u{XX} for other control characters; the text is taken as
// UTF-8 and invalid sequences become U+FFFD.
std::string debug_quoted(std::string_view text);

// The items' debug forms in brackets, separated by ", ": [a, b]; [] when there is none.
std::string debug_list(std::span<const std::string> item_forms);

// The fields' debug forms in parentheses, separated by ", ": (a, b).
std::string debug_tuple(std::span<const std::string> field_forms);

// Some(form) for a value, None for its absence.
std::string debug_optional(const std::optional<std::string>& form);

// The texts quoted, as a list: ["a", "b"].
std::string debug_text_list(std::span<const std::string> texts);

// Whole numbers as a list: [12, 12, 40].
template <std::integral Number>
std::string debug_number_list(std::span<const Number> numbers) {
  std::vector<std::string> forms;
  forms.reserve(numbers.size());
  // Widened so that byte-sized numbers print as numbers, never as characters.
  for (const Number n : numbers) forms.push_back(fmt::format("{}", static_cast<long long>(n)));
  return debug_list(forms);
}

}  // namespace bs
