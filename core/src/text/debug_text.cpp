#include "text/debug_text.h"

#include <fmt/format.h>

#include "text/utf8.h"

namespace bs {

std::string debug_quoted(std::string_view text) {
  const std::string clean = utf8_lossy(text);
  std::string out = "\"";
  for (const char c : clean) {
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

}  // namespace bs
