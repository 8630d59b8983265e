/*
 * Builds the debug forms of texts, lists, tuples and optional values as plain strings. Only
 * debug_quoted escapes anything; the composing functions insert the forms they get unchanged, so
 * texts must be quoted first, as debug_text_list does.
 */
#include "text/debug_text.h"

#include <fmt/format.h>

#include "text/utf8.h"

namespace bs {

std::string debug_quoted(std::string_view text) {
  const std::string clean = utf8_lossy(text);
  std::string out = "\"";
  for (const char c : clean) {
    // Where char is signed, the bytes of a multi-byte UTF-8 character are negative and would pass
    // the test for control characters below; unsigned, they are copied through.
    const auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (b < 0x20 || b == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", b);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

namespace {

std::string joined(std::span<const std::string> forms, char open, char close) {
  std::string out(1, open);
  for (std::size_t i = 0; i < forms.size(); ++i) {
    if (i > 0) out += ", ";
    out += forms[i];
  }
  out.push_back(close);
  return out;
}

}  // namespace

std::string debug_list(std::span<const std::string> item_forms) { return joined(item_forms, '[', ']'); }

std::string debug_tuple(std::span<const std::string> field_forms) { return joined(field_forms, '(', ')'); }

std::string debug_optional(const std::optional<std::string>& form) {
  return form ? "Some(" + *form + ")" : std::string("None");
}

std::string debug_text_list(std::span<const std::string> texts) {
  std::vector<std::string> forms;
  forms.reserve(texts.size());
  for (const std::string& text : texts) forms.push_back(debug_quoted(text));
  return debug_list(forms);
}

}  // namespace bs
