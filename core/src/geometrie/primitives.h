#pragma once
// Small geometric routines shared by the procedural mesh work and its callers: the degenerate
// triangle test, the closest point on a triangle, texture coordinates taken from the nearest
// triangle of a static mesh, and the corner tokens of a Wavefront OBJ face line.

#include <array>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

#include "staticmesh/static_mesh.h"
#include "vektor/vec3.h"

namespace bs {

// Corners closer than this (in position units) make a triangle too small to keep.
inline constexpr float kShortEdge = 1.0f / 2048.0f;

// Three vertex indices naming one triangle.
using CornerTriple = std::array<std::uint16_t, 3>;

// Whether two corners of the triangle lie closer than kShortEdge. Every corner index must be
// below the vertex count. A NaN distance is never short.
bool is_degenerate_triangle(std::span<const StaticMeshVertex> vertices, CornerTriple corners);

// The point of the triangle (a, b, c) nearest to p. A triangle of zero area (its corners on one
// line) gives the nearest point of its longest edge, or its corner when all three coincide.
Vec3 closest_point_on_triangle(Vec3 p, Vec3 a, Vec3 b, Vec3 c);

struct TexCoord {
  float u = 0;
  float v = 0;

  friend bool operator==(const TexCoord&, const TexCoord&) = default;
};

// Texture coordinates for a new point p: those of its projection onto the triangle whose centroid
// lies nearest (the earlier triangle on a tie), each clamped to -16..16. A mesh without triangles
// gives (0, 0). Scans every triangle; meant for meshes of a few thousand triangles.
TexCoord uv_from_nearest_triangle(const StaticMeshRecord& mesh, Vec3 p);

// The byte length of the Unicode white-space character (White_Space property) at the start of
// `s`, or 0. Every other byte, valid UTF-8 or not, is token text.
std::size_t unicode_white_space_length(std::string_view s);

// One corner of an OBJ face: position, texture-coordinate and normal index, each lowered by one
// (the OBJ text counts from 1). Negative (relative) indices are not resolved.
struct ObjCorner {
  std::int32_t position = 0;
  std::int32_t texcoord = 0;
  std::int32_t normal = 0;

  friend bool operator==(const ObjCorner&, const ObjCorner&) = default;
};

// The corners of the part of a face line that follows its keyword, one per token; tokens are
// separated by any Unicode white space. A token "p/t/n" gives (p-1, t-1, n-1); a missing or
// unreadable t or n takes p's value, an unreadable p counts as 0; anything after a third '/' is
// ignored. The sequence is lazy: each corner is read when the iterator reaches it.
class ObjFaceCorners {
 public:
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = ObjCorner;
    using difference_type = std::ptrdiff_t;
    using pointer = const ObjCorner*;
    using reference = const ObjCorner&;

    iterator() = default;
    explicit iterator(std::string_view rest);

    reference operator*() const { return corner_; }
    pointer operator->() const { return &corner_; }
    iterator& operator++();
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    // Every finished iterator equals every other one; others are equal at the same place.
    friend bool operator==(const iterator& a, const iterator& b) {
      if (a.done_ || b.done_) return a.done_ == b.done_;
      return a.rest_.data() == b.rest_.data();
    }

   private:
    void advance();

    std::string_view rest_;
    ObjCorner corner_;
    bool done_ = true;
  };

  explicit ObjFaceCorners(std::string_view text) : text_(text) {}
  iterator begin() const { return iterator(text_); }
  iterator end() const { return iterator(); }

 private:
  std::string_view text_;
};

inline ObjFaceCorners parse_obj_face_corners(std::string_view text) { return ObjFaceCorners(text); }

}  // namespace bs
