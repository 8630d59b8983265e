#include "neuwaffen/obj_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "text/utf8.h"

namespace bs {
namespace {

using Error = std::unexpected<std::string>;

// The tokens of one line, separated by runs of Unicode white space.
class Tokens {
 public:
  explicit Tokens(std::string_view line) : rest_(line) {}

  std::optional<std::string_view> next() {
    skip_space();
    if (rest_.empty()) return std::nullopt;
    std::size_t end = 0;
    while (end < rest_.size() && unicode_white_space_length(rest_.substr(end)) == 0) ++end;
    const std::string_view token = rest_.substr(0, end);
    rest_.remove_prefix(end);
    return token;
  }

  // What follows the tokens taken so far.
  std::string_view rest() const { return rest_; }

 private:
  void skip_space() {
    while (const std::size_t n = unicode_white_space_length(rest_)) rest_.remove_prefix(n);
  }

  std::string_view rest_;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t digit_run(std::string_view s, std::size_t pos) {
  std::size_t end = pos;
  while (end < s.size() && is_digit(s[end])) ++end;
  return end - pos;
}

// Whether the text, past its sign, is one of the words for infinity or not-a-number.
bool is_special_word(std::string_view word) {
  const std::string lower = ascii_lower(word);
  return lower == "inf" || lower == "infinity" || lower == "nan";
}

// The value of a decimal that from_chars finds out of range: infinite when its leading digit
// stands at or above the units place, else zero. The significand holds at least one non-zero
// digit (a zero significand is never out of range).
float out_of_range_value(std::string_view digits, bool negative) {
  const std::size_t point = digits.find('.');
  const std::size_t exp_at = digits.find_first_of("eE");
  const std::string_view significand = digits.substr(0, exp_at);
  const std::size_t first = significand.find_first_of("123456789");
  const std::size_t units = point == std::string_view::npos || point > significand.size() ? significand.size() : point;
  // The power of ten of the leading digit, before the exponent: positive left of the point.
  const std::int64_t lead_power = first < units ? static_cast<std::int64_t>(units - first) - 1
                                                : -static_cast<std::int64_t>(first - units);
  std::int64_t exponent = 0;
  if (exp_at != std::string_view::npos) {
    std::string_view e = digits.substr(exp_at + 1);
    const bool e_negative = !e.empty() && e[0] == '-';
    if (!e.empty() && (e[0] == '-' || e[0] == '+')) e.remove_prefix(1);
    for (const char c : e) exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1'000'000'000);
    if (e_negative) exponent = -exponent;
  }
  const float magnitude = lead_power + exponent >= 0 ? std::numeric_limits<float>::infinity() : 0.0f;
  return negative ? -magnitude : magnitude;
}

// A decimal floating-point number as f32: an optional sign, digits with an optional fraction
// (either part may be empty, not both) and an optional exponent, or the words inf, infinity and
// nan in any case. Values beyond f32 become infinite, values below its smallest step zero.
std::optional<float> obj_float(std::string_view token) {
  bool negative = false;
  std::string_view body = token;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (is_special_word(body)) {
    const float value = ascii_lower(body) == "nan" ? std::numeric_limits<float>::quiet_NaN()
                                                   : std::numeric_limits<float>::infinity();
    return negative ? -value : value;
  }
  std::size_t pos = digit_run(body, 0);
  std::size_t mantissa_digits = pos;
  if (pos < body.size() && body[pos] == '.') {
    const std::size_t fraction = digit_run(body, pos + 1);
    mantissa_digits += fraction;
    pos += 1 + fraction;
  }
  if (mantissa_digits == 0) return std::nullopt;
  if (pos < body.size() && (body[pos] == 'e' || body[pos] == 'E')) {
    std::size_t e = pos + 1;
    if (e < body.size() && (body[e] == '+' || body[e] == '-')) ++e;
    const std::size_t exponent_digits = digit_run(body, e);
    if (exponent_digits == 0) return std::nullopt;
    pos = e + exponent_digits;
  }
  if (pos != body.size()) return std::nullopt;

  float value = 0;
  const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (error == std::errc::result_out_of_range) return out_of_range_value(body, negative);
  if (error != std::errc() || end != body.data() + body.size()) return std::nullopt;
  return negative ? -value : value;
}

// Reads `count` numbers of the line into `out`; nothing when one is missing or not a number.
template <std::size_t Count>
std::optional<std::array<float, Count>> read_values(Tokens& tokens) {
  std::array<float, Count> values{};
  for (float& value : values) {
    const auto token = tokens.next();
    if (!token) return std::nullopt;
    const auto number = obj_float(*token);
    if (!number) return std::nullopt;
    value = *number;
  }
  return values;
}

// Every line of the text with its line break removed; a last line feed starts no further line.
template <typename Visit>
std::expected<void, std::string> for_each_line(std::string_view text, Visit visit) {
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
    if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (auto done = visit(++number, line); !done) return done;
  }
  return {};
}

bool valid_position(const ObjCorner& corner, std::size_t count) {
  return static_cast<std::uint32_t>(corner.position) < count;
}

}  // namespace

std::expected<ObjModel, std::string> parse_obj(std::string_view text) {
  ObjModel model;
  auto parsed = for_each_line(text, [&](std::size_t number, std::string_view line) -> std::expected<void, std::string> {
    Tokens tokens(line);
    const auto keyword = tokens.next();
    if (!keyword) return {};
    const auto incomplete = [number](std::string_view what) {
      return Error(fmt::format("Zeile {}: {} unvollstaendig", number, what));
    };
    if (*keyword == "v" || *keyword == "vn") {
      const auto values = read_values<3>(tokens);
      if (!values) return incomplete(*keyword);
      auto& list = *keyword == "v" ? model.positions : model.normals;
      list.push_back({(*values)[0], (*values)[1], (*values)[2]});
    } else if (*keyword == "vt") {
      const auto values = read_values<2>(tokens);
      if (!values) return incomplete(*keyword);
      model.texcoords.push_back({(*values)[0], (*values)[1]});
    } else if (*keyword == "f") {
      std::vector<ObjCorner> corners;
      for (const ObjCorner& corner : parse_obj_face_corners(tokens.rest())) corners.push_back(corner);
      if (corners.size() < 3) return Error(fmt::format("Zeile {}: f mit {} Ecken", number, corners.size()));
      for (std::size_t i = 1; i + 1 < corners.size(); ++i) {
        model.triangles.push_back({{corners[0], corners[i], corners[i + 1]}});
      }
    }
    return {};
  });
  if (!parsed) return Error(std::move(parsed.error()));

  drop_degenerate_obj_triangles(model.triangles, model.positions);
  if (model.positions.empty() || model.triangles.empty()) return Error("OBJ ohne Geometrie");
  return model;
}

std::expected<ObjModel, std::string> read_obj_model(const FileSource& source, std::string_view name) {
  auto bytes = source(name);
  if (!bytes) return Error(std::move(bytes.error()));
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (const auto fault = find_utf8_fault(text)) return Error(fmt::format("{}: kein Text ({})", name, fault->describe()));
  return parse_obj(text);
}

void drop_degenerate_obj_triangles(std::vector<ObjTriangle>& triangles, std::span<const Vec3> positions) {
  std::erase_if(triangles, [positions](const ObjTriangle& triangle) {
    const auto& c = triangle.corners;
    if (!std::ranges::all_of(c, [&](const ObjCorner& corner) { return valid_position(corner, positions.size()); })) {
      return false;
    }
    const auto at = [&](std::size_t i) { return positions[static_cast<std::uint32_t>(c[i].position)]; };
    // Vec3's == compares each component with ==, so -0.0 equals 0.0 and NaN equals nothing.
    return at(0) == at(1) || at(1) == at(2) || at(0) == at(2);
  });
}

std::expected<void, std::string> check_obj_positions(const ObjModel& model, std::string_view file) {
  for (const ObjTriangle& triangle : model.triangles) {
    for (const ObjCorner& corner : triangle.corners) {
      if (valid_position(corner, model.positions.size())) continue;
      // The file's own number: the stored index is its low 32 bits lowered by one.
      const std::int64_t written = std::int64_t{corner.position} + 1;
      return Error(fmt::format("{}: Ecke mit Positionsnummer {} ausserhalb von 1..{}", file, written,
                               model.positions.size()));
    }
  }
  return {};
}

TexCoord obj_texcoord_or_zero(const ObjModel& model, const ObjCorner& corner) {
  const auto index = static_cast<std::uint32_t>(corner.texcoord);
  return index < model.texcoords.size() ? model.texcoords[index] : TexCoord{0, 0};
}

Vec3 obj_normal_or_up(const ObjModel& model, const ObjCorner& corner) {
  const auto index = static_cast<std::uint32_t>(corner.normal);
  return index < model.normals.size() ? model.normals[index] : Vec3{0, 1, 0};
}

TexCoord obj_sheet_texcoord(TexCoord uv, float u0, float v0) {
  const float s = std::fmin(std::fmax(uv.u, 0.0f), 1.0f);
  const float t = std::fmin(std::fmax(uv.v, 0.0f), 1.0f);
  return {u0 + 0.497f * s, v0 + 0.497f * (1.0f - t)};
}

}  // namespace bs
