#pragma once
// Three f32 values for positions, directions and normals, with the few operations the mesh
// geometry needs. Every operation is spelled out in a fixed order of f32 operations (the build
// forbids contraction into fused multiply-adds), so results are the same on every platform.

#include <cmath>

namespace bs {

struct Vec3 {
  float x = 0;
  float y = 0;
  float z = 0;

  friend bool operator==(const Vec3&, const Vec3&) = default;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator/(Vec3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }

inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

inline float length(Vec3 a) { return std::sqrt(dot(a, a)); }

// The position of a vertex record with the fields x, y and z.
template <typename Vertex>
Vec3 position_of(const Vertex& vertex) {
  return {vertex.x, vertex.y, vertex.z};
}

}  // namespace bs
