#include "geometrie/edge_bevel.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "geometrie/primitives.h"
#include "staticmesh/geometry_replace.h"
#include "staticmesh/gentle_rebuild.h"
#include "text/float_text.h"

namespace bs {

namespace {

using Strip = std::vector<std::uint32_t>;

// The working state of one bevel: the work lists grow as the steps append to them. Vertex
// numbers are kept wide here; a count past the u16 range is refused by the commit.
class BevelBuild {
 public:
  BevelBuild(const StaticMeshRecord& mesh, const BevelSurface& surface, float width, std::uint32_t segments)
      : surface_(surface), width_(width), segments_(segments), vertices_(mesh.vertices), indices_(mesh.indices) {}

  void make_insets();
  void redirect_face_corners();
  void bridge_sharp_edges();
  void fill_corners();

  // The face's private copy of its vertex at a point (its shrunken corner when it has one),
  // made on first request; nothing when the face has no vertex there.
  std::optional<std::uint32_t> weld_vertex(std::uint32_t face, PositionId point);
  // The vertices across the sharp edge between faces a and b at one of its ends, from a's copy
  // to b's copy; nothing when either face has no vertex there.
  std::optional<Strip> edge_split_vertices(std::uint32_t a, std::uint32_t b, PositionId point);

  std::vector<StaticMeshVertex> take_vertices() { return std::move(vertices_); }
  std::vector<std::uint16_t> take_indices() {
    indices_.insert(indices_.end(), new_triangles_.begin(), new_triangles_.end());
    return std::move(indices_);
  }
  std::size_t own_vertices_from() const { return own_vertices_from_; }
  std::uint64_t bevelled_edges() const { return bevelled_edges_; }
  std::uint64_t filled_corners() const { return filled_corners_; }

 private:
  std::uint32_t append_vertex(const StaticMeshVertex& vertex) {
    vertices_.push_back(vertex);
    return static_cast<std::uint32_t>(vertices_.size() - 1);
  }
  Vec3 position(std::uint32_t vertex) const { return position_of(vertices_[vertex]); }
  void add_triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);
  void inset_corner(std::uint32_t face, PositionId point, std::uint16_t vertex,
                    const std::map<PositionId, PositionId>& predecessors);

  const BevelSurface& surface_;
  float width_;
  std::uint32_t segments_;
  std::vector<StaticMeshVertex> vertices_;
  std::vector<std::uint16_t> indices_;
  std::vector<std::uint16_t> new_triangles_;
  std::map<std::pair<std::uint32_t, PositionId>, std::uint32_t> insets_;
  std::map<std::pair<std::uint32_t, PositionId>, std::uint32_t> welds_;
  std::map<std::tuple<std::uint32_t, std::uint32_t, PositionId>, Strip> strips_;
  std::size_t own_vertices_from_ = 0;
  std::uint64_t bevelled_edges_ = 0;
  std::uint64_t filled_corners_ = 0;
};

void BevelBuild::add_triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  const CornerTriple corners{static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b),
                             static_cast<std::uint16_t>(c)};
  if (!is_degenerate_triangle(vertices_, corners))
    new_triangles_.insert(new_triangles_.end(), corners.begin(), corners.end());
}

void BevelBuild::make_insets() {
  for (std::uint32_t f = 0; f < surface_.faces.size(); ++f) {
    // For each point, the first point (in ascending order) whose successor it is.
    std::map<PositionId, PositionId> predecessors;
    for (const auto& [from, to] : surface_.face_successors[f]) predecessors.try_emplace(to, from);
    for (const auto& [point, vertex] : surface_.face_vertices[f]) inset_corner(f, point, vertex, predecessors);
  }
  own_vertices_from_ = vertices_.size();
}

// Moves the face's corner at `point` inwards along the bisector of its two boundary edges, by
// the width measured from both edges, but never more than 0.45 of the shorter edge.
void BevelBuild::inset_corner(std::uint32_t face, PositionId point, std::uint16_t vertex,
                              const std::map<PositionId, PositionId>& predecessors) {
  if (surface_.locked.contains(point)) return;
  const std::optional<PositionId> next = surface_.successor(face, point);
  const auto previous = predecessors.find(point);
  if (!next || previous == predecessors.end()) return;

  const Vec3 p = surface_.positions[point];
  const Vec3 to_next = surface_.positions[*next] - p;
  const Vec3 to_previous = surface_.positions[previous->second] - p;
  const float next_length = length(to_next);
  const float previous_length = length(to_previous);
  if (previous_length <= 1e-9f || next_length <= 1e-9f) return;
  const Vec3 along_next = to_next / next_length;
  const Vec3 along_previous = to_previous / previous_length;
  const Vec3 bisector = along_next + along_previous;
  const float bisector_length = length(bisector);
  if (bisector_length <= 1e-9f) return;  // a straight run: no corner to cut
  const Vec3 direction = bisector / bisector_length;

  // The sine of half the corner angle; very acute corners would move too far.
  const float half_sine = length(cross(along_next, direction));
  Vec3 offset = direction * width_ / std::max(half_sine, 0.15f);
  const float limit = 0.45f * std::min(next_length, previous_length);
  const float offset_length = length(offset);
  if (offset_length > limit) offset = (offset_length > 1e-9f ? offset / offset_length : direction) * limit;

  // Texture coordinates slide along the two edges as the position does.
  const StaticMeshVertex& source = vertices_[vertex];
  const StaticMeshVertex& at_next = vertices_[surface_.face_vertices[face].at(*next)];
  const StaticMeshVertex& at_previous = vertices_[surface_.face_vertices[face].at(previous->second)];
  const float t_next = dot(offset, along_next) / std::max(next_length, 1e-6f);
  const float t_previous = dot(offset, along_previous) / std::max(previous_length, 1e-6f);
  StaticMeshVertex inset = source;
  inset.u = source.u + t_next * (at_next.u - source.u) + t_previous * (at_previous.u - source.u);
  inset.v = source.v + t_next * (at_next.v - source.v) + t_previous * (at_previous.v - source.v);
  const Vec3 moved = p + offset;
  inset.x = moved.x;
  inset.y = moved.y;
  inset.z = moved.z;
  insets_[{face, point}] = append_vertex(inset);
}

void BevelBuild::redirect_face_corners() {
  for (std::uint32_t f = 0; f < surface_.faces.size(); ++f) {
    for (const std::uint32_t t : surface_.faces[f].triangles) {
      for (std::size_t k = 0; k < 3; ++k) {
        std::uint16_t& corner = indices_[3 * t + k];
        const auto inset = insets_.find({f, surface_.position_ids[corner]});
        if (inset != insets_.end()) corner = static_cast<std::uint16_t>(inset->second);
      }
    }
  }
}

void BevelBuild::bridge_sharp_edges() {
  for (const BoundaryEdge& edge : surface_.edges) {
    if (!surface_.is_sharp(edge)) continue;
    const std::uint32_t f0 = edge.faces[0];
    const std::uint32_t f1 = edge.faces[1];
    // Start where f0's boundary enters the edge.
    const bool forward = surface_.successor(f0, edge.low) == edge.high;
    const PositionId start = forward ? edge.low : edge.high;
    const PositionId end = forward ? edge.high : edge.low;
    const std::optional<Strip> a = edge_split_vertices(f0, f1, start);
    const std::optional<Strip> b = edge_split_vertices(f0, f1, end);
    if (!a || !b) continue;
    ++bevelled_edges_;
    // Quads between the two strips; a one-vertex strip at a kept point makes them a fan.
    const std::size_t steps = std::max(a->size(), b->size());
    for (std::size_t h = 0; h + 1 < steps; ++h) {
      const std::uint32_t ai = (*a)[std::min(h, a->size() - 1)];
      const std::uint32_t ai1 = (*a)[std::min(h + 1, a->size() - 1)];
      const std::uint32_t bj = (*b)[std::min(h, b->size() - 1)];
      const std::uint32_t bj1 = (*b)[std::min(h + 1, b->size() - 1)];
      add_triangle(bj, ai, ai1);
      add_triangle(bj, ai1, bj1);
    }
  }
}

void BevelBuild::fill_corners() {
  for (const auto& [point, fan] : surface_.corner_fans) {
    // The ring around the corner: the strips of its edges, walked against the fan's order.
    Strip ring;
    bool complete = true;
    const std::size_t n = fan.size();
    for (std::size_t k = n; k >= 1; --k) {
      std::optional<Strip> strip = edge_split_vertices(fan[k - 1], fan[k % n], point);
      if (!strip) {
        complete = false;
        break;
      }
      std::reverse(strip->begin(), strip->end());
      ring.insert(ring.end(), strip->begin(), strip->end() - 1);
    }
    if (!complete || ring.size() < 3) continue;

    Vec3 sum;
    float u = 0;
    float v = 0;
    for (const std::uint32_t r : ring) {
      sum = sum + position(r);
      u += vertices_[r].u;
      v += vertices_[r].v;
    }
    const auto m = static_cast<float>(ring.size());
    StaticMeshVertex centre = vertices_[ring[0]];
    const Vec3 mean = sum / m;
    centre.x = mean.x;
    centre.y = mean.y;
    centre.z = mean.z;
    centre.u = u / m;
    centre.v = v / m;
    const std::uint32_t c = append_vertex(centre);
    ++filled_corners_;
    for (std::size_t i = 0; i < ring.size(); ++i) add_triangle(c, ring[i], ring[(i + 1) % ring.size()]);
  }
}

std::optional<std::uint32_t> BevelBuild::weld_vertex(std::uint32_t face, PositionId point) {
  const auto cached = welds_.find({face, point});
  if (cached != welds_.end()) return cached->second;
  std::uint32_t source = 0;
  if (const auto inset = insets_.find({face, point}); inset != insets_.end()) {
    source = inset->second;
  } else if (const auto it = surface_.face_vertices[face].find(point); it != surface_.face_vertices[face].end()) {
    source = it->second;
  } else {
    return std::nullopt;
  }
  const std::uint32_t copy = append_vertex(StaticMeshVertex(vertices_[source]));
  welds_[{face, point}] = copy;
  return copy;
}

std::optional<Strip> BevelBuild::edge_split_vertices(std::uint32_t a, std::uint32_t b, PositionId point) {
  if (const auto it = strips_.find({a, b, point}); it != strips_.end()) return it->second;
  if (const auto it = strips_.find({b, a, point}); it != strips_.end()) {
    return Strip(it->second.rbegin(), it->second.rend());
  }
  const std::optional<std::uint32_t> va = weld_vertex(a, point);
  const std::optional<std::uint32_t> vb = weld_vertex(b, point);
  if (!va || !vb) return std::nullopt;
  if (*va == *vb || length(position(*va) - position(*vb)) < kShortEdge) return Strip{*va};

  // A quadratic Bezier curve from a's copy to b's copy whose control point is the sharp point
  // itself: the strip bulges towards the old edge instead of cutting straight across.
  Strip strip{*va};
  const Vec3 control = surface_.positions[point];
  // Copies: appending may move the vertex list.
  const StaticMeshVertex from = vertices_[*va];
  const StaticMeshVertex to = vertices_[*vb];
  for (std::uint32_t i = 1; i < segments_; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(segments_);
    const Vec3 p = position_of(from) * ((1 - t) * (1 - t)) + control * (2 * (1 - t) * t) + position_of(to) * (t * t);
    StaticMeshVertex between = from;
    between.x = p.x;
    between.y = p.y;
    between.z = p.z;
    between.u = from.u + t * (to.u - from.u);
    between.v = from.v + t * (to.v - from.v);
    strip.push_back(append_vertex(between));
  }
  strip.push_back(*vb);
  strips_[{a, b, point}] = strip;
  return strip;
}

}  // namespace

std::expected<BevelReport, MeshError> bevel_edges(StaticMeshRecord& mesh, float width, std::uint32_t segments,
                                                  float crease_angle, std::span<const BevelBox> boxes) {
  if (!(width >= 0.001f && width <= 1.0f)) {
    return std::unexpected(MeshError::format(fmt::format("Fasenbreite {} ist unsinnig", plain_float_text(width))));
  }
  if (segments < 1 || segments > 6) {
    return std::unexpected(MeshError::format(fmt::format("{} Segmente sind unsinnig", segments)));
  }

  const BevelSurface surface = analyse_bevel_surface(mesh.vertices, mesh.indices, crease_angle, boxes);
  BevelReport report;
  report.faces = surface.faces.size();
  report.locked_points = surface.locked.size();
  report.vertices_before = mesh.vertices.size();
  report.triangles_before = mesh.indices.size() / 3;

  BevelBuild build(mesh, surface, width, segments);
  build.make_insets();
  build.redirect_face_corners();
  build.bridge_sharp_edges();
  build.fill_corners();
  if (auto committed = apply_gentle_rebuild(mesh, build.take_vertices(), build.take_indices()); !committed) {
    return std::unexpected(committed.error());
  }

  // The private copies, strip points and corner centres lie on the new rounded surface; the
  // shrunken corners keep the frame of the face vertex they came from.
  std::vector<std::uint64_t> own;
  for (std::size_t i = build.own_vertices_from(); i < mesh.vertices.size(); ++i) own.push_back(i);
  recompute_vertex_normals(mesh, own);

  report.bevelled_edges = build.bevelled_edges();
  report.filled_corners = build.filled_corners();
  report.vertices_after = mesh.vertices.size();
  report.triangles_after = mesh.indices.size() / 3;
  return report;
}

}  // namespace bs
