/*
 * Writes texts as JSON string literals and finds them again in a reply by plain text search,
 * without building a tree. The member readers look for the quoted key with its colon and opening
 * character, then hand the text from the value on to parse_json_string. That gives the unescaped
 * text and the remainder, and the array reader goes on from the remainder to the next element.
 */
#include "json/json.h"

#include <fmt/format.h>

#include "text/utf8.h"

namespace bs {

std::string json_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        // A plain char may be signed, so without this cast UTF-8 bytes from 0x80 up would compare
        // as negative and be escaped.
        if (static_cast<unsigned char>(c) < 0x20) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string json_string_list(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i != 0) out.push_back(',');
    out += json_escape(texts[i]);
  }
  out.push_back(']');
  return out;
}

namespace {

// The number of a \u escape: up to four characters, hexadecimal digits with an optional
// leading "+", which must name a Unicode scalar value.
std::optional<char32_t> parse_unicode_escape(std::string_view digits) {
  // The sign takes one of the four characters: "+0e9" leaves "0e9", which is 0xE9, and a lone "+"
  // leaves nothing and is refused.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  char32_t value = 0;
  for (const char c : digits) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    // At most four digits arrive here, so the value stays within 0xFFFF: "00e9" runs 0, 0, 14, 14
    // * 16 + 9 = 233.
    value = value * 16 + static_cast<char32_t>(d);
  }
  if (value >= 0xD800 && value <= 0xDFFF) return std::nullopt;
  return value;
}

// Finds `needle` in `haystack` and gives the position just past it.
std::optional<std::size_t> find_after(std::string_view haystack, const std::string& needle) {
  const std::size_t at = haystack.find(needle);
  if (at == std::string_view::npos) return std::nullopt;
  return at + needle.size();
}

}  // namespace

std::optional<ParsedJsonString> parse_json_string(std::string_view text) {
  if (text.empty() || text.front() != '"') return std::nullopt;
  std::string out;
  std::size_t i = 1;
  while (i < text.size()) {
    const char c = text[i];
    // The rest is a view into the caller's text and is good only while that text lives.
    if (c == '"') return ParsedJsonString{std::move(out), text.substr(i + 1)};
    if (c != '\\') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) return std::nullopt;
    const char e = text[i + 1];
    i += 2;
    switch (e) {
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        // Four characters (fewer at the end of the text), taken whole as UTF-8 bytes may be among them.
        const std::string_view digits = text.substr(i, 4);
        const auto cp = parse_unicode_escape(digits);
        if (!cp) return std::nullopt;
        append_utf8(out, *cp);
        i += digits.size();
        break;
      }
      default: out.push_back(e); break;
    }
  }
  return std::nullopt;
}

std::optional<std::string> json_string_value(std::string_view reply, std::string_view key) {
  const auto after = find_after(reply, fmt::format("\"{}\":\"", key));
  if (!after) return std::nullopt;
  // The position found lies past the opening quote, but parse_json_string has to begin on it,
  // hence the step back by one.
  auto parsed = parse_json_string(reply.substr(*after - 1));
  if (!parsed) return std::nullopt;
  return std::move(parsed->text);
}

std::vector<std::string> json_string_array(std::string_view reply, std::string_view key) {
  std::vector<std::string> out;
  const auto after = find_after(reply, fmt::format("\"{}\":[", key));
  if (!after) return out;
  std::string_view rest = reply.substr(*after);
  while (true) {
    auto parsed = parse_json_string(rest);
    // A "]" right after the bracket, or a broken element, ends the loop here; the texts read
    // before it are kept.
    if (!parsed) break;
    out.push_back(std::move(parsed->text));
    rest = parsed->rest;
    if (rest.empty() || rest.front() != ',') break;
    rest.remove_prefix(1);
  }
  return out;
}

}  // namespace bs
