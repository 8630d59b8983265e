#pragma once
// The program's one-line JSON replies laid out for a person to read: members one per line,
// indented by two blanks a level; an object or array that fits on the rest of its line stays on
// one line; a long array of words (texts without blanks, numbers) fills its lines up to the
// width, one of texts with blanks (notes, report lines) gives each its own line.
// Texts are written exactly as in the reply (escapes kept), so the output reads as the same JSON.
//
//   json_pretty(R"({"ok":true,"notes":["a","b"]})")  gives  {
//                                                              "ok": true,
//                                                              "notes": ["a", "b"]
//                                                            }

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace bs::testkit {

struct JsonPrettyOptions {
  std::size_t width = 100;  // the longest line aimed for; a single long value may pass it
  // An array of objects or arrays longer than this shows only its first `fold` items and a line
  // "... (N more)", which is no longer JSON; 0 shows every item.
  std::size_t fold = 0;
};

// The laid-out text, ending in a line break; nothing when `json` is not one JSON value
// (blanks around it aside).
std::optional<std::string> json_pretty(std::string_view json, const JsonPrettyOptions& options = {});

}  // namespace bs::testkit
