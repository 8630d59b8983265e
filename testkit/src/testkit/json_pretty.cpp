/*
 * Reads JSON text into a small tree and writes that tree back with line breaks and indents. Parser
 * goes through the text once by recursive descent, moving a single position forward and giving
 * nothing at the first error, so json_pretty returns no partial output. Plain values and keys keep
 * their source spelling, quotes and escapes included, so nothing is decoded or encoded again on
 * the way. Layout then walks down the tree and compares each container's one-line form with the
 * room left before opening it up.
 */
#include "testkit/json_pretty.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

namespace bs::testkit {

namespace {

struct Value {
  enum class Kind { Plain, Array, Object } kind = Kind::Plain;
  std::string text;  // a plain value as written: a text literal with its quotes, a number, true, false, null
  // A vector and not a map, so members come out in source order and a repeated key is kept each
  // time.
  std::vector<std::pair<std::string, Value>> items;  // members (key literal, value); an array's keys are empty
};

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::optional<Value> document() {
    auto value = parse_value(0);
    skip_blanks();
    // Text left over after the value fails the whole input: {"a":1}{} stops at position 7 of 9.
    if (!value || pos_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  // Bounds the recursion here and also in one_line and Layout::value, which descend the same tree.
  // The outermost value has depth 0, so 201 nested arrays still parse and a 202nd fails.
  static constexpr int kMaxDepth = 200;

  void skip_blanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }

  // A failed take still skips the blanks but leaves the next character in place, so the caller can
  // try another one, as with ',' and then the closing bracket.
  bool take(char c) {
    skip_blanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // Returns the literal cut straight from the text with both quotes; escapes are checked but not
  // decoded.
  std::optional<std::string> parse_string() {
    skip_blanks();
    if (pos_ >= text_.size() || text_[pos_] != '"') return std::nullopt;
    const std::size_t start = pos_++;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return std::string(text_.substr(start, pos_ - start));
      // Where char is signed, bytes from 0x80 up, as in UTF-8 letters, would be negative without
      // the cast and be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c == '\\') {
        if (pos_ >= text_.size()) return std::nullopt;
        const char e = text_[pos_++];
        if (e == 'u') {
          for (int i = 0; i < 4; ++i, ++pos_) {
            if (pos_ >= text_.size() || !std::isxdigit(static_cast<unsigned char>(text_[pos_]))) return std::nullopt;
          }
        } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
          return std::nullopt;
        }
      }
    }
    return std::nullopt;
  }

  // Takes the longest run of characters that can occur in a number or in true, false and null,
  // then checks the run as a whole. Before ',' or ']' the run is empty and digits() fails, which
  // is how [1,] is refused.
  std::optional<std::string> parse_word() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && std::string_view("+-.0123456789eEtruefalsn").find(text_[pos_]) != std::string_view::npos) {
      ++pos_;
    }
    const std::string_view word = text_.substr(start, pos_ - start);
    if (word == "true" || word == "false" || word == "null") return std::string(word);
    // A number: -? digits (. digits)? ([eE] [+-]? digits)?
    std::size_t i = 0;
    auto digits = [&] {
      const std::size_t from = i;
      while (i < word.size() && word[i] >= '0' && word[i] <= '9') ++i;
      return i > from;
    };
    if (i < word.size() && word[i] == '-') ++i;
    if (!digits()) return std::nullopt;
    // The comma operator steps over the point before digits() runs, so "1." fails for want of a
    // digit behind it.
    if (i < word.size() && word[i] == '.' && (++i, !digits())) return std::nullopt;
    if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
      ++i;
      if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
      if (!digits()) return std::nullopt;
    }
    if (i != word.size()) return std::nullopt;
    return std::string(word);
  }

  std::optional<Value> parse_value(int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    skip_blanks();
    if (pos_ >= text_.size()) return std::nullopt;
    Value value;
    const char c = text_[pos_];
    if (c == '{' || c == '[') {
      ++pos_;
      const bool object = c == '{';
      value.kind = object ? Value::Kind::Object : Value::Kind::Array;
      // The empty container is settled here because the loop below demands an item first and
      // another after each comma.
      if (take(object ? '}' : ']')) return value;
      do {
        std::string key;
        if (object) {
          auto literal = parse_string();
          if (!literal || !take(':')) return std::nullopt;
          key = std::move(*literal);
        }
        auto item = parse_value(depth + 1);
        if (!item) return std::nullopt;
        value.items.emplace_back(std::move(key), std::move(*item));
      } while (take(','));
      if (!take(object ? '}' : ']')) return std::nullopt;
      return value;
    }
    auto plain = c == '"' ? parse_string() : parse_word();
    if (!plain) return std::nullopt;
    value.text = std::move(*plain);
    return value;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

bool is_container(const Value& v) { return v.kind != Value::Kind::Plain; }

// The value on one line: ", " between items and ": " after keys.
std::string one_line(const Value& v) {
  if (!is_container(v)) return v.text;
  const bool object = v.kind == Value::Kind::Object;
  std::string out(1, object ? '{' : '[');
  for (std::size_t i = 0; i < v.items.size(); ++i) {
    if (i > 0) out += ", ";
    if (object) out.append(v.items[i].first).append(": ");
    out += one_line(v.items[i].second);
  }
  out += object ? '}' : ']';
  return out;
}

class Layout {
 public:
  explicit Layout(const JsonPrettyOptions& options) : options_(options) {}

  // The value, its first line continuing a line that already holds `used` characters, its
  // further lines indented by `indent`; never one line when `expand` is set.
  std::string value(const Value& v, std::size_t indent, std::size_t used, bool expand = false) const {
    const bool object = v.kind == Value::Kind::Object;
    const bool plain_items = !object && std::none_of(v.items.begin(), v.items.end(),
                                                      [](const auto& item) { return is_container(item.second); });
    // Words (names, numbers) fill lines; texts with blanks, such as notes, get a line each.
    const bool fill = plain_items && std::none_of(v.items.begin(), v.items.end(), [](const auto& item) {
                        return item.second.text.find(' ') != std::string::npos;
                      });
    // Only an array with at least one container among its items folds; objects and arrays of plain
    // values are shown whole.
    const bool folded = !object && !plain_items && options_.fold > 0 && v.items.size() > options_.fold;
    std::string flat = one_line(v);
    // Plain values and empty containers have nothing to open, so they stay flat even past the
    // width or with expand set. Sizes are in bytes: a two-byte UTF-8 letter counts as two.
    if (!is_container(v) || v.items.empty() || (!expand && !folded && used + flat.size() <= options_.width)) {
      return flat;
    }
    // Every line is appended piece by piece: a new line, its indent, then its text.
    std::string out(1, object ? '{' : '[');
    auto new_line = [&out](std::size_t blanks) {
      out.push_back('\n');
      out.append(blanks, ' ');
    };
    if (fill) {
      std::string line;
      for (std::size_t i = 0; i < v.items.size(); ++i) {
        const std::string& item = v.items[i].second.text;
        const std::size_t length = item.size() + (i + 1 < v.items.size() ? 1 : 0);
        // With width 30 and indent 2, a pending line of 16 and an item of 8 make 4 + 16 + 1 + 8 =
        // 29 and share the line; another 8 would make 38 and start a new one. An empty line is not
        // flushed, so an overlong first item leaves no blank line above it.
        if (!line.empty() && indent + 2 + line.size() + 1 + length > options_.width) {
          new_line(indent + 2);
          out.append(line);
          line.clear();
        }
        if (!line.empty()) line.push_back(' ');
        line.append(item);
        if (i + 1 < v.items.size()) line.push_back(',');
      }
      new_line(indent + 2);
      out.append(line);
    } else {
      const std::size_t shown = folded ? options_.fold : v.items.size();
      for (std::size_t i = 0; i < shown; ++i) {
        const auto& [key, item] = v.items[i];
        // Judged by the full item count, so the last item shown of a folded array keeps its comma.
        const bool comma = i + 1 < v.items.size();
        new_line(indent + 2);
        if (object) out.append(key).append(": ");
        const std::size_t column = indent + 2 + (object ? key.size() + 2 : 0);
        // The comma's column is reserved up front: a key of 7 characters at indent 0 puts the
        // value at 2 + 7 + 2 = 11, passed as 12 when a comma follows. expand is not handed down,
        // so only the outermost value is forced open.
        out.append(value(item, indent + 2, column + (comma ? 1 : 0)));
        if (comma) out.push_back(',');
      }
      if (shown < v.items.size()) {
        new_line(indent + 2);
        out.append("... (").append(std::to_string(v.items.size() - shown)).append(" more)");
      }
    }
    new_line(indent);
    out.push_back(object ? '}' : ']');
    return out;
  }

 private:
  JsonPrettyOptions options_;
};

}  // namespace

std::optional<std::string> json_pretty(std::string_view json, const JsonPrettyOptions& options) {
  const auto value = Parser(json).document();
  if (!value) return std::nullopt;
  std::string out = Layout(options).value(*value, 0, 0, /*expand=*/true);
  out.push_back('\n');
  return out;
}

}  // namespace bs::testkit
