/*
 * Shades rifle texels, either from painted pictures or from procedural rules per surface kind.
 * render_finish_texel is the way in: it collects the triangle's records and lets the image set and
 * the kind choose the path. The picture path uses the pictures to modulate a basic metal level
 * instead of copying them; the other path runs the rule of the kind and then the extras that
 * depend on the part's name. Both paths lower creased edges, lighten worn ones and write the
 * texel's entry in context.slopes, so the relief of the two kinds of triangle can be treated alike
 * afterwards.
 */
#include "neuwaffen/rifle_materials.h"

#include <algorithm>
#include <cmath>

namespace bs {

namespace {

// The value noise of the point (a, b, c) at frequency 1.
float noise_at(float a, float b, float c) { return value_noise({a, b, c}, 1.0f); }

Colour scaled(Colour c, float f) { return {c.r * f, c.g * f, c.b * f}; }

// How much of a texel a shape covers whose distance `d` is positive inside.
float cover(float d, float ts) { return saturate(d / ts + 0.5f); }

// The near-black of screw slots and knob rims.
constexpr Colour kSlotBlack{11, 10.7027f, 11};

// Round parts along the barrel: vents, the bore at the muzzle.
constexpr float kBarrelAxisZ = 5.6f;
// Radians for 30°, 90°, 150°, 210°, 270° and 330°. The last three lie beyond π, which atan2 does
// not return, so differences have to go through wrap_angle.
constexpr std::array<float, 6> kVentAngles = {0.5235988f, 1.5707964f, 2.6179938f, 3.6651914f, 4.712389f, 5.7595863f};

// The ribs of kind 14 follow this curve of x over z.
constexpr std::array<CurveKey, 4> kRibCurve = {{{-17, 2.4f}, {-12, 1.0f}, {-4, 0.15f}, {0.2f, 0}}};

// The slot direction should have a length close to 1, because the slot's half width is measured
// along it: 0.6² + 0.8² = 1 for the frame's screws.
struct ScrewShape {
  float inner;  // radius of the head
  float outer;  // outer radius of the dark ring around it
  float slot;   // half width of the slot
  float slot_x;  // direction across the slot, on x
  float slot_z;  // and on z
};

// A screw head or knob centred at (cx, cz) on a side face: a lighter disc with a slot, ringed in
// near-black. `head` is the grey of the disc, `rim` the colour of slot and ring.
void stamp_screw(ShadedTexel& t, Vec3 p, float ts, float cx, float cz, const ScrewShape& shape, float head, Colour rim) {
  const float s = std::hypot(p.x - cx, p.z - cz);
  // Both edges soften over one texel outwards, so the mark ends at `outer` + ts from its centre.
  const float inner = smoothstep(shape.inner, shape.inner + ts, s);
  const float outer = smoothstep(shape.outer, shape.outer + ts, s);
  const float disc = 1.0f - inner;
  const float ring = inner * (1.0f - outer);
  // Distance from the line through the centre along which the slot runs.
  const float across = std::fabs(shape.slot_x * (p.x - cx) + shape.slot_z * (p.z - cz));
  const float slot = disc * (1.0f - smoothstep(shape.slot, shape.slot + ts, across));
  // The disc has to come before the rim colour, which is laid over it and cuts the slot into it.
  set_colour(t, mix(colour_of(t), metal_grey(head), 0.9f * disc));
  // The disc stands 0.012 proud and the ring sinks by 0.03; in the slot the two terms add up to
  // 0.028 below the surface.
  t.height = t.height - (0.04f * slot + 0.03f * ring - 0.012f * disc);
  set_colour(t, mix(colour_of(t), rim, std::min(ring + slot, 1.0f)));
  t.specular = mix(t.specular, 170, disc);
}

// A line along x at height zc, faded in and out at the given x over one unit.
float trim_line(Vec3 p, float ts, float half_width, float zc, float from, float to) {
  // With from = −20.5 and to = 17.5 the line is full between −19.5 and 17.5 and gone at 18.5.
  return soft_line(half_width, std::fabs(p.z - zc), ts) * smooth01(saturate(p.x - from)) *
         (1.0f - smooth01(saturate(p.x - to)));
}

// A recessed rubber pad of the frame's top rails, centred at x = cx.
void stamp_pad(ShadedTexel& t, Vec3 p, float ts, float cx) {
  // rounded_box_distance is already positive inside, as `cover` expects, so no sign change is
  // needed.
  const float c = cover(rounded_box_distance(p.x - cx, p.z - 5.7f, 3.05f, 0.26f, 0.2f), ts);
  set_colour(t, mix(colour_of(t), Colour{4, 7, 4}, c));
  t.height = t.height - 0.06f * c;
  t.specular = mix(t.specular, 25, c);
}

// Rule of kind 0 without pictures. Grain, grip, screws, lines, lettering and pads are laid down in
// this order, later ones over earlier ones, and the finish tints the sum.
void shade_frame(ShadedTexel& t, Vec3 p, Vec3 n, float ts, float g, Finish finish) {
  // Level, height and specular repeat case 0 of shade_rifle_texel_basic. A change here needs the
  // same change there, or frame triangles with and without pictures will no longer match.
  set_grey(t, 1.8f * g + 31.5f);
  t.height = 0.003f * value_noise(p, 44) + 0.002f * value_noise(p, 90);
  t.specular = 8.0f * g + 58.0f;
  if (in_checkered_grip(p, n)) {
    const Checkering c = checkering_at(p);
    // Darkens the grooves between the diamonds, and `fade` weakens the pattern near the border of
    // the field.
    set_colour(t, mix(colour_of(t), metal_grey(1.6f * g + 25.0f), 0.9f * (1.0f - c.diamonds) * c.fade));
    // At full fade a diamond's top rises by 0.018 and a groove sinks by 0.027.
    t.height = t.height + 0.045f * c.fade * (c.diamonds - 0.6f);
    t.specular = t.specular + (40.0f - t.specular) * c.fade;
  }
  if (p.z > 1.6f && std::fabs(n.y) > 0.8f) {
    constexpr std::array<std::array<float, 2>, 6> kScrews = {
        {{-19.6f, 6.6f}, {-19.6f, 2.25f}, {18.6f, 2.3f}, {17.6f, 7}, {-7.6f, 6.7f}, {5.2f, 2.25f}}};
    constexpr ScrewShape kScrew{0.2f, 0.27f, 0.035f, 0.6f, 0.8f};
    // The cutoff of 0.4 leaves room around the ring, which ends at 0.27 + ts, so it does not clip
    // the mark at fine texel sizes.
    for (const auto& [cx, cz] : kScrews)
      if (std::hypot(p.x - cx, p.z - cz) < 0.4f) stamp_screw(t, p, ts, cx, cz, kScrew, 52, metal_grey(12));
    // Two raised dark lines along the frame, this one near the top and the next at z = 2.62.
    const float wb = trim_line(p, ts, 0.03f, 6.95f, -20.5f, 17.5f);
    set_colour(t, mix(colour_of(t), metal_grey(20), 0.7f * wb));
    t.height = t.height + 0.02f * wb;
    const float wa = trim_line(p, ts, 0.035f, 2.62f, -21.0f, 19.0f);
    set_colour(t, mix(colour_of(t), metal_grey(24), 0.8f * wa));
    t.height = t.height + 0.025f * wa;
  }
  if (std::fabs(n.y) > 0.8f && std::fabs(p.y) < 2.3f) {
    if (3.8f < p.z && p.z < 5.2f && p.x < -15.0f) {
      // The text runs towards larger x on the +y side and towards smaller x on the other, so it
      // reads the right way round from both. Seven characters of six columns at 0.075 are 3.15
      // long: −19.9 to −16.75 on one side, −16.7 to −19.85 on the other.
      const float along = n.y > 0 ? 19.9f + p.x : -16.7f - p.x;
      const float ink = stamp_text_coverage(U"5.56X45", along, p.z - 4.2f, 0.075f, ts);
      set_colour(t, mix(colour_of(t), metal_grey(20), 0.85f * ink));
      t.height = t.height - 0.03f * ink;
    }
    if (5.0f < p.z && p.z < 6.4f) {
      stamp_pad(t, p, ts, 3.45f);
      // The second pad is left out on the −y side, where the dark recess below takes up that
      // stretch of x.
      if (n.y >= 0) stamp_pad(t, p, ts, 11.15f);
    }
  }
  if (n.y < -0.8f && 4.9f < p.z && p.z < 7.0f && 9.0f < p.x && p.x < 16.0f) {
    // A recess with half sizes 2.45 and 0.42, darker and duller than the frame around it.
    const float c = cover(rounded_box_distance(p.x - 12.55f, p.z - 5.95f, 2.45f, 0.42f, 0.4f), ts);
    set_colour(t, mix(colour_of(t), metal_grey(14), c));
    t.height = t.height - 0.05f * c;
    t.specular = mix(t.specular, 20, c);
  }
  // Comes last, so the marks take the tint too; 32 is the reference grey, close to the base level
  // 31.5.
  set_colour(t, tint_by_finish(finish, p, colour_of(t), 32));
}

// Kind 6: the name plate on the sides, a 4 × 1.5 rectangle with a light rim and a darker face.
void shade_plate(ShadedTexel& t, Vec3 p, Vec3 n, float ts) {
  if (!(std::fabs(n.y) > 0.8f)) return;
  // Distance to a rectangle with corner radius 0.25, negative inside, the opposite sign to
  // rounded_box_distance. At the plate's centre ax = −1.75 and az = −0.5, so d = −0.5 − 0.25 =
  // −0.75.
  const float ax = std::fabs(p.x + 13.0f) - 2.0f + 0.25f;
  const float az = std::fabs(p.z - 9.2f) - 0.75f + 0.25f;
  const float d = std::hypot(std::max(ax, 0.0f), std::max(az, 0.0f)) + std::min(std::max(ax, az), 0.0f) - 0.25f;
  // The face begins 0.07 inside the outline; what `coverage` has beyond it becomes the light rim.
  const float e = saturate((-0.07f - d) / ts + 0.5f);
  const float coverage = saturate(0.5f - d / ts);
  set_colour(t, mix(colour_of(t), metal_grey(96), 0.8f * (1.0f - e) * coverage));
  set_colour(t, mix(colour_of(t), metal_grey(38), 0.75f * e));
}

// Kind 7: round surfaces about the barrel axis; 36 vent holes outside r = 1.9, the bore inside it
// at the muzzle.
void shade_barrel(ShadedTexel& t, Vec3 p, float g) {
  const float theta = std::atan2(p.z - kBarrelAxisZ, p.y);
  const float r = std::hypot(p.y, p.z - kBarrelAxisZ);
  // Slow along x and quick around the axis, so the grain forms streaks along the barrel.
  const float k = noise_at(0.3f * p.x, 7.0f * theta, 0);
  float v = 0.9f * k + 1.3f * g + 36.0f;
  t.specular = 8.0f * k + 84.0f;
  if (r > 1.9f) {
    float h = 0;
    for (int i = 0; i < 6; ++i)
      for (const float angle : kVentAngles) {
        // Distance from a vent's centre in radii of 0.36, with 1.92 turning the angle into a
        // length around the barrel. The rows run from x = 24.1 to 33.7. A point 0.18 beside a
        // centre has q = 0.5 and h = 0.75, which sinks it by 0.06.
        const float q = std::hypot(p.x - (24.1f + 1.92f * static_cast<float>(i)), 1.92f * wrap_angle(theta - angle)) / 0.36f;
        if (q < 1) h = std::max(h, 1.0f - q * q);
      }
    v = v - 14.0f * std::pow(h, 0.7f);
    t.height = -0.08f * h;
  } else if (p.x > 32.5f) {
    // Towards the axis the bore darkens to exactly 22 at r = 0.7 and below; from 1.2 outwards it
    // keeps its level.
    v = (v - 22.0f) * smoothstep(0.7f, 1.2f, r) + 22.0f;
  }
  set_grey(t, v);
}

// Kind 10: the lamp, a dull red housing with a glowing point.
void shade_lamp(ShadedTexel& t, Vec3 p) {
  const float r = std::hypot(p.y, p.z - 3.5f);
  // o is held between 0 and 0.7, so the housing runs from (34, 10, 8) to about (77, 21, 14). The
  // noise depends on y − z alone and gives diagonal bands.
  const float o = 0.7f * smooth01(saturate(2.0f * (0.5f * noise_at(0.5f * p.y - 0.5f * p.z, 0, 0) + 0.5f - 0.3f)));
  const Colour base{62 * o + 34, 16 * o + 10, 8 * o + 8};
  // The point is full within 0.05 of its centre and gone at 0.13.
  const float glow = 1.0f - smooth01(saturate((r - 0.05f) / 0.08f));
  set_colour(t, mix(base, Colour{235, 60, 30}, glow));
}

// Kind 14: three ribs on the sides that follow a curve over z.
void shade_ribs(ShadedTexel& t, Vec3 p, Vec3 n) {
  if (!(std::fabs(n.y) > 0.6f)) return;
  const float curve = eval_hermite_curve(kRibCurve, p.z);
  // Full from z = −15.6 to −1.6 and zero beyond −16.4 and −0.8, so the ribs taper off instead of
  // ending abruptly.
  const float fade = smoothstep(-16.4f, -15.6f, p.z) * (1.0f - smoothstep(-1.6f, -0.8f, p.z));
  for (const float offset : {-1.0f, 0.6f, 2.2f}) {
    // A rib is full within 0.06 of its curve and gone at 0.16. The curves are 1.6 apart, so ribs
    // do not overlap.
    const float rib = fade * smooth01(saturate((0.16f - std::fabs(p.x - (curve + offset))) / 0.1f));
    set_colour(t, mix(colour_of(t), metal_grey(39), 0.6f * rib));
    t.height = t.height + 0.03f * rib;
  }
}

// Kind 20: ridged rings about an axis picked by the face and the part.
void shade_rings(ShadedTexel& t, std::string_view slot_name, Vec3 p, Vec3 n) {
  // Set ahead of the early return below, so faces without rings get 118 as well.
  t.specular = 118;
  const bool scope = slot_name.find("Scope") != std::string_view::npos;
  float theta = 0;
  float count = 0;
  if (scope && std::fabs(n.z) < 0.5f && std::fabs(n.y) < 0.6f && p.z > 4.6f) {
    // The scope's two special faces are tested before the general case, since their normals could
    // satisfy that one too.
    theta = std::atan2(p.y, p.x + 1.2f), count = 14;
  } else if (scope && std::fabs(n.y) < 0.5f && std::fabs(p.y) > 2.7f) {
    theta = std::atan2(p.z - 1.92f, p.x + 1.2f), count = 12;
  } else if (std::fabs(n.x) < 0.5f) {
    // The ring's axis height differs per part: 3.13 on a scope, 2.84 where the slot name ends in
    // "FCS", 5.28 otherwise.
    const float zc = scope ? 3.13f : (slot_name.ends_with("FCS") ? 2.84f : 5.28f);
    theta = std::atan2(p.y, p.z - zc), count = 24;
  } else {
    return;
  }
  // Dividing by π instead of 2π gives twice `count` ridges in a full turn: 24 makes 48 ridges of
  // 7.5°.
  const float f = positive_fraction(count * theta / kPi);
  const float r = smoothstep(0.15f, 0.35f, f) * (1.0f - smoothstep(0.65f, 0.85f, f));
  // Scales the colour that is already there, down to 82 % in the valleys, while the height swings
  // by 0.015 to either side.
  set_colour(t, scaled(colour_of(t), 0.82f + 0.18f * r));
  t.height = t.height + 0.03f * (r - 0.5f);
}

// Kind 17 on a scope: desaturated, with a seam, two knobs and the "4X24" marking on the sides, a
// seam on top and a button.
void shade_scope_body(ShadedTexel& t, Vec3 p, Vec3 n, float ts) {
  // Keeps a quarter of each channel's distance from the mean. The finish tint is already in the
  // colour, so it is muted along with the rest.
  const float m = (t.r + t.g + t.b) / 3.0f;
  set_colour(t, {m + 0.25f * (t.r - m), m + 0.25f * (t.g - m), m + 0.25f * (t.b - m)});
  if (std::fabs(n.y) > 0.8f && std::fabs(p.y) > 2.6f && 1.2f < p.z && p.z < 2.7f) {
    // The seam is full from x = −7.3 to 10.2 and fades out over 0.4 at both ends.
    const float seam =
        soft_line(0.03f, std::fabs(p.z - 1.56f), ts) * smoothstep(-7.7f, -7.3f, p.x) * (1.0f - smoothstep(10.2f, 10.6f, p.x));
    set_colour(t, scaled(colour_of(t), 1.0f - 0.55f * seam));
    t.height = t.height - 0.03f * seam;
    constexpr ScrewShape kKnob{0.17f, 0.23f, 0.03f, 0.7f, 0.7f};
    // Limited to 0.36 around each knob, whose ring ends at 0.23 + ts.
    for (const float cx : {-7.0f, 5.6f})
      if (std::hypot(p.x - cx, p.z - 2.08f) < 0.36f) stamp_screw(t, p, ts, cx, 2.08f, kKnob, 50, kSlotBlack);
    // As on the frame, the direction flips with the side. The text is 1.488 long and runs from 1.2
    // to 2.688 on +y, and from 3.2 down to 1.712 on the other side.
    const float along = n.y > 0 ? p.x - 1.2f : 3.2f - p.x;
    const float ink = stamp_text_coverage(U"4X24", along, p.z - 1.82f, 0.062f, ts);
    set_colour(t, mix(colour_of(t), metal_grey(118), 0.8f * ink));
    t.height = t.height - 0.012f * ink;
  }
  if (n.z > 0.8f && p.z > 4.7f && -7.9f < p.x && p.x < 6.2f) {
    const float a = std::fabs(p.x + 1.2f);
    // The seam runs along y = 0 and weakens in a short band where x is 0.5 to 0.7 away from −1.2.
    const float seam = std::max(smoothstep(0.62f, 0.7f, a), 1.0f - smooth01(saturate(4.0f * (a - 0.5f)))) *
                       soft_line(0.025f, std::fabs(p.y), ts);
    set_colour(t, scaled(colour_of(t), 1.0f - 0.55f * seam));
    t.height = t.height - 0.03f * seam;
  }
  if (std::fabs(n.y) > 0.5f && 6.5f < p.x && p.x < 9.0f && p.z > 3.4f) {
    const float s = std::hypot(p.x - 7.25f, p.z - 4.35f);
    if (s < 0.3f) {
      // Same build as stamp_screw but without a slot: a disc of radius 0.14 raised by 0.012 in a
      // ring 0.03 deep.
      const float inner = smoothstep(0.14f, 0.14f + ts, s);
      const float outer = smoothstep(0.2f, 0.2f + ts, s);
      const float disc = 1.0f - inner;
      const float ring = inner * (1.0f - outer);
      set_colour(t, mix(colour_of(t), metal_grey(48), 0.9f * disc));
      set_colour(t, mix(colour_of(t), kSlotBlack, ring));
      t.height = t.height + (0.012f * disc - 0.03f * ring);
      t.specular = mix(t.specular, 170, disc);
    }
  }
}

// Guards the lookups in the picture path, where the set number indexes both the pictures and the
// medians. An image set outside the range means no pictures, and kinds 8 and 18 use their
// procedural rules in any case.
bool uses_pictures(std::uint8_t image_set, PartKind kind) {
  return image_set < kRifleImageSetCount && kind != 8 && kind != 18;
}

float max_abs(Colour c) { return std::max({std::fabs(c.r), std::fabs(c.g), std::fabs(c.b)}); }

// The nine-tap blur of the colour picture that sets 3 and 4 take: the point, its four diagonal
// neighbours and four neighbours 1.4 steps away along the axes.
Colour blurred_colour(const RgbImage& picture, float u, float v) {
  // Steps are in pixels: the diagonal taps lie 1.3 · √2 ≈ 1.84 away and the axis taps 1.4 · 1.3 =
  // 1.82, so the eight neighbours form nearly a circle.
  const float du = 1.3f / static_cast<float>(picture.width);
  const float dv = 1.3f / static_cast<float>(picture.height);
  const std::array<std::array<float, 2>, 9> taps = {{{u, v},
                                                     {u - du, v - dv},
                                                     {u + du, v - dv},
                                                     {u - du, v + dv},
                                                     {u + du, v + dv},
                                                     {u, v - 1.4f * dv},
                                                     {u, v + 1.4f * dv},
                                                     {u - 1.4f * du, v},
                                                     {u + 1.4f * du, v}}};
  Colour sum;
  for (const auto& [tu, tv] : taps) {
    const Colour c = sample_bicubic_rgb(picture, tu, tv);
    sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
  }
  return scaled(sum, 1.0f / 9.0f);
}

// Bundles the records of one triangle by reference. It owns nothing and must not outlive the call
// that built it.
struct TriangleView {
  const RifleTriangleDetail& detail;
  bool sliver;
  const EdgeRecord& edges;
  const DetailFrame& frame;
};

// Turns the colour picture into a brightness relative to its set's median and into a separate
// colour deviation, and applies both to the kind's basic level. Thus differently exposed pictures
// land on the same metal grey. Normal and specular pictures act at the end.
ShadedTexel shade_from_pictures(RifleShadeContext& context, const TriangleView& triangle, std::array<float, 3> b,
                                std::uint64_t texel_index, PartKind kind, Vec3 p, Vec3 n) {
  const std::uint8_t set = triangle.detail.image_set;
  const RifleImageSet& pictures = context.rifle->image_sets[set];
  const bool coarse = set >= 3;  // sets 3 and 4 are softer pictures and count for less
  const auto& d = triangle.detail.detail_uv;
  // The three corners' picture coordinates, weighted by the barycentric position.
  const float u = b[0] * d[0].u + b[1] * d[1].u + b[2] * d[2].u;
  const float v = b[0] * d[0].v + b[1] * d[1].v + b[2] * d[2].v;
  const Colour c = coarse ? blurred_colour(pictures.colour, u, v) : sample_bicubic_rgb(pictures.colour, u, v);
  const Colour nm = sample_bicubic_rgb(pictures.normal, u, v);
  const Colour sp = sample_bicubic_rgb(pictures.specular, u, v);
  const BasicTexel basic = shade_rifle_texel_basic(kind, p);

  const float z = (c.r + c.g + c.b) / 3.0f;
  // A pixel as bright as the median gives 1. With a median of 60, a mean of 28 gives (32 /
  // 64)^0.85 ≈ 0.55. The 4 on both sides keeps very dark pictures from blowing up the ratio.
  float brightness = clamp_f(std::pow((z + 4.0f) / (4.0f + context.medians[set]), coarse ? 0.65f : 0.85f), 0.3f, 1.9f);
  if (coarse) {
    // For the soft sets a deviation below 0.07 counts as noise and is dropped; from 0.2 on it
    // passes in full.
    const float q = saturate((std::fabs(brightness - 1.0f) - 0.07f) / 0.13f);
    brightness = 1.0f + smooth01(q) * (brightness - 1.0f);
  }
  // x is how much darker than the median the pixel is, negative for a brighter one.
  const float x = 1.0f - brightness;
  const float f1 = smooth01(saturate((x - 0.18f) / 0.12f));
  const float f2 = smoothstep(0.3f, 0.4f, x);
  // Reshapes the darkness: up to 0.18 it passes unchanged, at 0.3 it has been faded to 0, and from
  // 0.4 on it is a flat 0.7. Moderate shadows in the picture vanish, while deep ones become real
  // recesses, 0.05 lower through f2. A brightness of 0.55 thus leaves 30 % of the level.
  const float a = x + (0.7f * f2 - x) * f1;
  // Colour follows the same reshaping as darkness. Near or below x = 0 the quotient would be
  // unstable, so the gain is simply 1 there.
  const float gain = x > 0.05f ? clamp_f(a / x, 0.0f, 1.6f) : 1.0f;

  float level = basic.level * (1.0f - a);
  float h = basic.height - 0.05f * f2;
  float w = basic.specular;
  // Same relief and specular as in shade_frame, but the grooves darken by up to 20 % of the level,
  // so the picture's shading stays visible.
  if (kind == 0 && in_checkered_grip(p, n)) {
    const Checkering ch = checkering_at(p);
    level = level * (1.0f - 0.2f * ch.fade * (1.0f - ch.diamonds));
    h = h + 0.045f * ch.fade * (ch.diamonds - 0.6f);
    w = w + (40.0f - w) * ch.fade;
  }
  const float spread = std::max({std::fabs(c.r - z), std::fabs(c.g - z), std::fabs(c.b - z)});
  // Small deviations from grey are suppressed: colour starts at a spread of 3 and is full at 7,
  // for the soft sets at 8 and 16.
  const float q = coarse ? saturate((spread - 8.0f) * 0.125f) : saturate((spread - 3.0f) * 0.25f);
  const float k = smooth01(q) * gain;
  const Colour detail{k * (c.r - z), k * (c.g - z), k * (c.b - z)};
  Colour colour{std::max(level + 0.9f * detail.r, 0.0f), std::max(level + 0.9f * detail.g, 0.0f),
                std::max(level + 0.9f * detail.b, 0.0f)};
  // Texels with a distinct colour of their own keep it; the finish tints just the nearly grey
  // ones.
  if ((kind == 0 || kind == 17) && max_abs(detail) < 6.0f)
    colour = tint_by_finish(context.finish, p, colour, kind == 0 ? 32.0f : 34.5f);
  if (kind == 0 && set == 0 && std::fabs(n.y) > 0.7f && 5.1f < p.z && p.z < 6.3f && -0.5f < p.x && p.x < 15.0f) {
    const float t = smooth01(saturate((p.z - 5.72f) / 0.23f));
    // A strip along the frame whose target colour brightens from z = 5.72 upwards. It is mixed in
    // by f1, so it shows where the picture is clearly darker than its median.
    const float band = t * (0.6f + 0.4f * noise_at(0.8f * p.x, 0, 0));
    const Colour target = context.finish == 0 ? Colour{5 * band + 4, 19 * band + 19, 9 * band + 8}
                                              : Colour{13 * band + 9, 17 * band + 13, 14 * band + 10};
    colour = mix(colour, target, f1);
    w = w + (210.0f - w) * f1;
  }

  // Wear needs the bevel's proximity, and it has to be applied before the specular picture below,
  // which scales the worn value read back into w.
  const BevelProbe bevel = edge_bevel(triangle.edges, context.bevel_width, b);
  ShadedTexel out{colour.r, colour.g, colour.b, h, w};
  apply_edge_wear(out, triangle.sliver ? 1.0f : bevel.proximity, p);
  w = out.specular;

  // Maps bytes to −1 to 1 and divides by z to get slopes. The floor of 0.25 keeps a normal lying
  // nearly flat from giving huge ones. Red 191.25 with blue 255 gives a slope of 0.5.
  const float zn = std::max(nm.b / 127.5f - 1.0f, 0.25f);
  const float sx = (nm.r / 127.5f - 1.0f) / zn;
  const float sy = (nm.g / 127.5f - 1.0f) / zn;
  const float f = coarse ? 0.5f : 1.0f;
  const DetailFrame& frame = triangle.frame;
  // The triangle's 2 × 2 frame converts the slopes from the picture's axes. The write goes to this
  // texel's own entry, so texel_index must lie within `slopes`.
  context.slopes[texel_index] = {f * (frame.k00 * sx + frame.k10 * sy), f * (frame.k01 * sx + frame.k11 * sy)};

  const float m = (sp.r + sp.g + sp.b) / 3.0f / 255.0f;
  const float weight = coarse ? 0.35f : 1.0f;
  // Moves specular between 80 % and 125 % of its value by the picture, with the upper end capped
  // at 235. For w = 100 a black pixel gives 80 and a white one 125; the soft sets go 35 % of the
  // way, to 93 and 108.75.
  out.specular = w + weight * (0.8f * w + m * (std::min(1.25f * w, 235.0f) - 0.8f * w) - w);
  out.height = h - bevel.depth;
  return out;
}

// The Keys cubic with a = −0.5 (Catmull-Rom) at distance x from a sample.
float catmull_rom(float x) {
  constexpr float a = -0.5f;
  x = std::fabs(x);
  // Weight 1 at the sample and 0 at the other whole distances. Halfway between two samples the
  // four weights are −0.0625, 0.5625, 0.5625 and −0.0625, which sum to 1; the negative ones let
  // results overshoot the pixel range.
  if (x <= 1.0f) return ((a + 2.0f) * x - (a + 3.0f)) * x * x + 1.0f;
  if (x < 2.0f) return ((a * x - 5.0f * a) * x + 8.0f * a) * x - 4.0f * a;
  return 0.0f;
}

// The sample position along one side of `extent` pixels, held within one pixel beyond the edges
// before it becomes an index: every tap of a position further out reads the edge pixel anyway,
// and a NaN or huge coordinate could not be converted.
float clamped_position(float coordinate, std::uint32_t extent) {
  // Pixel centres lie at half steps: coordinate 0.5 over 4 pixels gives position 1.5, midway
  // between pixels 1 and 2.
  const float position = static_cast<float>(extent) * coordinate - 0.5f;
  if (!(position >= -1.0f)) return -1.0f;
  return std::min(position, static_cast<float>(extent));
}

}  // namespace

// Both paths ask this before calling checkering_at, which does not look at the normal itself. The
// four limits recur there and have to stay equal, or the pattern would be cut off before it has
// faded.
bool in_checkered_grip(Vec3 p, Vec3 n) {
  return -7.0f < p.z && p.z < -3.35f && -10.4f < p.x && p.x < -3.6f && std::fabs(n.y) > 0.45f;
}

Checkering checkering_at(Vec3 p) {
  // 0 within 0.12 of a cell's edge and 1 from 0.3 inwards, with f as the position in the cell.
  const auto square = [](float f) { return smooth01(saturate((std::min(f, 1.0f - f) - 0.12f) / 0.18f)); };
  // The cells are cut along x + z and x − z, so they stand on their points as diamonds and repeat
  // every 0.42 along either axis.
  const float fa = positive_fraction((p.z + p.x) / 0.42f);
  const float fb = positive_fraction((p.x - p.z) / 0.42f);
  const float inside = std::min({p.z + 7.0f, -3.35f - p.z, p.x + 10.4f, -3.6f - p.x});
  // The pattern reaches full strength 0.3 inside the nearest border.
  return {square(fa) * square(fb), smooth01(saturate(inside / 0.3f))};
}

// A barycentric weight is 0 on the side opposite its corner, so its product with distance(i)
// serves as the distance from that side. Within `width` of a creased side the surface drops along
// a parabola.
BevelProbe edge_bevel(const EdgeRecord& record, float width, std::array<float, 3> barycentric) {
  BevelProbe probe;
  for (std::size_t i = 0; i < 3; ++i) {
    const float crease = record.crease(i);
    // Skips sides without a positive crease; the negated test takes a NaN the same way.
    if (!(crease > 0)) continue;
    const float f = std::max(barycentric[i], 0.0f) * record.distance(i);
    if (width > f) {
      const float t = 1.0f - f / width;
      // Wear uses the nearest creased side, but depths add up, so a corner between two creases
      // lies lower. With crease 1, width 0.1 and f = 0.05, t is 0.5 and the depth 0.1 · 0.5 · 0.25
      // = 0.0125.
      probe.proximity = std::max(probe.proximity, t);
      probe.depth = probe.depth + crease * width * 0.5f * t * t;
    }
  }
  return probe;
}

void apply_edge_wear(ShadedTexel& texel, float wear, Vec3 p) {
  if (!(wear > 0)) return;
  // Two noises make the wear patchy; the lower limit of 0.15 keeps some of it wherever `wear` is
  // positive.
  const float k = clamp_f(0.6f * value_noise(p, 5) + 0.6f + 0.3f * value_noise(p, 23), 0.15f, 1.0f);
  const float lift = wear * k;
  // At full lift a channel of 30 gains 0.22 · 30 + 7 = 13.6. The constant part makes dark metal
  // gain relatively more. Height is left alone.
  texel.r = texel.r + lift * (0.22f * texel.r + 7.0f);
  texel.g = texel.g + lift * (0.22f * texel.g + 7.0f);
  texel.b = texel.b + lift * (0.22f * texel.b + 7.0f);
  // The cap holds for texels that came in above it too, such as kind 18 with 245.
  texel.specular = std::min(texel.specular + 50.0f * lift, 235.0f);
}

Colour sample_bicubic_rgb(const RgbImage& picture, float u, float v) {
  // An empty picture or a pixel buffer too short for its stated size yields the default colour
  // instead of a read past the end.
  if (picture.width == 0 || picture.height == 0 ||
      picture.pixels.size() < std::size_t{3} * picture.width * picture.height)
    return {};
  const float x = clamped_position(u, picture.width);
  const float y = clamped_position(v, picture.height);
  const float fx = std::floor(x);
  const float fy = std::floor(y);
  const float tx = x - fx;
  const float ty = y - fy;
  // Taps beyond the border repeat the edge pixel, so coordinates do not wrap round. The wider
  // integer type keeps the offset sum and the lower bound signed.
  const auto column = [&](int offset) {
    return static_cast<std::uint32_t>(std::clamp(static_cast<std::int64_t>(fx) + offset, std::int64_t{0},
                                                 std::int64_t{picture.width} - 1));
  };
  const auto row = [&](int offset) {
    return static_cast<std::uint32_t>(std::clamp(static_cast<std::int64_t>(fy) + offset, std::int64_t{0},
                                                 std::int64_t{picture.height} - 1));
  };
  Colour sum;
  // Sixteen taps, from one pixel before the position to two after it on both axes. Pixels are
  // stored row by row in three bytes. The sum is not clamped, so callers can get values a little
  // outside 0 to 255.
  for (int j = -1; j <= 2; ++j) {
    const float wy = catmull_rom(static_cast<float>(j) - ty);
    const std::size_t line = std::size_t{row(j)} * picture.width;
    for (int i = -1; i <= 2; ++i) {
      const float weight = catmull_rom(static_cast<float>(i) - tx) * wy;
      const std::uint8_t* px = picture.pixels.data() + 3 * (line + column(i));
      sum = {sum.r + weight * px[0], sum.g + weight * px[1], sum.b + weight * px[2]};
    }
  }
  return sum;
}

// The plain metal that the picture path modulates: level, height and specular without marks or
// finish. Apart from kind 0 the numbers are close to those of shade_rifle_texel but not equal, for
// example 46 against 47 for kind 1.
BasicTexel shade_rifle_texel_basic(PartKind kind, Vec3 p) {
  const float g = metal_grain(p);
  switch (kind) {
    case 0:
      return {1.8f * g + 31.5f, 0.003f * value_noise(p, 44) + 0.002f * value_noise(p, 90), 8.0f * g + 58.0f};
    case 1:
      return {1.5f * g + 46.0f + 1.5f * noise_at(0.4f * p.x, 9.0f * p.y, 9.0f * p.z), 0.002f * value_noise(p, 70), 142};
    case 2:
      return {1.5f * g + 25.0f, 0.004f * value_noise(p, 30), 30};
    case 9:
      return {1.5f * g + 29.0f + 1.5f * noise_at(0.4f * p.x, 16.0f * p.y, 16.0f * p.z), 0, 132};
    case 13:
      return {1.5f * g + 27.0f, 0.002f * value_noise(p, 70), 124};
    case 14:
      return {1.5f * g + 32.0f, 0.002f * value_noise(p, 50), 118};
    case 17:
      return {2.2f * g + 34.5f, 0.006f * value_noise(p, 60) + 0.004f * value_noise(p, 131), 12.0f * g + 100.0f};
    default:
      return {1.5f * g + 36.0f, 0, 90};
  }
}

ShadedTexel shade_rifle_texel(Finish finish, PartKind kind, Vec3 p, Vec3 n, float ts) {
  ShadedTexel t{36, 35.027027f, 36, 0, 70};
  // Kinds 5 and 11 and numbers beyond the table keep the starting grey, height 0 and specular 70.
  if (kind == 5 || kind == 11 || kind >= kPartKindCount) return t;
  const float g = metal_grain(p);
  switch (kind) {
    case 0:
      shade_frame(t, p, n, ts, g, finish);
      break;
    case 1:
      set_grey(t, 1.5f * g + 47.0f + 1.5f * noise_at(0.4f * p.x, 9.0f * p.y, 9.0f * p.z));
      t.specular = 146;
      break;
    case 2: {
      // Grooves repeat every 0.5 along z and are full from 0.1 to 0.2 into the period. Through m
      // they appear just on faces that look towards −x.
      const float f = positive_fraction(2.0f * p.z);
      const float groove = smoothstep(0, 0.2f, f) * (1.0f - smoothstep(0.4f, 0.6f, f));
      const float m = n.x < -0.5f ? 1.0f : 0.0f;
      set_grey(t, 1.5f * g + 27.0f - 5.0f * groove * m);
      t.height = -0.04f * groove * m;
      t.specular = 30;
      break;
    }
    case 3:
      set_grey(t, g + 12.0f);
      t.specular = 20;
      break;
    case 4:
      set_colour(t, {8.0f * g + 150.0f, 6.0f * g + 118.0f, 58});
      t.specular = 190;
      break;
    case 6:
      set_grey(t, 2.0f * g + 60.0f);
      shade_plate(t, p, n, ts);
      t.specular = 90;
      break;
    case 7:
      shade_barrel(t, p, g);
      break;
    case 8:
      set_grey(t, 6);
      t.specular = 10;
      break;
    case 9:
      set_grey(t, 1.5f * g + 30.0f + 1.5f * noise_at(0.4f * p.x, 16.0f * p.y, 16.0f * p.z));
      t.specular = 130;
      break;
    case 10:
      shade_lamp(t, p);
      t.specular = 240;
      break;
    case 12:
      set_grey(t, 4.0f * g + 96.0f);
      t.specular = 170;
      break;
    case 13:
      set_grey(t, 1.5f * g + 28.0f);
      t.specular = 100;
      break;
    case 14:
      set_grey(t, 1.5f * g + 33.0f);
      shade_ribs(t, p, n);
      t.specular = 120;
      break;
    case 15:
      set_grey(t, 5);
      t.specular = 20;
      break;
    case 16:
      set_grey(t, 1.5f * g + 30.0f);
      t.specular = 80;
      break;
    case 17: {
      const float level = 1.6f * g + 34.5f;
      // The offsets give the grey a slight blue cast before the finish is applied against its
      // reference of 34.5.
      set_colour(t, tint_by_finish(finish, p, {level - 0.6f, level - 0.2f, level + 1.2f}, 34.5f));
      t.height = 0.005f * value_noise(p, 60);
      t.specular = 10.0f * g + 104.0f;
      break;
    }
    case 18: {
      // s stays between 0 and 0.8, so the colour runs from (10, 16, 30) to about (39, 56, 89), in
      // bands that follow y + z.
      const float s = 0.8f * smooth01(saturate((0.5f * noise_at(0.35f * p.y + 0.35f * p.z, 0, 0) + 0.5f - 0.2f) / 0.7f));
      set_colour(t, {36 * s + 10, 50 * s + 16, 74 * s + 30});
      t.specular = 245;
      break;
    }
    case 19:
      set_grey(t, 19);
      t.specular = 120;
      break;
    case 20:
      set_grey(t, 1.5f * g + 32.0f);
      // Stands only when this function is called directly; by way of shade_rifle_part_texel the
      // ring rule replaces it with 118.
      t.specular = 90;
      break;
    default:
      break;
  }
  return t;
}

// The base rule must run first, because rings and scope details scale, desaturate and offset what
// it left in t. The part is recognised by the exact spelling "Scope" anywhere in its slot name.
ShadedTexel shade_rifle_part_texel(Finish finish, std::string_view slot_name, PartKind kind, Vec3 p, Vec3 n, float ts) {
  ShadedTexel t = shade_rifle_texel(finish, kind, p, n, ts);
  if (kind == 20) shade_rings(t, slot_name, p, n);
  if (kind == 17 && slot_name.find("Scope") != std::string_view::npos) shade_scope_body(t, p, n, ts);
  return t;
}

// Entry point for one texel. The parts' details, slivers, edges and frames are parallel lists
// under the same two indices, which are used unchecked, so they must all have been filled for this
// triangle.
ShadedTexel render_finish_texel(RifleShadeContext& context, std::size_t list_index, std::size_t triangle_index,
                                std::array<float, 3> barycentric, std::uint64_t texel_index, PartKind kind, Vec3 p,
                                Vec3 n, float ts) {
  const TriangleView triangle{context.parts[list_index]->details[triangle_index],
                              context.slivers[list_index][triangle_index] != 0,
                              context.edges[list_index][triangle_index], context.frames[list_index][triangle_index]};
  if (uses_pictures(triangle.detail.image_set, kind))
    return shade_from_pictures(context, triangle, barycentric, texel_index, kind, p, n);
  // There is no normal picture on this path, so the entry is set to a flat slope and holds no
  // leftover from earlier use.
  context.slopes[texel_index] = {0, 0};
  ShadedTexel t = shade_rifle_part_texel(context.finish, context.names[list_index], kind, p, n, ts);
  const BevelProbe bevel = edge_bevel(triangle.edges, context.bevel_width, barycentric);
  // The bevel is subtracted from the finished relief, and wear follows last so that it lightens
  // painted marks along the edge too. A sliver counts as worn over its whole area.
  t.height = t.height - bevel.depth;
  apply_edge_wear(t, triangle.sliver ? 1.0f : bevel.proximity, p);
  return t;
}

}  // namespace bs
