#pragma once
// The small JSON layer of the command line: replies are written from fixed templates with one
// string-escaping routine, and the elevated run's answer is read back by a scanner that finds one
// string member or one string-array member by its key. Reading never fails; it gives nothing.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bs {

// The JSON string literal of a UTF-8 text: quotes, backslashes and control characters escaped,
// every other character (also non-ASCII) written as itself.
std::string json_escape(std::string_view text);

// An array of texts: each element escaped, joined with "," inside "[" and "]".
std::string json_string_list(const std::vector<std::string>& texts);

struct ParsedJsonString {
  std::string text;       // unescaped content
  std::string_view rest;  // what follows the closing quote
};

// Reads the string literal that begins at the first character of `text`.
std::optional<ParsedJsonString> parse_json_string(std::string_view text);

// The text of the string member `"key":"..."` at its first occurrence in the reply.
std::optional<std::string> json_string_value(std::string_view reply, std::string_view key);

// The texts of the string-array member `"key":[...]`; empty when missing or unreadable.
std::vector<std::string> json_string_array(std::string_view reply, std::string_view key);

}  // namespace bs
