/*
 * Adds fixed sets of small solids to weapon meshes: boxes, 16-sided tubes and one strut of three
 * rings. The public functions list the solids by centre, half sizes and axis, and the helpers turn
 * them into rings for loft_rings, summing the triangles added. Every loft commits to the mesh on
 * its own, so an error partway leaves the earlier solids in place, and a caller that needs all or
 * nothing must keep a copy. Order matters too, since a later solid takes its texture coordinates
 * from a mesh that already holds the earlier ones.
 */
#include "geometrie/weapon_details.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "geometrie/ring_loft.h"

namespace bs {

namespace {

using Lofted = std::expected<std::uint64_t, MeshError>;

// A box given by its centre and its half sizes in x, y, z order, whatever the axis. The axis
// decides which two faces become the rings, and so which end a taper acts on.
struct BoxDetail {
  Vec3 centre;
  std::array<float, 3> half;
  unsigned axis;
  std::optional<float> taper;  // applied to the ring at the positive end of the axis
};

constexpr unsigned kAxisX = 0;
constexpr unsigned kAxisY = 1;
constexpr unsigned kAxisZ = 2;
// A tube of 16 sides adds 32 vertices and, with no short edges, 60 triangles: 32 for the wall and
// 14 per cap.
constexpr std::uint32_t kTubeSides = 16;

// Returns a reference so that loft_box can move a ring corner in place. Any axis other than 0 or 1
// selects z.
float& coordinate(Vec3& p, unsigned axis) { return axis == kAxisX ? p.x : axis == kAxisY ? p.y : p.z; }
float coordinate(const Vec3& p, unsigned axis) { return axis == kAxisX ? p.x : axis == kAxisY ? p.y : p.z; }

Lofted loft_box(StaticMeshRecord& mesh, const BoxDetail& box) {
  std::vector<Ring> rings = box_segment_rings(box.centre, box.half, box.axis);
  if (box.taper) {
    // Towards the box's centre line in the two coordinates across the axis.
    for (Vec3& corner : rings[1]) {
      for (unsigned across : {(box.axis + 1) % 3, (box.axis + 2) % 3}) {
        const float m = coordinate(box.centre, across);
        float& c = coordinate(corner, across);
        // Scales the distance from the centre. A box centred at x = 2.15 with half size 1.25 and
        // taper 0.75 has its corner at 3.4 moved to 2.15 + 0.75 * 1.25 = 3.0875.
        c = m + *box.taper * (c - m);
      }
    }
  }
  return loft_rings(mesh, rings);
}

Lofted loft_tube(StaticMeshRecord& mesh, float x0, float x1, float cy, float cz, float radius) {
  return loft_rings(mesh, circle_ring(x0, x1, cy, cz, radius, kTubeSides));
}

// Lofts the boxes in order onto `added`; the first error ends it.
std::expected<void, MeshError> loft_boxes(StaticMeshRecord& mesh, std::span<const BoxDetail> boxes,
                                          std::uint64_t& added) {
  // An empty list succeeds and leaves the total as it was, which add_fn2000_frame_ribs relies on
  // when it is given no ribs.
  for (const BoxDetail& box : boxes) {
    const Lofted triangles = loft_box(mesh, box);
    if (!triangles) return std::unexpected(triangles.error());
    added += *triangles;
  }
  return {};
}

}  // namespace

// Two boxes of 12 triangles and a tube of 60 add 84.
std::expected<std::uint64_t, MeshError> add_fn57_frame_front_details(StaticMeshRecord& mesh) {
  const BoxDetail bumps[] = {
      {{2.15f, -1.2385f, 1.7f}, {1.25f, 0.057f, 0.25f}, kAxisY, 0.75f},
      {{2.15f, 1.2385f, 1.7f}, {1.25f, 0.057f, 0.25f}, kAxisY, 0.75f},
  };
  std::uint64_t added = 0;
  if (auto ok = loft_boxes(mesh, bumps, added); !ok) return std::unexpected(ok.error());
  const Lofted collar = loft_tube(mesh, 14.358f, 15.378f, 0.0042f, 4.5661f, 1.7309f);
  if (!collar) return collar;
  return added + *collar;
}

std::expected<std::uint64_t, MeshError> add_fn57_frame_details(StaticMeshRecord& mesh) {
  // The front details go in first and their total carries over: 84 plus five boxes of 12 gives
  // 144.
  const Lofted front = add_fn57_frame_front_details(mesh);
  if (!front) return front;
  const BoxDetail blocks[] = {
      {{-0.55f, -1.25f, -0.35f}, {0.28f, 0.09f, 0.28f}, kAxisY, 0.7f},
      {{-0.55f, 1.25f, -0.35f}, {0.28f, 0.09f, 0.28f}, kAxisY, 0.7f},
      {{1.95f, 0.0f, -0.75f}, {0.16f, 0.09f, 0.55f}, kAxisZ, 0.85f},
      {{0.9f, -1.243f, 1.05f}, {0.35f, 0.068f, 0.16f}, kAxisY, 0.8f},
      {{0.9f, 1.243f, 1.05f}, {0.35f, 0.068f, 0.16f}, kAxisY, 0.8f},
  };
  std::uint64_t added = *front;
  if (auto ok = loft_boxes(mesh, blocks, added); !ok) return std::unexpected(ok.error());
  return added;
}

std::expected<std::uint64_t, MeshError> add_slide_grooves(StaticMeshRecord& mesh, std::uint64_t grooves,
                                                          bool front_block) {
  // Up to 24 grooves are accepted. The check comes before any loft, so a refused count leaves the
  // mesh unchanged.
  if (grooves >= 25) return std::unexpected(MeshError::format(fmt::format("{} Rillen sind unsinnig", grooves)));
  std::vector<BoxDetail> boxes;
  // Guards the division by the groove count. With none, the boxes after this block are still
  // added.
  if (grooves > 0) {
    // The grooves fill x from -7.25 to -3.75.
    const float pitch = 3.5f / static_cast<float>(grooves);
    // At 0.42 of the pitch a groove box fills 84 % of its step and leaves a gap to the next. The
    // limit of 0.13 takes over for 11 grooves or fewer; with 9, the pitch is about 0.389 and 0.163
    // is cut to 0.13.
    const float half_length = std::min(0.42f * pitch, 0.13f);
    for (std::uint64_t i = 0; i < grooves; ++i) {
      // The half step centres a box in its share of the range. With 9 grooves the centres run from
      // about -7.056 to -3.944.
      const float x = (static_cast<float>(i) + 0.5f) * pitch - 7.25f;
      boxes.push_back({{x, -1.2315f, 4.23f}, {half_length, 0.05f, 0.65f}, kAxisY, 0.55f});
      boxes.push_back({{x, 1.2315f, 4.23f}, {half_length, 0.05f, 0.65f}, kAxisY, 0.55f});
    }
  }
  boxes.push_back({{-5.25f, -0.245f, 6.02f}, {0.7f, 0.115f, 0.32f}, kAxisZ, std::nullopt});
  boxes.push_back({{-5.25f, 0.245f, 6.02f}, {0.7f, 0.115f, 0.32f}, kAxisZ, std::nullopt});
  if (front_block) boxes.push_back({{13.25f, 0.0f, 5.9f}, {0.3f, 0.1f, 0.44f}, kAxisZ, 0.7f});
  std::uint64_t added = 0;
  if (auto ok = loft_boxes(mesh, boxes, added); !ok) return std::unexpected(ok.error());
  return added;
}

std::expected<std::uint64_t, MeshError> add_fn57_slide_details(StaticMeshRecord& mesh) {
  // Nine grooves on two sides, two untapered boxes and the front block make 21 boxes, or 252
  // triangles.
  const Lofted grooves = add_slide_grooves(mesh, 9, true);
  if (!grooves) return grooves;
  std::vector<BoxDetail> boxes;
  for (int i = 0; i < 6; ++i) {
    // Six centres a third apart, from about 9.167 to 10.833. With a half length of 0.11,
    // neighbours stay about 0.113 apart.
    const float x = 9.0f + (static_cast<float>(i) + 0.5f) / 3.0f;
    boxes.push_back({{x, -1.072f, 4.35f}, {0.11f, 0.046f, 0.55f}, kAxisY, 0.55f});
    boxes.push_back({{x, 1.072f, 4.35f}, {0.11f, 0.046f, 0.55f}, kAxisY, 0.55f});
  }
  boxes.push_back({{2.64f, 0.575f, 5.51f}, {0.06f, 0.075f, 0.21f}, kAxisZ, 0.8f});
  boxes.push_back({{6.61f, 0.575f, 5.51f}, {0.06f, 0.075f, 0.21f}, kAxisZ, 0.8f});
  std::uint64_t added = *grooves;
  if (auto ok = loft_boxes(mesh, boxes, added); !ok) return std::unexpected(ok.error());
  return added;
}

std::expected<std::uint64_t, MeshError> add_fn2000_frame_ribs(StaticMeshRecord& mesh, std::uint64_t ribs) {
  if (ribs >= 41) return std::unexpected(MeshError::format(fmt::format("{} Rippen sind unsinnig", ribs)));
  std::vector<BoxDetail> boxes;
  if (ribs > 0) {
    // The ribs fill x from -6.11 to 14.2 along the top of the frame.
    const float pitch = 20.31f / static_cast<float>(ribs);
    // The limit of 0.3 applies up to 28 ribs. From 29 on the pitch is about 0.70 or less, and the
    // rib length follows it.
    const float half_length = std::min(0.42f * pitch, 0.3f);
    for (std::uint64_t i = 0; i < ribs; ++i) {
      // With 10 ribs the pitch is 2.031, and the centres run from -5.0945 to 13.1845.
      const float x = (static_cast<float>(i) + 0.5f) * pitch - 6.11f;
      boxes.push_back({{x, 0.0f, 9.365f}, {half_length, 0.67f, 0.125f}, kAxisZ, 0.8f});
    }
  }
  std::uint64_t added = 0;
  if (auto ok = loft_boxes(mesh, boxes, added); !ok) return std::unexpected(ok.error());
  const Lofted collar = loft_tube(mesh, 19.739f, 20.889f, 0.0f, 5.415f, 2.068f);
  if (!collar) return collar;
  return added + *collar;
}

std::expected<std::uint64_t, MeshError> add_fn2000_grip_details(StaticMeshRecord& mesh) {
  // Corners with the same position in neighbouring rings are joined, so all three rings start at
  // the corner of low x and low y and run the same way round. Starting one elsewhere would twist
  // the walls. The strut gives 16 wall and 4 cap triangles.
  const std::vector<Ring> strut = {
      {{-1.15f, -0.11f, -0.65f}, {-0.75f, -0.11f, -0.65f}, {-0.75f, 0.11f, -0.65f}, {-1.15f, 0.11f, -0.65f}},
      {{-1.35f, -0.1f, -1.45f}, {-1.0f, -0.1f, -1.45f}, {-1.0f, 0.1f, -1.45f}, {-1.35f, 0.1f, -1.45f}},
      {{-1.6f, -0.08f, -2.05f}, {-1.38f, -0.08f, -2.05f}, {-1.38f, 0.08f, -2.05f}, {-1.6f, 0.08f, -2.05f}},
  };
  const Lofted bar = loft_rings(mesh, strut);
  if (!bar) return bar;
  const BoxDetail blocks[] = {
      {{-2.15f, 1.366f * -1.0f, -0.85f}, {0.3f, 0.054f, 0.3f}, kAxisY, 0.7f},
      {{-2.15f, 1.366f * 1.0f, -0.85f}, {0.3f, 0.054f, 0.3f}, kAxisY, 0.7f},
  };
  std::uint64_t added = *bar;
  if (auto ok = loft_boxes(mesh, blocks, added); !ok) return std::unexpected(ok.error());
  return added;
}

}  // namespace bs
