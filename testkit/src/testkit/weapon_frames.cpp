/*
 * Makes small synthetic meshes: two weapon frames with a round part on them and an arched bracket
 * on a base block. Each public function fills a FrameBuilder with vertices and two separate
 * triangle lists, `part` and `frame`; finish() then mixes the lists into one index buffer and
 * records which slots belong to which. The box has to be added first, because later frame
 * triangles name its corners by fixed numbers. Variants are edits made after finish(), except for
 * the tip, which is placed while building.
 */
#include "testkit/weapon_frames.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace bs::testkit {

namespace {

using Triangle = std::array<std::uint16_t, 3>;

struct Circle {
  float cy;
  float cz;
  float radius;
};

constexpr Circle kSuppressor{0.0042f, 4.5661f, 1.5909f};
constexpr Circle kMuzzle{0.0f, 5.415f, 1.918f};

// Fixed point with 2048 steps to 1: 0.5 gives 1024 and 0.99951 rounds to 2047. Values of 16 and
// more do not fit in 16 bits.
std::int16_t sheet_units(double value) { return static_cast<std::int16_t>(std::lround(value * 2048.0)); }

// Maps -1 to 1, 0 to 128 and 1 to 255; the clamp keeps anything beyond that within a byte.
std::uint8_t packed_byte(double c) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(c * 127.0 + 128.0), 0L, 255L));
}

// A unit vector packed as the game stores it: bytes z, y, x, w.
std::uint32_t packed(double x, double y, double z) {
  // The top byte, w, stays 0: (1, 0, 0) gives 0x00FF8080.
  return packed_byte(z) | (static_cast<std::uint32_t>(packed_byte(y)) << 8) |
         (static_cast<std::uint32_t>(packed_byte(x)) << 16);
}

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// The point at `degrees` on the circle, with its normal pointing away from the axis.
KitVertex circle_point(const Circle& circle, float x, double degrees, double u, double v) {
  const double a = radians(degrees);
  KitVertex vertex;
  vertex.x = x;
  vertex.y = static_cast<float>(static_cast<double>(circle.cy) + circle.radius * std::cos(a));
  vertex.z = static_cast<float>(static_cast<double>(circle.cz) + circle.radius * std::sin(a));
  vertex.u = sheet_units(u);
  vertex.v = sheet_units(v);
  vertex.tangent = packed(1, 0, 0);
  vertex.binormal = packed(0, -std::sin(a), std::cos(a));
  vertex.normal = packed(0, std::cos(a), std::sin(a));
  return vertex;
}

// Place 0 lies at 180 degrees and the angle falls from there: with 16 places the step is 22.5, so
// place 4 lies at 90 and place 8 at 0.
double place_angle(std::size_t i, std::size_t n) {
  return 180.0 - 360.0 * static_cast<double>(i) / static_cast<double>(n);
}

// Vertices go straight into the mesh, while triangles wait in `part` and `frame` until finish()
// orders them. finish() moves the mesh out, so a builder serves for one mesh.
class FrameBuilder {
 public:
  std::uint16_t add(const KitVertex& vertex) {
    mesh_.vertices.push_back(vertex);
    return static_cast<std::uint16_t>(mesh_.vertices.size() - 1);
  }

  // Stores the ring's points in the order `stored` (a permutation of 0 .. size - 1) and gives
  // back their numbers in ring order.
  std::vector<std::uint16_t> add_ring(const std::vector<KitVertex>& points, const std::vector<std::size_t>& stored) {
    // Three points stored in the order 2, 1, 0 in an empty mesh get the numbers 2, 1, 0: point 0
    // was stored last.
    std::vector<std::uint16_t> numbers(points.size());
    for (std::size_t place : stored) numbers[place] = add(points[place]);
    return numbers;
  }

  // A box between two corners: eight vertices, twelve triangles.
  void add_box(std::array<float, 3> low, std::array<float, 3> high) {
    std::array<std::uint16_t, 8> c{};
    // The bits of i choose the corner: 1 for high x, 2 for high y, 4 for high z, so corner 5 has
    // high x, low y and high z. In an empty mesh the vertex numbers equal these corner numbers.
    for (std::size_t i = 0; i < 8; ++i) {
      KitVertex v;
      v.x = (i & 1) ? high[0] : low[0];
      v.y = (i & 2) ? high[1] : low[1];
      v.z = (i & 4) ? high[2] : low[2];
      v.u = static_cast<std::int16_t>(100 + 40 * i);
      v.v = static_cast<std::int16_t>(60 + 30 * i);
      v.normal = packed(0, 0, 1);
      c[i] = add(v);
    }
    const std::array<std::array<std::size_t, 4>, 6> faces{
        {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}};
    for (const auto& f : faces) {
      frame.push_back({c[f[0]], c[f[1]], c[f[2]]});
      frame.push_back({c[f[0]], c[f[2]], c[f[3]]});
    }
  }

  const std::vector<KitVertex>& vertices() const { return mesh_.vertices; }

  std::vector<Triangle> part;
  std::vector<Triangle> frame;

  // Merges part and frame triangles: a frame triangle in front of most part triangles, the
  // frame's leftovers behind. Writes the section, bounds and collision and fills the layout.
  KitWeaponFrame finish(std::vector<std::vector<std::uint16_t>> rings) {
    KitWeaponFrame result;
    std::size_t next_frame = 0;
    const auto put = [&](const Triangle& t, std::vector<std::size_t>& slots) {
      slots.push_back(mesh_.indices.size() / 3);
      mesh_.indices.insert(mesh_.indices.end(), t.begin(), t.end());
    };
    for (std::size_t i = 0; i < part.size(); ++i) {
      // A frame triangle goes before part triangles 0, 2, 3, 5, 6 and so on, so the list starts F
      // P P F P F P P. With neither kind in one unbroken run, the recorded slots are what tells
      // them apart.
      if (i % 3 != 1 && next_frame < frame.size()) put(frame[next_frame++], result.frame_slots);
      put(part[i], result.part_slots);
    }
    while (next_frame < frame.size()) put(frame[next_frame++], result.frame_slots);

    std::array<float, 3> low{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                             std::numeric_limits<float>::max()};
    std::array<float, 3> high{-low[0], -low[1], -low[2]};
    for (const KitVertex& v : mesh_.vertices) {
      const std::array<float, 3> p{v.x, v.y, v.z};
      for (std::size_t a = 0; a < 3; ++a) {
        low[a] = std::min(low[a], p[a]);
        high[a] = std::max(high[a], p[a]);
      }
    }
    mesh_.box_min = low;
    mesh_.box_max = high;
    // This reaches from the box's centre to a corner; the factor 1.001 below keeps the corners
    // inside the sphere in spite of rounding.
    const float half_diagonal =
        0.5f * std::sqrt((high[0] - low[0]) * (high[0] - low[0]) + (high[1] - low[1]) * (high[1] - low[1]) +
                         (high[2] - low[2]) * (high[2] - low[2]));
    mesh_.sphere = {0.5f * (low[0] + high[0]), 0.5f * (low[1] + high[1]), 0.5f * (low[2] + high[2]),
                    half_diagonal * 1.001f};
    mesh_.after_vertices = 3;
    mesh_.after_indices = -1;
    KitSection section;
    section.highest_vertex = static_cast<std::uint16_t>(mesh_.vertices.size() - 1);
    section.triangles = static_cast<std::uint16_t>(mesh_.indices.size() / 3);
    section.primitives = section.triangles;
    section.material = 2;
    mesh_.rest.sections = {section};
    // Collision that names the first and the last triangle, as the game's does for its own.
    mesh_.rest.nodes = {{0x8000, static_cast<std::uint16_t>(0x8000 | (section.triangles - 1))}};
    mesh_.rest.faces = {{0x8000}};
    mesh_.rest.payload = {1, 2, 3, 4};
    result.mesh = std::move(mesh_);
    result.rings = std::move(rings);
    return result;
  }

 private:
  KitStaticMesh mesh_;
};

// A wall ring of n sides (n + 1 points, the seam point a copy of point 0's position with the
// largest u) and a cap ring of n points with planar texture coordinates.
std::vector<KitVertex> wall_points(const Circle& circle, float x, std::size_t n, double u0, double u_span, double v) {
  std::vector<KitVertex> points;
  for (std::size_t i = 0; i <= n; ++i) {
    // The angle wraps with i % n but u does not, so the last point repeats point 0's position
    // exactly and gets u0 + u_span, for example 0.651855 + 0.347655 = 0.99951.
    points.push_back(circle_point(circle, x, place_angle(i % n, n), u0 + u_span * static_cast<double>(i) / n, v));
  }
  return points;
}

std::vector<KitVertex> cap_points(const Circle& circle, float x, std::size_t n, double u0, double v0, double r) {
  std::vector<KitVertex> points;
  for (std::size_t i = 0; i < n; ++i) {
    // The texture angle runs 90 degrees ahead of the place's own, so place 0, at 180 degrees,
    // lands at (u0, v0 - r). Planar coordinates have no jump at the seam, so a cap needs no second
    // seam point.
    const double a = place_angle(i, n);
    points.push_back(
        circle_point(circle, x, a, u0 + r * std::cos(radians(a + 90.0)), v0 + r * std::sin(radians(a + 90.0))));
  }
  return points;
}

// Storage orders that are not ring order: walls backwards, caps starting part-way round.
std::vector<std::size_t> backwards(std::size_t count) {
  std::vector<std::size_t> order(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = count - 1 - i;
  return order;
}

std::vector<std::size_t> rotated(std::size_t count, std::size_t start) {
  std::vector<std::size_t> order(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = (start + i) % count;
  return order;
}

// Edits a finished frame in place. It counts on rings[0] and rings[1] being the walls and on at
// least two frame triangles, which the box provides. NoTip needs nothing here, since the tip was
// already placed during building.
void apply_variant(KitWeaponFrame& frame, FrameVariant variant) {
  std::vector<KitVertex>& vertices = frame.mesh.vertices;
  switch (variant) {
    case FrameVariant::Game:
    case FrameVariant::NoTip:
      break;
    case FrameVariant::ShuffledRing:
      // Only the texture coordinates change places: u no longer rises steadily along the wall,
      // while positions and triangles stay as they were.
      std::swap(vertices[frame.rings[1][1]].u, vertices[frame.rings[1][2]].u);
      break;
    case FrameVariant::MixedTriangle:
      frame.mixed_slot = frame.frame_slots[1];
      // Three indices make a triangle, so slot 3 starts at index 9. Its first corner becomes a
      // wall point while the other two stay frame vertices.
      frame.mesh.indices[3 * frame.mixed_slot] = frame.rings[0][0];
      break;
    case FrameVariant::WrongCounts: {
      // The copy lies exactly on a wall point, but no triangle uses it and `rings` does not list
      // it. The section's highest vertex has to follow, or its range would end before the copy.
      const KitVertex copy = vertices[frame.rings[0][1]];
      vertices.push_back(copy);
      frame.mesh.rest.sections[0].highest_vertex = static_cast<std::uint16_t>(vertices.size() - 1);
      break;
    }
  }
}

// The triangle turned, when needed, so that its outward normal -((p1 - p0) x (p2 - p0)) does not
// point against `outward`.
Triangle facing(const std::vector<KitVertex>& vertices, Triangle t, std::array<double, 3> outward) {
  const auto at = [&](std::uint16_t i) { return std::array<double, 3>{vertices[i].x, vertices[i].y, vertices[i].z}; };
  const auto p0 = at(t[0]), p1 = at(t[1]), p2 = at(t[2]);
  const std::array<double, 3> e1{p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  const std::array<double, 3> e2{p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
  const std::array<double, 3> n{-(e1[1] * e2[2] - e1[2] * e2[1]), -(e1[2] * e2[0] - e1[0] * e2[2]),
                                -(e1[0] * e2[1] - e1[1] * e2[0])};
  // Swapping two corners reverses the normal. A triangle without area, such as one on a collapsed
  // edge, has a zero normal and stays as it is.
  if (n[0] * outward[0] + n[1] * outward[1] + n[2] * outward[2] < 0) std::swap(t[1], t[2]);
  return t;
}

}  // namespace

KitBracket fn2000_reflex_sight(const BracketShape& shape) {
  constexpr double kBack = 5.0;
  constexpr double kFront = 5.6;
  constexpr double kOuter = 1.0;
  constexpr double kInner = 0.8;
  // Either way the part gets 32 triangles: one strip of 16 segments or four strips of 4, with two
  // triangles to a segment.
  const std::size_t segments = shape.all_outer ? 16 : 4;
  FrameBuilder b;
  const auto point = [&](double radius, double degrees, double x) {
    const double a = radians(degrees);
    KitVertex v;
    v.x = static_cast<float>(x);
    v.y = static_cast<float>(radius * std::cos(a));
    v.z = static_cast<float>(static_cast<double>(shape.foot_z) + radius * std::sin(a));
    v.u = sheet_units(0.2 + degrees / 900.0);
    v.v = sheet_units(x / 10.0 + radius / 5.0);
    v.normal = packed(0, std::cos(a), std::sin(a));
    return v;
  };
  // One edge of a flank: its points along the arch, 0 to 180 degrees.
  const auto edge = [&](double radius, double x, bool collapsed = false) {
    // Each call makes new vertices, even where another edge already has points in the same places,
    // so neighbouring strips share positions but no vertex numbers. A collapsed edge has all its
    // points at 90 degrees.
    std::vector<std::uint16_t> numbers;
    for (std::size_t j = 0; j <= segments; ++j) {
      const double degrees = collapsed ? 90.0 : 180.0 * static_cast<double>(j) / static_cast<double>(segments);
      numbers.push_back(b.add(point(radius, degrees, x)));
    }
    return numbers;
  };
  const auto strip = [&](const std::vector<std::uint16_t>& p, const std::vector<std::uint16_t>& q, int kind) {
    for (std::size_t j = 0; j < segments; ++j) {
      const double mid = radians(180.0 * (static_cast<double>(j) + 0.5) / static_cast<double>(segments));
      // kind: 0 outer surface, 1 front face, 2 inner surface, 3 back face.
      const std::array<double, 3> outward = kind == 1   ? std::array<double, 3>{1, 0, 0}
                                            : kind == 3 ? std::array<double, 3>{-1, 0, 0}
                                            : kind == 0 ? std::array<double, 3>{0, std::cos(mid), std::sin(mid)}
                                                        : std::array<double, 3>{0, -std::cos(mid), -std::sin(mid)};
      // facing() sets the winding from the outward direction at the segment's middle, so it does
      // not matter which edge is passed as `p`.
      b.part.push_back(facing(b.vertices(), {p[j], p[j + 1], q[j + 1]}, outward));
      b.part.push_back(facing(b.vertices(), {p[j], q[j + 1], q[j]}, outward));
    }
  };

  // The base block below the arch (z 1.5 to 2.1, outside the bracket's box).
  b.add_box({4.6f, -1.2f, 1.5f}, {6.0f, 1.2f, 2.1f});
  const auto outer_back = edge(kOuter, kBack);
  const auto outer_front = edge(kOuter, kFront);
  KitBracket result;
  result.foot_vertex = outer_back[0];
  // A quarter of the way along is 45 degrees for both segment counts: place 4 of 16 or place 1 of
  // 4.
  result.raised_vertex = outer_back[segments / 4];
  if (shape.all_outer) {
    strip(outer_back, outer_front, 0);
  } else {
    strip(outer_back, outer_front, 0);
    const auto front_outer = edge(kOuter, kFront);
    const auto front_inner = edge(shape.vorn_inner_radius, kFront);
    strip(front_outer, front_inner, 1);
    const auto inner_front = edge(shape.innen_front_radius, kFront);
    const auto inner_back = edge(kInner, kBack, shape.collapse_inner_back);
    strip(inner_front, inner_back, 2);
    const auto back_inner = edge(kInner, kBack, shape.collapse_inner_back);
    const auto back_outer = edge(kOuter, kBack);
    strip(back_inner, back_outer, 3);
  }
  // The base holds on to the arch's two foot points (the first box corners lie at y -1.2, z 1.5).
  b.frame.push_back({result.foot_vertex, 0, 2});
  // This is the far foot, at 180 degrees, with the box's two low corners at high x. Both ties use
  // a vertex that part triangles use too, so base and bracket are joined by vertex numbers and not
  // only by touching.
  b.frame.push_back({outer_front[segments], 1, 3});

  KitWeaponFrame frame = b.finish({});
  result.mesh = std::move(frame.mesh);
  result.bracket_slots = std::move(frame.part_slots);
  result.base_slots = std::move(frame.frame_slots);
  return result;
}

// A cylinder closed by two flat caps. With 16 sides the box has vertices 0 to 7, wall_b 8 to 24,
// cap_a 25 to 40 and wall_a 43 to 59, with loose frame vertices in between, so storage order does
// not give the rings away.
KitWeaponFrame fn57_sam_frame(const FrameShape& shape) {
  const std::size_t n = shape.sides;
  constexpr float kXA = 14.658f;
  constexpr float kXB = 28.796f;
  FrameBuilder b;
  b.add_box({2, -0.8f, 2}, {12, 0.8f, 4});
  const auto wall_b = b.add_ring(wall_points(kSuppressor, kXB, n, 0.651855, 0.347655, 0.5), backwards(n + 1));
  const auto cap_a = b.add_ring(cap_points(kSuppressor, kXA, n, 0.573893, 0.734049, 0.085405), rotated(n, 2));
  // Frame vertices at the suppressor's two x, off its circle: inside it, and just outside the
  // radius tolerance.
  const Circle inner{kSuppressor.cy, kSuppressor.cz, 0.9f};
  const Circle outside{kSuppressor.cy, kSuppressor.cz, kSuppressor.radius + 0.03f};
  const std::uint16_t off0 = b.add(circle_point(inner, kXA, 30, 0.1, 0.2));
  const std::uint16_t off1 = b.add(circle_point(outside, kXA, 90, 0.1, 0.99951));
  const auto wall_a = b.add_ring(wall_points(kSuppressor, kXA, n, 0.651855, 0.347655, 0.99951), backwards(n + 1));
  const std::uint16_t off2 = b.add(circle_point(inner, kXB, -150, 0.2, 0.5));
  const std::uint16_t off3 = b.add(circle_point(outside, kXB, 0, 0.3, 0.5));
  const auto cap_b = b.add_ring(cap_points(kSuppressor, kXB, n, 0.573893, 0.734049, 0.085405), rotated(n, n - 1));
  b.frame.push_back({off0, off1, 1});
  b.frame.push_back({off2, off3, off0});
  b.frame.push_back({off3, off1, 5});

  // Side j joins places j and j + 1. The last side ends at the seam point n, so no index wraps and
  // u does not jump back.
  for (std::size_t j = 0; j < n; ++j) {
    b.part.push_back({wall_a[j], wall_a[j + 1], wall_b[j + 1]});
    b.part.push_back({wall_b[j + 1], wall_b[j], wall_a[j]});
  }
  for (std::size_t c = 1; c + 1 < n; ++c) b.part.push_back({cap_b[0], cap_b[c], cap_b[c + 1]});
  // A fan from point 0 has n - 2 triangles, 14 for 16 sides. The last two corners are swapped
  // against the other cap, since the two ends face opposite ways.
  for (std::size_t c = 1; c + 1 < n; ++c) b.part.push_back({cap_a[0], cap_a[c + 1], cap_a[c]});

  KitWeaponFrame frame = b.finish({wall_a, wall_b, cap_a, cap_b});
  apply_variant(frame, shape.variant);
  return frame;
}

KitWeaponFrame fn2000_sam_frame(const FrameShape& shape) {
  const std::size_t n = shape.sides;
  constexpr float kXA = 20.039f;
  constexpr float kXB = 31.828f;
  // NoTip keeps the tip vertex but moves it from 0.248 to 0.748 beyond the ring at kXB.
  const float tip_x = shape.variant == FrameVariant::NoTip ? 32.576f : 32.076f;
  FrameBuilder b;
  b.add_box({0, -1.2f, 3}, {18, 1.2f, 6});
  const auto ring_b = b.add_ring(wall_points(kMuzzle, kXB, n, 0.166015, 0.17627001, 0.847655), backwards(n + 1));
  const auto cap = b.add_ring(cap_points(kMuzzle, kXB, n, 0.03467, 0.623045, 0.02895), rotated(n, 3));
  KitVertex tip;
  tip.x = tip_x;
  tip.y = kMuzzle.cy;
  tip.z = kMuzzle.cz;
  tip.u = sheet_units(0.03467);
  tip.v = sheet_units(0.623045);
  tip.normal = packed(1, 0, 0);
  const std::uint16_t tip_number = b.add(tip);
  // A frame vertex on the muzzle's circle, just behind `Ring A`'s x tolerance.
  const std::uint16_t near = b.add(circle_point(kMuzzle, kXA - 0.02f, 60, 0.4, 0.4));
  const auto ring_a = b.add_ring(wall_points(kMuzzle, kXA, n, 0.166015, 0.17627001, 0.99951), backwards(n + 1));
  b.frame.push_back({near, 0, 1});

  for (std::size_t j = 0; j < n; ++j) {
    b.part.push_back({ring_b[j + 1], ring_b[j], ring_a[j]});
    b.part.push_back({ring_a[j], ring_a[j + 1], ring_b[j + 1]});
  }
  // The cap has no seam copy, so the last triangle wraps round to point 0. With n triangles at the
  // tip and 2n in the wall, 16 sides give 48 in all.
  for (std::size_t c = 0; c < n; ++c) b.part.push_back({cap[c], cap[(c + 1) % n], tip_number});

  KitWeaponFrame frame = b.finish({ring_a, ring_b, cap});
  apply_variant(frame, shape.variant);
  return frame;
}

}  // namespace bs::testkit
