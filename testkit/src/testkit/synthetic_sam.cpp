/*
 * Builds a jointed figure from a bone table and a list of capsules and spheres, then writes it out
 * as a target mesh or as a donor skin. sam_parts turns the detail factor into parts that carry a
 * binding rule, add_capsule tessellates them into a Surface, and weight_bytes and kit_vertex
 * convert the points to stored vertices. synthetic_sam and synthetic_donor both follow this path,
 * and differ in fineness, in the donor flag given to the binding rules and in how vertices number
 * bones. The binding rules look bones up by name in one shared table, so that table has to be
 * complete before any part is built.
 */
#include "testkit/synthetic_sam.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>

#include "testkit/package_builder.h"

namespace bs::testkit {

namespace {

using Vec = std::array<float, 3>;

Vec add(Vec a, Vec b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec sub(Vec a, Vec b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec scale(Vec a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
float dot(Vec a, Vec b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec cross(Vec a, Vec b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
float length(Vec a) { return std::sqrt(dot(a, a)); }
// A zero vector has no direction and yields +z, which avoids a division by zero.
Vec normalized(Vec a) {
  const float l = length(a);
  return l > 0 ? scale(a, 1.0f / l) : Vec{0, 0, 1};
}

// A unit vector as four bytes z, y, x, w (each c as c * 127 + 128).
std::uint32_t pack_normal(Vec n) {
  // The range -1 to 1 maps to 1 to 255 and 0 maps to 128; the clamp keeps a component that
  // rounding pushed beyond 1 from spilling into the neighbouring byte.
  auto byte = [](float c) {
    return static_cast<std::uint32_t>(std::clamp(std::lround(c * 127.0f + 128.0f), 0L, 255L));
  };
  // z lands in the lowest byte and x in the third; the top byte, w, stays 0.
  return byte(n[2]) | byte(n[1]) << 8 | byte(n[0]) << 16;
}

// ---- The skeleton

std::vector<SamBone> make_bones() {
  std::vector<SamBone> bones;
  std::map<std::string, std::uint32_t> index;
  auto bone = [&](std::string name, const std::string& parent, Vec at) {
    // The number is recorded before the name is moved into the list. Because index.at throws for
    // an unknown name, a parent has to be declared before its children, so a parent's number is
    // lower than its child's; the root is the exception and names itself, number 0.
    index[name] = static_cast<std::uint32_t>(bones.size());
    bones.push_back({std::move(name), parent.empty() ? 0 : index.at(parent), at});
  };
  bone("B", "", {0, 0, 0});
  bone("B Pelvis", "B", {0, 0, 95});
  bone("B Spine", "B Pelvis", {0, 0, 105});
  bone("B Spine1", "B Spine", {0, 0, 120});
  bone("B Spine2", "B Spine1", {0, 0, 135});
  bone("B PouchBack", "B Spine", {0, 15, 110});
  bone("B Neck", "B Spine2", {0, 0, 150});
  bone("B Head", "B Neck", {0, 0, 158});
  bone("BF Jaw", "B Head", {0, -4, 160});
  bone("BF L Eye", "B Head", {3, -8.2f, 166});
  bone("BF R Eye", "B Head", {-3, -8.2f, 166});
  bone("BF Cheeks", "B Head", {0, -8, 162.5f});
  bone("BF UpMouth", "B Head", {0, -9.2f, 160.6f});
  bone("BF BtmMouth", "BF Jaw", {0, -9.1f, 158.8f});
  bone("BF L Mouth", "B Head", {2.2f, -8.6f, 159.7f});
  bone("BF R Mouth", "B Head", {-2.2f, -8.6f, 159.7f});
  bone("BF NVGoggles", "B Head", {0, -10, 172});
  bone("BF Radio", "B Spine2", {8, 15, 128});
  for (const char* side : {"L", "R"}) {
    const float s = side[0] == 'L' ? 1.0f : -1.0f;
    const std::string b = std::string("B ") + side + " ";
    bone(b + "Clavicle", "B Spine2", {s * 4, 0, 145});
    bone(b + "UpperArm", b + "Clavicle", {s * 16, 0, 145});
    bone(b + "Forearm", b + "UpperArm", {s * 44, 0, 145});
    bone(b + "Hand", b + "Forearm", {s * 70, 0, 145});
    bone(b + "Finger0", b + "Hand", {s * 73, -4, 143.5f});
    bone(b + "Finger01", b + "Finger0", {s * 76.5f, -6, 143.5f});
    bone(b + "Finger1", b + "Hand", {s * 79, -2.4f, 145});
    bone(b + "Finger11", b + "Finger1", {s * 83, -2.4f, 145});
    bone(b + "Finger2", b + "Hand", {s * 79.5f, 0, 145});
    bone(b + "Finger21", b + "Finger2", {s * 84, 0, 145});
    bone(b + "Finger3", b + "Hand", {s * 79, 2.4f, 145});
    bone(b + "Finger31", b + "Finger3", {s * 82.5f, 2.4f, 145});
  }
  // These two come after both sides, so adding them leaves the numbers of the bones above
  // unchanged. Each is a side branch of its parent: the forearm still hangs from the upper arm and
  // the hand from the forearm.
  bone("B R Shoulder", "B R UpperArm", {-20, 0, 145});
  bone("B R Wrist", "B R Forearm", {-66, 0, 145});
  return bones;
}

// Searches the shared table from the front and throws on an unknown name, so a misspelt bone stops
// the build instead of binding to bone 0.
std::uint32_t bone_number(const std::string& name) {
  const std::vector<SamBone>& bones = synthetic_sam_bones();
  for (std::uint32_t i = 0; i < bones.size(); ++i) {
    if (bones[i].name == name) return i;
  }
  throw std::logic_error("synthetic Sam has no bone " + name);
}

Vec bone_at(const std::string& name) { return synthetic_sam_bones()[bone_number(name)].position; }

// ---- Binding rules: bone numbers with weights that need not sum to anything yet

using Weights = std::vector<std::pair<std::uint32_t, float>>;
using Binder = std::function<Weights(Vec point, bool donor)>;

Binder rigid(const std::string& name) {
  const std::uint32_t b = bone_number(name);
  return [b](Vec, bool) { return Weights{{b, 1.0f}}; };
}

// Blends between consecutive bones of a chain by the point's place along one coordinate.
Binder chain(std::vector<std::string> names, int axis) {
  // Each stop is a bone number and the absolute coordinate of that bone. The names must be given
  // in order of growing absolute coordinate, since the search below takes the first stop that is
  // not below the point.
  std::vector<std::pair<std::uint32_t, float>> stops;
  for (const std::string& name : names) stops.push_back({bone_number(name), std::fabs(bone_at(name)[axis])});
  return [stops, axis](Vec p, bool) {
    // Taking the absolute value lets one rule serve the left arm at positive x and the right arm
    // at negative x.
    const float c = std::fabs(p[axis]);
    if (c <= stops.front().second) return Weights{{stops.front().first, 1.0f}};
    for (std::size_t k = 1; k < stops.size(); ++k) {
      if (c <= stops[k].second) {
        // t runs from 0 at the previous stop to 1 at this one. On the trunk, z = 110 lies between
        // the stops 105 and 120, so t = 5 / 15 and the lower bone gets 2/3, the upper 1/3.
        const float t = (c - stops[k - 1].second) / (stops[k].second - stops[k - 1].second);
        return Weights{{stops[k - 1].first, 1.0f - t}, {stops[k].first, t}};
      }
    }
    return Weights{{stops.back().first, 1.0f}};
  };
}

// A finger: its base bone, blending into its second bone around the middle joint.
Binder finger(const std::string& base, const std::string& second) {
  const Vec a = bone_at(base);
  const Vec b = bone_at(second);
  const std::uint32_t ba = bone_number(base);
  const std::uint32_t bb = bone_number(second);
  return [=](Vec p, bool) {
    const Vec d = sub(b, a);
    // Projects the point on the line from base to second bone: 0 at the base, 1 at the middle
    // joint, 2 as far again beyond it.
    const float t = std::clamp(dot(sub(p, a), d) / dot(d, d), 0.0f, 2.0f);
    // The blend covers t from 0.8 to 1.2, centred on the joint. At t = 0.9 the second bone gets
    // 0.25 and the base 0.75; at the joint itself they share equally.
    const float w = std::clamp((t - 0.8f) / 0.4f, 0.0f, 1.0f);
    return Weights{{ba, 1.0f - w}, {bb, w}};
  };
}

// The head: the head bone everywhere, the face rig's bones near their places.
Binder head() {
  struct Local {
    std::uint32_t bone;
    Vec at;
    float reach;
  };
  std::vector<Local> locals;
  for (const auto& [name, reach] : std::vector<std::pair<std::string, float>>{
           {"BF Jaw", 6.0f}, {"BF Cheeks", 3.5f}, {"BF UpMouth", 2.0f}, {"BF BtmMouth", 2.0f},
           {"BF L Mouth", 1.8f}, {"BF R Mouth", 1.8f}}) {
    locals.push_back({bone_number(name), bone_at(name), reach});
  }
  const std::uint32_t head_bone = bone_number("B Head");
  return [=](Vec p, bool) {
    // The head's constant share guarantees a weight for points outside the reach of the face
    // bones, and keeps some hold on those inside it.
    Weights w{{head_bone, 0.35f}};
    for (const Local& l : locals) {
      // Falls linearly from 1 at the bone to 0 at its reach. A point 3 units from the jaw, whose
      // reach is 6, gets 0.5 for it against the head's 0.35; the sum is normalised later in
      // weight_bytes.
      const float near = 1.0f - length(sub(p, l.at)) / l.reach;
      if (near > 0) w.push_back({l.bone, near});
    }
    return w;
  };
}

// An eyeball: in the target the iris cap is rigid on the eye bone, a ring shares it with the
// head and the rest sits on the head; the donor binds the whole eyeball to its eye bone.
Binder eye(const std::string& name) {
  const std::uint32_t e = bone_number(name);
  const std::uint32_t h = bone_number("B Head");
  const Vec centre = bone_at(name);
  return [=](Vec p, bool donor) {
    if (donor) return Weights{{e, 1.0f}};
    const float front = (centre[1] - p[1]) / 1.2f;  // 1 at the front pole (the face looks to -y)
    // With the centre at y = -8.2, the front pole at y = -9.4 gives 1 and is rigid on the eye, y =
    // -8.8 gives 0.5 and is shared, and anything from the centre backwards gives 0 or less and
    // follows the head.
    if (front > 0.6f) return Weights{{e, 1.0f}};
    if (front > 0.2f) return Weights{{e, 0.5f}, {h, 0.5f}};
    return Weights{{h, 1.0f}};
  };
}

// ---- Surfaces

struct SkinPoint {
  Vec position;
  Vec normal;
  float u = 0;
  float v = 0;
  // Raw output of the part's binding rule: it may hold zeros and need not sum to 1.
  Weights weights;
};

// The tessellated parts of one section. Triangle corners number the points of this Surface from 0,
// so a caller that joins several sections must shift them.
struct Surface {
  std::vector<SkinPoint> points;
  std::vector<std::array<std::uint32_t, 3>> triangles;
  // Runs parallel to triangles, one entry for each; the triangle helper in add_capsule pushes to
  // both.
  std::vector<std::uint16_t> kinds;
};

// One capsule, or a sphere when from equals to, with its resolution and the rule that binds its
// points to bones.
struct Part {
  Vec from;
  Vec to;
  float radius;
  int cap_rings;
  // Number of intervals along the straight stretch. Values 0 and 1 add no ring between the caps.
  int body_rings;
  int segments;
  Binder binder;
  std::uint16_t kind = 0;
};

// Rounds to the nearest count but never below the given least, so low detail still gives closed
// shapes: 32 segments at detail 0.1 would be 3, and a least of 8 makes it 8.
int scaled(int base, double detail, int least) {
  return std::max(least, static_cast<int>(std::lround(base * detail)));
}

// A capsule around from..to (a sphere when both are equal): pole, rings, pole. The seam column
// is written twice at the same position with u 0 and 1, as real skins are.
void add_capsule(Surface& surface, const Part& part, bool donor) {
  const Vec axis = sub(part.to, part.from);
  const float len = length(axis);
  const Vec d = len > 0 ? scale(axis, 1.0f / len) : Vec{0, 0, 1};
  // The reference must not be near-parallel to the axis, or the cross product below would vanish;
  // upright capsules therefore use x and the rest use z. The result is e1 and e2 at right angles
  // to the axis, with e1, e2, d right-handed.
  const Vec ref = std::fabs(d[2]) > 0.9f ? Vec{1, 0, 0} : Vec{0, 0, 1};
  const Vec e1 = normalized(cross(d, ref));
  const Vec e2 = cross(d, e1);

  struct Ring {
    Vec centre;
    float radius;
    float lift;  // sine of the latitude: how far the normal leans along the axis
  };
  std::vector<Ring> rings;
  const float quarter = 1.5707963f;
  // Starts at 1 because latitude -90 degrees is the pole, which is added as a single point; the
  // last step is the equator at from.
  for (int i = 1; i <= part.cap_rings; ++i) {
    const float theta = -quarter + quarter * static_cast<float>(i) / static_cast<float>(part.cap_rings);
    rings.push_back({add(part.from, scale(d, part.radius * std::sin(theta))), part.radius * std::cos(theta), std::sin(theta)});
  }
  // Only the rings strictly between the ends, as both equators belong to the caps.
  for (int j = 1; j < part.body_rings; ++j) {
    rings.push_back({add(part.from, scale(axis, static_cast<float>(j) / static_cast<float>(part.body_rings))), part.radius, 0});
  }
  // A capsule needs a second equator at to. For a sphere that ring would coincide with the first
  // cap's last one, so it starts at 1: 5 cap rings give 5 + 4 = 9 rings, not 10.
  for (int i = len > 0 ? 0 : 1; i < part.cap_rings; ++i) {
    const float theta = quarter * static_cast<float>(i) / static_cast<float>(part.cap_rings);
    rings.push_back({add(part.to, scale(d, part.radius * std::sin(theta))), part.radius * std::cos(theta), std::sin(theta)});
  }

  auto point = [&](Vec position, Vec normal, float u, float v) {
    // The weights are evaluated here, at the final position, with the donor flag passed on to the
    // rule.
    surface.points.push_back({position, normal, u, v, part.binder(position, donor)});
    return static_cast<std::uint32_t>(surface.points.size() - 1);
  };
  auto triangle = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    surface.triangles.push_back({a, b, c});
    surface.kinds.push_back(part.kind);
  };

  const int segs = part.segments;
  const std::uint32_t first_pole = point(sub(part.from, scale(d, part.radius)), scale(d, -1), 0.5f, 0);
  std::vector<std::uint32_t> ring_start;
  for (std::size_t r = 0; r < rings.size(); ++r) {
    ring_start.push_back(static_cast<std::uint32_t>(surface.points.size()));
    // v goes by ring number, not by distance, with the two poles at 0 and 1.
    const float v = static_cast<float>(r + 1) / static_cast<float>(rings.size() + 1);
    for (int k = 0; k < segs; ++k) {
      const float phi = 6.2831853f * static_cast<float>(k) / static_cast<float>(segs);
      const Vec around = add(scale(e1, std::cos(phi)), scale(e2, std::sin(phi)));
      // Cosine of the latitude derived from its sine, which makes the normal unit length; the max
      // guards the root against a slightly negative value from rounding.
      const float flat = std::sqrt(std::max(0.0f, 1.0f - rings[r].lift * rings[r].lift));
      point(add(rings[r].centre, scale(around, rings[r].radius)), add(scale(around, flat), scale(d, rings[r].lift)),
            static_cast<float>(k) / static_cast<float>(segs), v);
    }
    // The seam column again, bit for bit at the same place.
    SkinPoint seam = surface.points[ring_start.back()];
    // Only u differs from the ring's first point; normal and weights are shared too. Computing the
    // point at a full turn instead would not give the same bits. Each ring thus holds segs + 1
    // points, and the triangles below can use k + 1 without wrapping round.
    seam.u = 1.0f;
    surface.points.push_back(seam);
  }
  const std::uint32_t last_pole = point(add(part.to, scale(d, part.radius)), d, 0.5f, 1);

  // The corner order makes the right-hand rule point out of the surface. Seen along the axis this
  // fan is the reverse of the one at the last pole, since the two poles face opposite ways.
  for (int k = 0; k < segs; ++k) triangle(first_pole, ring_start.front() + k + 1, ring_start.front() + k);
  for (std::size_t r = 0; r + 1 < rings.size(); ++r) {
    for (std::uint32_t k = 0; k < static_cast<std::uint32_t>(segs); ++k) {
      const std::uint32_t a = ring_start[r] + k;
      const std::uint32_t b = ring_start[r + 1] + k;
      // Splits the quad between two neighbouring rings along the diagonal from a to b + 1, both
      // halves wound outwards.
      triangle(a, a + 1, b + 1);
      triangle(a, b + 1, b);
    }
  }
  for (int k = 0; k < segs; ++k) triangle(last_pole, ring_start.back() + k, ring_start.back() + k + 1);
}

// The parts of each section (body, glow, eye) in section order.
std::array<std::vector<Part>, 3> sam_parts(double detail) {
  auto n = [detail](int base, int least) { return scaled(base, detail, least); };
  std::vector<Part> body{
      {{0, 0, 90}, {0, 0, 140}, 14, n(6, 2), n(16, 2), n(32, 8),
       chain({"B Pelvis", "B Spine", "B Spine1", "B Spine2"}, 2)},
      {{0, 14, 108}, {0, 14, 112}, 4, n(4, 2), n(2, 1), n(12, 6), rigid("B PouchBack")},
      {{8, 15, 125}, {8, 15, 131}, 2.5f, n(3, 2), n(3, 1), n(12, 6), rigid("BF Radio")},
      {{0, 0, 142}, {0, 0, 155}, 5.5f, n(3, 2), n(6, 1), n(20, 6), chain({"B Spine2", "B Neck", "B Head"}, 2)},
      {{0, -1, 164}, {0, -1, 164}, 9, n(14, 3), 0, n(32, 8), head()},
      {{-4, -10, 172}, {4, -10, 172}, 1.5f, n(3, 2), n(4, 1), n(10, 6), rigid("BF NVGoggles")},
  };
  for (const char* side : {"L", "R"}) {
    const float s = side[0] == 'L' ? 1.0f : -1.0f;
    const std::string b = std::string("B ") + side + " ";
    std::vector<std::string> arm{b + "Clavicle", b + "UpperArm", b + "Forearm", b + "Hand"};
    // The right arm has two more stops. They are slotted in by distance from the body, 4, 16, 20,
    // 44, 66, 70, because chain needs growing coordinates.
    if (s < 0) arm = {b + "Clavicle", b + "UpperArm", "B R Shoulder", b + "Forearm", "B R Wrist", b + "Hand"};
    body.push_back({{s * 8, 0, 145}, {s * 68, 0, 145}, 4.5f, n(3, 2), n(30, 4), n(16, 6), chain(arm, 0)});
    body.push_back({{s * 69, 0, 145}, {s * 77.5f, 0, 145}, 2.2f, n(3, 2), n(4, 1), n(14, 6), rigid(b + "Hand")});
    for (int j = 0; j < 4; ++j) {
      const std::string base = b + "Finger" + std::to_string(j);
      const std::string second = base + "1";
      const Vec f = bone_at(base);
      const Vec f1 = bone_at(second);
      // The capsule runs as far beyond the second bone as that bone is from the base, which puts
      // the joint in its middle. Finger2 on the left goes from x = 79.5 over 84 to 88.5.
      body.push_back({f, add(f1, sub(f1, f)), 0.7f, n(2, 2), n(6, 2), n(8, 6), finger(base, second)});
    }
  }
  std::vector<Part> glow;
  for (const float x : {-2.5f, 2.5f}) {
    // The trailing 1 is the triangle kind, which the donor stores; the other parts keep the
    // default 0.
    glow.push_back({{x, -11.6f, 172}, {x, -11.6f, 172}, 1.0f, n(4, 2), 0, n(10, 6), rigid("BF NVGoggles"), 1});
  }
  std::vector<Part> eyes;
  for (const char* name : {"BF L Eye", "BF R Eye"}) {
    const Vec at = bone_at(name);
    eyes.push_back({at, at, 1.2f, n(5, 3), 0, n(12, 8), eye(name)});
  }
  return {std::move(body), std::move(glow), std::move(eyes)};
}

// The four heaviest bones with weights summing to 255 (the heaviest takes what rounding leaves).
std::vector<std::pair<std::uint32_t, std::uint8_t>> weight_bytes(Weights weights) {
  // Adds up repeated bones and drops weights of zero. At least one positive weight must remain,
  // since the heaviest entry is read unconditionally at the end; all the binding rules here supply
  // one.
  std::map<std::uint32_t, float> merged;
  for (const auto& [bone, w] : weights) {
    if (w > 0) merged[bone] += w;
  }
  std::vector<std::pair<std::uint32_t, float>> sorted(merged.begin(), merged.end());
  // The map lists bones in ascending order and the sort is stable, so equal weights are settled in
  // favour of the lower number and the output is repeatable.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  // The total is taken after this cut, so the four bones kept are scaled up to fill the whole 255.
  if (sorted.size() > 4) sorted.resize(4);
  float total = 0;
  for (const auto& entry : sorted) total += entry.second;
  std::vector<std::pair<std::uint32_t, std::uint8_t>> out;
  int left = 255;
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    // Rounding down means the lighter bones can never use more than their share, so the remainder
    // for the heaviest stays positive. An eye point shared 0.5 to 0.5 gives floor(127.5) = 127 to
    // the second and 128 to the first.
    const int w = static_cast<int>(std::floor(sorted[i].second / total * 255.0f));
    if (w == 0) continue;
    out.push_back({sorted[i].first, static_cast<std::uint8_t>(w)});
    left -= w;
  }
  // The heaviest goes in front, so slot 0 of a vertex holds its main bone.
  out.insert(out.begin(), {sorted[0].first, static_cast<std::uint8_t>(left)});
  return out;
}

// Fixed point with 2048 for 1.0, so the range 0 to 1 used here becomes 0 to 2048.
std::uint16_t texture_coordinate(float c) { return static_cast<std::uint16_t>(std::lround(c * 2048.0f)); }

// Fills in everything but the binding. Bones and weights are left to the callers, because the
// target stores palette places and the donor its own bone numbers.
KitSkinVertex kit_vertex(const SkinPoint& p) {
  KitSkinVertex v;
  v.x = p.position[0];
  v.y = p.position[1];
  v.z = p.position[2];
  v.u = texture_coordinate(p.u);
  v.v = texture_coordinate(p.v);
  const Vec tangent = normalized(cross(p.normal, Vec{0, 0, 1}));
  v.packed1 = pack_normal(tangent);
  v.packed2 = pack_normal(cross(p.normal, tangent));
  v.normal = pack_normal(p.normal);
  return v;
}

}  // namespace

// Built on the first call and kept for the life of the program, so the reference stays valid.
// make_bones must not use bone_number or bone_at, which would come back here while the table is
// still being initialised.
const std::vector<SamBone>& synthetic_sam_bones() {
  static const std::vector<SamBone> bones = make_bones();
  return bones;
}

// Multiplying by an odd number modulo 64 is one-to-one, so numbers 0 to 63 never collide: 0
// becomes 11 and 9 becomes 56. No bone keeps its number, since 4 * bone + 11 is odd and so never a
// multiple of 64.
std::uint8_t donor_bone_of(std::uint32_t bone) { return static_cast<std::uint8_t>((bone * 5 + 11) % 64); }

SyntheticSam synthetic_sam(double detail) {
  SyntheticSam sam;
  PackageBuilder builder;
  builder.add_name("None");
  std::vector<std::int64_t> materials;
  // The materials are exported before the mesh because the mesh body refers to them by the values
  // returned here.
  for (const char* material : kSamMaterials) materials.push_back(builder.add_export("Shader", material, {}));
  std::vector<std::int64_t> bone_names;
  for (const SamBone& bone : synthetic_sam_bones()) bone_names.push_back(builder.add_name(bone.name));

  KitSkeletalMesh& mesh = sam.mesh;
  mesh.materials = materials;
  const std::array<std::vector<Part>, 3> sections = sam_parts(detail);
  Vec low{1e9f, 1e9f, 1e9f};
  Vec high{-1e9f, -1e9f, -1e9f};
  for (const std::vector<Part>& parts : sections) {
    Surface surface;
    for (const Part& part : parts) add_capsule(surface, part, false);

    // The palette holds the section's bones in ascending order; vertices name palette places.
    std::vector<std::uint32_t> palette;
    // The bindings of the whole section are worked out first, since a palette place is only known
    // once the palette is complete and sorted.
    std::vector<std::vector<std::pair<std::uint32_t, std::uint8_t>>> bytes;
    for (const SkinPoint& p : surface.points) {
      bytes.push_back(weight_bytes(p.weights));
      for (const auto& [bone, w] : bytes.back()) palette.push_back(bone);
    }
    std::sort(palette.begin(), palette.end());
    palette.erase(std::unique(palette.begin(), palette.end()), palette.end());
    std::vector<KitSkinVertex> vertices;
    std::vector<std::array<float, 2>> wedge_uv;
    for (std::size_t i = 0; i < surface.points.size(); ++i) {
      KitSkinVertex v = kit_vertex(surface.points[i]);
      v.weights = {};
      for (std::size_t slot = 0; slot < bytes[i].size(); ++slot) {
        // The eye section uses bones 7, 9 and 10, so a point on the left iris, bone 9, stores
        // place 1. The search always succeeds because the palette was gathered from these same
        // bindings.
        const auto place = std::find(palette.begin(), palette.end(), bytes[i][slot].first) - palette.begin();
        v.bones[slot] = static_cast<std::uint8_t>(place);
        v.weights[slot] = bytes[i][slot].second;
      }
      for (int a = 0; a < 3; ++a) {
        low[a] = std::min(low[a], surface.points[i].position[a]);
        high[a] = std::max(high[a], surface.points[i].position[a]);
      }
      vertices.push_back(v);
      wedge_uv.push_back({surface.points[i].u, surface.points[i].v});
    }
    // Counts the vertices of all sections together and stops before the section is added.
    if (mesh.stream_vertices.size() + vertices.size() > 65535) throw std::logic_error("synthetic Sam too detailed");
    add_kit_section(mesh, vertices, wedge_uv, surface.triangles, std::vector<std::uint16_t>(palette.begin(), palette.end()));
  }
  mesh.box_min = low;
  mesh.box_max = high;
  mesh.sphere = {0, 0, 90, 100};

  const std::vector<SamBone>& bones = synthetic_sam_bones();
  std::vector<std::uint32_t> children(bones.size(), 0);
  // Starts at 1 because the root names itself as parent and would otherwise count as its own
  // child.
  for (std::size_t i = 1; i < bones.size(); ++i) ++children[bones[i].parent];
  for (std::size_t i = 0; i < bones.size(); ++i) {
    // Stored positions are relative to the parent in the skeleton's world frame, whose x and y
    // are the mesh frame's negated; every orientation is the identity.
    const Vec world = {-bones[i].position[0], -bones[i].position[1], bones[i].position[2]};
    const SamBone& parent = bones[bones[i].parent];
    // The root has no real parent and is stored relative to the origin. For the left hand, world x
    // is -70 and the forearm's is -44, so the stored x is -26.
    const Vec parent_world = i == 0 ? Vec{0, 0, 0} : Vec{-parent.position[0], -parent.position[1], parent.position[2]};
    mesh.bones.push_back({.name_index = bone_names[i], .position = sub(world, parent_world),
                          .children = children[i], .parent = bones[i].parent});
  }

  // Serialised only now that sections, bounds and bones are in place; the same bytes then go into
  // the package.
  sam.body = skeletal_mesh_body(mesh).body;
  builder.add_export("SkeletalMesh", "SamA", sam.body);
  sam.package = builder.build();
  return sam;
}

// Works on a copy, so the given Sam is unchanged, and returns only the mesh bytes. The name and
// material references in them still belong to sam.package. An unknown bone name throws.
Bytes synthetic_sam_posed(const SyntheticSam& sam, const std::string& bone, std::array<float, 3> offset,
                          std::optional<std::array<float, 4>> orientation) {
  KitSkeletalMesh mesh = sam.mesh;
  KitBone& posed = mesh.bones.at(bone_number(bone));
  // Stored positions are relative to the parent, so the bones below move along without being
  // touched. The offset is in the skeleton's frame: positive x here is negative x in the mesh
  // frame.
  posed.position = add(posed.position, offset);
  if (orientation) posed.orientation = *orientation;
  return skeletal_mesh_body(mesh).body;
}

KitHautblock synthetic_donor(double detail) {
  KitHautblock block;
  // Finer than the target, so that no donor point lies on a target vertex by construction.
  const std::array<std::vector<Part>, 3> sections = sam_parts(detail * 1.7);
  for (const std::vector<Part>& parts : sections) {
    Surface surface;
    for (const Part& part : parts) add_capsule(surface, part, true);
    // Surface corners start at 0 in each section while the block has one point list, so this
    // offset is added to them.
    const auto base = static_cast<std::uint32_t>(block.points.size());
    for (const SkinPoint& p : surface.points) {
      KitSkinVertex v = kit_vertex(p);
      v.weights = {};
      const auto bytes = weight_bytes(p.weights);
      for (std::size_t slot = 0; slot < bytes.size(); ++slot) {
        // The donor has no palette: a slot holds the renumbered bone directly.
        v.bones[slot] = donor_bone_of(bytes[slot].first);
        v.weights[slot] = bytes[slot].second;
      }
      block.points.push_back(v);
    }
    for (std::size_t t = 0; t < surface.triangles.size(); ++t) {
      const auto& c = surface.triangles[t];
      block.triangles.push_back({static_cast<std::uint16_t>(base + c[0]), static_cast<std::uint16_t>(base + c[1]),
                                 static_cast<std::uint16_t>(base + c[2]), surface.kinds[t]});
    }
  }
  // Testing at the end is enough: corners that no longer fit 16 bits are discarded with the block
  // when this throws.
  if (block.points.size() > 65535) throw std::logic_error("synthetic donor too detailed");
  return block;
}

}  // namespace bs::testkit
