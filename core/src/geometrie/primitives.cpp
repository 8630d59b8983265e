#include "geometrie/primitives.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace bs {

namespace {

bool is_short(Vec3 a, Vec3 b) {
  // A NaN distance compares false and so is never short.
  return length(a - b) < kShortEdge;
}

Vec3 closest_point_on_segment(Vec3 p, Vec3 from, Vec3 to) {
  const Vec3 d = to - from;
  const float dd = dot(d, d);
  if (!(dd > 0.0f)) return from;
  const float t = std::clamp(dot(p - from, d) / dd, 0.0f, 1.0f);
  return from + d * t;
}

// The nearest point of a triangle whose corners lie on one line: on its longest edge (the
// first of ab, bc, ca on a tie), which covers the whole triangle.
Vec3 closest_point_on_flat_triangle(Vec3 p, Vec3 a, Vec3 b, Vec3 c) {
  const float ab = dot(b - a, b - a);
  const float bc = dot(c - b, c - b);
  const float ca = dot(a - c, a - c);
  if (ab >= bc && ab >= ca) return closest_point_on_segment(p, a, b);
  if (bc >= ca) return closest_point_on_segment(p, b, c);
  return closest_point_on_segment(p, c, a);
}

// Whether the corners lie on one line, up to f32 rounding: the sine of the angle at a is far
// below what f32 can tell apart. Thinner triangles lie within rounding of their longest edge.
bool has_zero_area(Vec3 ab, Vec3 ac) {
  const Vec3 n = cross(ab, ac);
  return dot(n, n) <= 1e-12f * dot(ab, ab) * dot(ac, ac);
}

// An optional sign and one or more ASCII digits, within the signed 64-bit range.
std::optional<std::int64_t> obj_index_field(std::string_view field) {
  bool negative = false;
  if (!field.empty() && (field[0] == '+' || field[0] == '-')) {
    negative = field[0] == '-';
    field.remove_prefix(1);
  }
  if (field.empty()) return std::nullopt;
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  std::uint64_t value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (limit - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return static_cast<std::int64_t>(negative ? std::uint64_t{0} - value : value);
}

// The index lowered by one, kept to its low 32 bits (two's complement).
std::int32_t lowered(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) - 1));
}

ObjCorner obj_corner(std::string_view token) {
  std::array<std::string_view, 3> fields;
  std::size_t slashes = 0;
  std::size_t start = 0;
  for (std::size_t field = 0; field < 3; ++field) {
    const std::size_t slash = token.find('/', start);
    fields[field] = token.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (slash == std::string_view::npos) break;
    ++slashes;
    start = slash + 1;
  }
  const std::int64_t first = obj_index_field(fields[0]).value_or(0);
  const std::int64_t second = slashes >= 1 ? obj_index_field(fields[1]).value_or(first) : first;
  const std::int64_t third = slashes >= 2 ? obj_index_field(fields[2]).value_or(first) : first;
  return {lowered(first), lowered(second), lowered(third)};
}

}  // namespace

std::size_t unicode_white_space_length(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.empty()) return 0;
  const unsigned char b0 = byte(0);
  if (b0 == 0x20 || (b0 >= 0x09 && b0 <= 0x0D)) return 1;
  if (s.size() >= 2 && b0 == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) return 2;  // U+0085, U+00A0
  if (s.size() < 3) return 0;
  const unsigned char b1 = byte(1);
  const unsigned char b2 = byte(2);
  if (b0 == 0xE1 && b1 == 0x9A && b2 == 0x80) return 3;  // U+1680
  if (b0 == 0xE2 && b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) {
    return 3;  // U+2000..U+200A, U+2028, U+2029, U+202F
  }
  if (b0 == 0xE2 && b1 == 0x81 && b2 == 0x9F) return 3;  // U+205F
  if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80) return 3;  // U+3000
  return 0;
}

bool is_degenerate_triangle(std::span<const StaticMeshVertex> vertices, CornerTriple corners) {
  const Vec3 p0 = position_of(vertices[corners[0]]);
  const Vec3 p1 = position_of(vertices[corners[1]]);
  const Vec3 p2 = position_of(vertices[corners[2]]);
  return is_short(p0, p1) || is_short(p1, p2) || is_short(p2, p0);
}

// The Voronoi-region method: find the feature (corner, edge or face) whose region holds p.
// Comparisons with NaN fail, so a NaN test falls through to the next one.
Vec3 closest_point_on_triangle(Vec3 p, Vec3 a, Vec3 b, Vec3 c) {
  const Vec3 ab = b - a;
  const Vec3 ac = c - a;
  // On a flat triangle the edge and face tests divide zero by zero (two equal corners reach
  // the first edge's division, three corners on a line the face's).
  if (has_zero_area(ab, ac)) return closest_point_on_flat_triangle(p, a, b, c);
  const Vec3 ap = p - a;
  const float d1 = dot(ab, ap);
  const float d2 = dot(ac, ap);
  if (d1 <= 0.0f && d2 <= 0.0f) return a;

  const Vec3 bp = p - b;
  const float d3 = dot(ab, bp);
  const float d4 = dot(ac, bp);
  if (d3 >= 0.0f && d4 <= d3) return b;

  const float vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) return a + ab * (d1 / (d1 - d3));

  const Vec3 cp = p - c;
  const float d5 = dot(ab, cp);
  const float d6 = dot(ac, cp);
  if (d6 >= 0.0f && d5 <= d6) return c;

  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) return a + ac * (d2 / (d2 - d6));

  const float va = d3 * d6 - d5 * d4;
  if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f) {
    const float t = (d4 - d3) / ((d4 - d3) + (d5 - d6));
    return b + (c - b) * t;
  }

  const float s = 1.0f / (va + vb + vc);
  return a + ab * (vb * s) + ac * (vc * s);
}

TexCoord uv_from_nearest_triangle(const StaticMeshRecord& mesh, Vec3 p) {
  float best = std::numeric_limits<float>::max();
  TexCoord result;
  const std::size_t triangles = mesh.indices.size() / 3;
  for (std::size_t t = 0; t < triangles; ++t) {
    const StaticMeshVertex& va = mesh.vertices[mesh.indices[3 * t]];
    const StaticMeshVertex& vb = mesh.vertices[mesh.indices[3 * t + 1]];
    const StaticMeshVertex& vc = mesh.vertices[mesh.indices[3 * t + 2]];
    const Vec3 a = position_of(va);
    const Vec3 b = position_of(vb);
    const Vec3 c = position_of(vc);
    const Vec3 centroid = (a + b + c) / 3.0f;
    const float d = length(centroid - p);
    if (!(d < best)) continue;
    best = d;

    const Vec3 e1 = b - a;
    const Vec3 e2 = c - a;
    const Vec3 n = cross(e1, e2);
    const float nn = dot(n, n);
    if (nn < 1e-12f) {
      result = {va.u, va.v};
      continue;
    }
    // Barycentric weights of p's projection onto the triangle's plane; outside the triangle
    // they go negative and extrapolate, hence the clamp.
    const Vec3 q = p - a;
    const float wb = dot(n, cross(q, e2)) / nn;
    const float wc = dot(n, cross(e1, q)) / nn;
    const float wa = 1.0f - wb - wc;
    result.u = std::clamp(wa * va.u + wb * vb.u + wc * vc.u, -16.0f, 16.0f);
    result.v = std::clamp(wa * va.v + wb * vb.v + wc * vc.v, -16.0f, 16.0f);
  }
  return result;
}

ObjFaceCorners::iterator::iterator(std::string_view rest) : rest_(rest), done_(false) { advance(); }

ObjFaceCorners::iterator& ObjFaceCorners::iterator::operator++() {
  advance();
  return *this;
}

void ObjFaceCorners::iterator::advance() {
  while (const std::size_t n = unicode_white_space_length(rest_)) rest_.remove_prefix(n);
  if (rest_.empty()) {
    done_ = true;
    rest_ = {};
    return;
  }
  std::size_t end = 0;
  while (end < rest_.size() && unicode_white_space_length(rest_.substr(end)) == 0) ++end;
  corner_ = obj_corner(rest_.substr(0, end));
  rest_.remove_prefix(end);
}

}  // namespace bs
