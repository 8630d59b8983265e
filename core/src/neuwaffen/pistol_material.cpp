/*
 * Computes the colour, relief height and specular of a pistol texel from its surface kind, model
 * position, normal and texel size. A default texel and one grain value go to the rule of the kind,
 * which sets a grey level and then blends its marks over it through weights from 0 to 1, so a
 * later mark covers an earlier one. The finish tint comes last and works on the finished colour,
 * marks included. Nothing is kept between calls; the shader handed to the baker carries just the
 * finish.
 */
#include "neuwaffen/pistol_material.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace bs {

namespace {

// The value noise of the point (a·x, b·y, c·z) at frequency 1.
float noise_scaled(Vec3 p, float a, float b, float c) { return value_noise({a * p.x, b * p.y, c * p.z}, 1.0f); }

// The axis of the barrel and the other round parts (kind 7).
constexpr float kBarrelZ = 4.566f;

// The frame's grooved grip field (kind 0): its front and back edge as curves over the sheared
// height q.
constexpr std::array<CurveKey, 4> kGripFront = {{{-8.1f, -7.7f}, {-3.61f, -6.68f}, {-0.65f, -5.42f}, {1.25f, -5.3f}}};
// Both curves are keyed from q = −8.1 to 1.25, which takes in the stretch the field uses, −7.5 to
// −1.45.
constexpr std::array<CurveKey, 4> kGripBack = {{{-8.1f, -1.55f}, {-2.21f, -0.19f}, {1.12f, 0.82f}, {1.25f, 0.85f}}};

// The six angles of the dimple rows and the two markings around the barrel, 30° apart from 30°.
constexpr std::array<float, 6> kDimpleAngles = {0.5235988f, 1.5707964f, 2.6179938f,
                                                3.6651914f, 4.712389f,  5.7595863f};

constexpr std::u32string_view kCalibre = U"5.7X28";

// Kind 0: the frame, with the grooved grip field on the sides and the red dot on the left.
void shade_frame(ShadedTexel& t, Vec3 p, Vec3 n, float ts, float g) {
  // The level climbs from 33.5 at z = 0 to 37.5 at z = 1.4 and stays constant beyond both.
  const float base = 33.5f + 4.0f * smooth01(saturate(p.z / 1.4f));
  set_grey(t, 1.6f * g + base);
  t.height = 0.004f * value_noise(p, 31);
  t.specular = 6.0f * g + 90.0f;
  if (-7.8f < p.z && p.z < -0.9f && std::fabs(n.y) > 0.5f) {
    // A shear that grows below z = −6 and behind x = −1.55.
    const float q = p.z + std::min(1.0f, std::max(0.0f, (-6.0f - p.z) / 2.1f)) * std::max(0.0f, -1.55f - p.x) * 0.106f;
    // The edges are looked up at the sheared height, so the field's border bends together with its
    // grooves.
    const float c1 = eval_hermite_curve(kGripFront, q);
    const float c2 = eval_hermite_curve(kGripBack, q);
    // The smallest of four margins: front edge, back edge, bottom and top. It is positive only
    // inside all of them, and s reaches full strength 0.18 further in, which lets the grooves fade
    // out at the border.
    const float inside = std::min({p.x - c1 - 1.05f, c2 - 0.95f - p.x, q + 7.5f, -1.45f - q});
    const float s = smooth01(saturate(inside / 0.18f));
    if (s > 0) {
      // One groove per 0.34 of q: w rises over the first 16 % of the period, is full up to 34 %
      // and gone at 50 %. For q = −4 the fraction is about 0.24, so the point lies on a groove
      // floor.
      const float f = positive_fraction(q / 0.34f);
      const float w = smooth01(saturate(f / 0.16f)) * (1.0f - smooth01(saturate((f - 0.34f) / 0.16f)));
      // Ridges end up 2 above the base level and groove floors 6 below it, a step of 8 grey
      // levels.
      set_colour(t, mix(colour_of(t), metal_grey(1.6f * g + base + 2.0f * (1.0f - w) - 6.0f * w), s));
      t.height = t.height - 0.045f * w * s;
    }
  }
  if (n.y < -0.8f) {
    // rounded_box_distance is positive inside its box; the minus makes d negative inside, which is
    // the sign soft_edge and the division by −0.15 below count on.
    const float d = -rounded_box_distance(p.x - 3.77f, p.z - 2.97f, 0.27f, 0.15f, 0.07f);
    const float a = soft_line(0.06f, d, ts);
    const float b = soft_edge(d, ts);
    // The red brightens over the outer 0.15 of the mark, from (112, 6, 20) at its border to (150,
    // 14, 30) in the middle, where d = −0.15.
    const float c = smooth01(saturate(d / -0.15f));
    // The rim goes on before the red, so the red wins where both cover.
    const Colour rim = mix(colour_of(t), metal_grey(18), a);
    set_colour(t, mix(rim, Colour{112 + 38 * c, 6 + 8 * c, 20 + 10 * c}, b));
    t.height = t.height - 0.02f * a;
    t.specular = mix(t.specular, 185, b);
  }
}

// Kind 7: round surfaces about the barrel axis; the bore inside r = 1.48, outside it the two
// calibre markings and 36 dimples.
void shade_barrel(ShadedTexel& t, Vec3 p, float ts, float g) {
  // The angle runs from +y towards +z, so 90° is straight up. The noise below moves slowly along x
  // and quickly with the angle, which draws it out into streaks along the barrel.
  const float theta = std::atan2(p.z - kBarrelZ, p.y);
  const float r = std::hypot(p.y, p.z - kBarrelZ);
  const float k = value_noise({0.3f * p.x, 7.0f * theta, 0.0f}, 1.0f);
  float v = 0.9f * k + 1.3f * g + 36.0f;
  t.specular = 8.0f * k + 84.0f;
  // The bore returns early, which keeps markings, dimples and relief off it.
  if (r <= 1.48f) {
    // Past x = 20 the steel darkens towards the axis: full level at r = 1, exactly 22 from r = 0.6
    // inwards.
    if (p.x > 20) v = (v - 22.0f) * smoothstep(0.6f, 1.0f, r) + 22.0f;
    set_grey(t, v);
    return;
  }
  // Read from outside: the copy at 150° starts at x = 17.9 and runs towards smaller x, the copy
  // at 30° starts at x = 15.812 and runs towards larger x; both 7 dots high, centred on the angle.
  const float t1 = stamp_text_coverage(kCalibre, 17.9f - p.x, -1.5f * wrap_angle(theta - 2.6179938f) + 0.203f, 0.058f, ts);
  // The factor 1.5 turns an angle into a length around the barrel, and 0.203 is half of seven rows
  // of 0.058, so angle difference 0 falls on the middle row.
  const float t2 = stamp_text_coverage(kCalibre, p.x - 15.812f, 1.5f * wrap_angle(theta - 0.5235988f) + 0.203f, 0.058f, ts);
  const float marking = 0.8f * std::max(t1, t2);
  // The rows stand at x = 18.3, 20.3 and so on to 28.3. With a radius of 0.31 the first begins at
  // 17.99, just past the end of the text at 17.9. The deepest dimple wins: at half its radius m =
  // 1 − 0.25 = 0.75, which sinks the steel by 0.0525.
  float m = 0;
  for (int i = 0; i < 6; ++i)
    for (const float angle : kDimpleAngles) {
      const float e = std::hypot(p.x - (18.3f + 2.0f * static_cast<float>(i)), 1.5f * wrap_angle(theta - angle)) / 0.31f;
      if (e < 1) m = std::max(m, 1.0f - e * e);
    }
  const float dimpled = v - 14.0f * std::pow(m, 0.7f);
  set_colour(t, mix(metal_grey(dimpled), metal_grey(4.0f * k + 84.0f), marking));
  t.height = -0.07f * m - 0.012f * marking;
  t.specular = mix(t.specular, 140, marking);
}

// Kinds 10 and 11: red inset panels, dark at the rim and brighter deep inside.
void shade_panel(ShadedTexel& t, PartKind kind, Vec3 p, float ts, float g) {
  // Kind 11 lies flat in y and z; these values are replaced as a whole for kind 10.
  float a = p.y, b = p.z - 2.12f, hx = 0.52f, hy = 0.3f;
  if (kind == 10) {
    const Vec3 u = p - Vec3{9.12f, 1.38f, 2.27f};
    // Measures along a direction tilted about 8.6° in the yz plane. The next line shifts x by
    // 0.299 per unit of q, so the ends of the panel slant.
    const float q = 0.988767f * u.z - 0.14946476f * u.y;
    a = u.x - 0.29885057f * q - 1.605f;
    b = q - 0.435f;
    hx = 1.44f, hy = 0.29f;
  }
  const float d = -rounded_box_distance(a, b, hx, hy, 0.06f);
  const float paint = soft_edge(d, ts);
  // s1 grows over the first 0.22 below the rim, s0 starts at depth 0.1 and stops at 0.25. The rim
  // is (40, 5, 9); at a depth of 0.22 or more red is 40 + 72 + 112 · 0.25 = 140.
  const float s1 = smooth01(saturate(-d / 0.22f));
  const float s0 = 0.25f * smooth01(saturate((-0.1f - d) / 0.12f));
  const Colour red{40 + s1 * (72 + 112 * s0), 5 + s1 * (1 + 10 * s0), 9 + s1 * (11 + 10 * s0)};
  set_colour(t, mix(metal_grey(1.5f * g + 22.0f), red, paint));
  t.height = -0.03f * paint;
  t.specular = 105.0f * paint + 80.0f;
}

// Kind 12: the slide's bright steel; on the sides a ring above z = 0 and ridges below it.
void shade_slide_steel(ShadedTexel& t, Vec3 p, Vec3 n, float ts, float g) {
  const float k = noise_scaled(p, 12, 2, 2);
  set_grey(t, 2.0f * g + 5.0f * k + (p.z > 0 ? 122.0f : 134.0f));
  t.specular = 180;
  // The negated test also stops a NaN normal here. At z = 0 neither branch below applies, so the
  // steel there stays at level 134 with no relief.
  if (!(std::fabs(n.y) > 0.8f)) return;
  if (p.z > 0) {
    const float r = std::hypot(p.x - 5.52f, p.z - 2.71f);
    // The disc of radius 0.2 minus the disc of radius 0.13 leaves a ring that is deepest around
    // 0.165.
    const float w = soft_line(0.2f, r, ts) * (1.0f - soft_line(0.13f, r, ts));
    set_colour(t, mix(colour_of(t), metal_grey(52), w));
    t.height = -0.02f * w;
  } else if (p.z < 0) {
    // A ridge period is 0.16 along x: w is full between 30 % and 50 % and back to 0 at 80 %. At x
    // = 0.064 the fraction is 0.4 and the steel sinks by the whole 0.02.
    const float f = positive_fraction(p.x / 0.16f);
    const float w = smooth01(saturate(f / 0.3f)) * (1.0f - smooth01(saturate((f - 0.5f) / 0.3f)));
    t.height = -0.02f * w;
    set_colour(t, mix(colour_of(t), metal_grey(96), 0.8f * w));
  }
}

// Kind 14: the grip's stippling, with two dark lines on the sides.
void shade_stippling(ShadedTexel& t, Vec3 p, Vec3 n, float g) {
  // Shifts x with the height, so the pattern leans with z. The two noises vary slowly along z and
  // quickly across it, giving long fibres, one coarse and one fine.
  const float x = p.x + 0.29f * p.z;
  const float k6 = value_noise({6.0f * x, 6.0f * p.y, 0.22f * p.z}, 1.0f);
  const float k17 = value_noise({17.0f * x, 17.0f * p.y, 0.5f * p.z}, 1.0f);
  // The two layers add up to 23 grey levels at most, and specular rises by twice that amount.
  const float e = 14.0f * smooth01(saturate((k6 - 0.45f) / 0.35f)) + 9.0f * smooth01(saturate((k17 - 0.55f) / 0.35f));
  set_grey(t, 1.5f * g + 38.0f + e);
  t.specular = 2.0f * e + 140.0f;
  if (!(std::fabs(n.y) > 0.6f)) return;
  // The lines lean a little more than the fibres: the one at w = 0.65 passes x = 1.45 at z = −5.
  // Both are full between z = −8 and −0.9 and gone beyond −8.4 and −0.5.
  const float w = x + 0.07f * p.z + 1.0f;
  const float top = 1.0f - smoothstep(-0.9f, -0.5f, p.z);
  const float bottom = smoothstep(-8.4f, -8.0f, p.z);
  const float q1 = top * bottom * smooth01(saturate((0.11f - std::fabs(w - 0.65f)) / 0.07f));
  const float q2 = top * bottom * smooth01(saturate((0.11f - std::fabs(w + 0.85f)) / 0.07f));
  set_colour(t, mix(mix(colour_of(t), metal_grey(30), 0.7f * q1), metal_grey(30), 0.7f * q2));
  t.height = -0.03f * q1 - 0.03f * q2;
}

// Kind 18: the glowing sight inserts around two centres on the z axis.
void shade_sight_insert(ShadedTexel& t, Vec3 p, float ts) {
  // Takes the nearer centre; at the midpoint z = −0.38 the two tie and −1.08 is used.
  const float c = std::fabs(p.z + 1.08f) > std::fabs(p.z - 0.32f) ? 0.32f : -1.08f;
  const float r = std::hypot(p.y, p.z - c) / 0.38f;
  // The darkening stops at r = 1 with (30, 37, 48), while the height further down goes on sinking
  // with r².
  const float e = smooth01(saturate((r - 0.25f) / 0.75f));
  const Colour base{84 - 54 * e, 98 - 61 * e, 116 - 68 * e};
  const float a = soft_line(0.085f, std::hypot(p.y + 0.11f, p.z - c - 0.12f), ts);
  set_colour(t, mix(base, Colour{190, 205, 222}, 0.85f * a));
  t.height = -0.02f * (r * r);
  t.specular = 230;
}

}  // namespace

ShadedTexel shade_pistol_texel(PartKind kind, Vec3 p, Vec3 n, float ts) {
  const float g = metal_grain(p);
  // Green is 36/37 of the level, the same share that set_grey gives, so a kind without a rule has
  // the same hue as the greys.
  ShadedTexel t{36, 35.027027f, 36, 0, 90};
  switch (kind) {
    case 0:
      shade_frame(t, p, n, ts, g);
      break;
    case 1: {
      const float k = noise_scaled(p, 0.35f, 9, 9);
      set_grey(t, 0.9f * k + 1.2f * g + 38.5f);
      t.specular = 8.0f * k + 95.0f;
      // On the face that looks along +x, a dark, dull disc of radius 0.8 about the barrel axis.
      if (n.x > 0.7f) {
        const float a = soft_line(0.8f, std::hypot(p.y, p.z - kBarrelZ), ts);
        set_colour(t, mix(colour_of(t), metal_grey(13), a));
        t.specular = mix(t.specular, 30, a);
      }
      break;
    }
    case 2:
      set_grey(t, 1.2f * g + 27.0f);
      t.specular = 60;
      break;
    case 3:
      set_grey(t, g + 13.0f);
      t.specular = 30;
      break;
    case 4: {
      const float k = noise_scaled(p, 0.5f, 14, 14);
      // Adds up to 52 levels in a window from x = 2.63 to 6.53 at z above 3.5. The minimum picks
      // the nearer end, so both ends fade alike.
      const float lit = 52.0f * smoothstep(3.5f, 4.3f, p.z) * smoothstep(-0.05f, 0.25f, std::min(p.x - 2.63f, 6.53f - p.x));
      set_grey(t, 5.0f * k + 58.0f + lit);
      t.specular = 200;
      break;
    }
    case 5:
      set_grey(t, 20);
      t.specular = 50;
      break;
    case 6: {
      const float v = 1.2f * g + 31.0f;
      set_grey(t, v);
      t.specular = 80;
      if (n.x < -0.8f && p.x < 0) {
        // Two dots at y = ±0.315.
        const float a = soft_line(0.085f, std::hypot(std::fabs(p.y) - 0.315f, p.z - 5.93f), ts);
        set_colour(t, mix(colour_of(t), metal_grey(178), a));
        t.specular = mix(t.specular, 150, a);
      } else if (n.x < -0.2f && p.x > 12 && n.z > 0.3f) {
        // A light line along y = 0 that begins at x = 13.25 and is full from 13.45.
        const float w = smoothstep(13.25f, 13.45f, p.x) * soft_line(0.05f, std::fabs(p.y), ts);
        set_colour(t, {mix(v, 150, w), mix(kMetalGreen * v, 145.94595f, w), mix(v, 150, w)});
        t.specular = 70.0f * w + 80.0f;
      }
      break;
    }
    case 7:
      shade_barrel(t, p, ts, g);
      break;
    case 8:
      set_grey(t, 3.0f + 12.0f * smoothstep(27.9f, 28.8f, p.x));
      t.specular = 10;
      break;
    case 9: {
      const float k = noise_scaled(p, 0.4f, 16, 16);
      // h is 1 up to x = 14.55 and 0 from 14.8, which takes the level from 66 down to 29 and
      // specular from 170 to 120, before grain and noise.
      const float h = 1.0f - smooth01(saturate(4.0f * (p.x - 14.55f)));
      set_grey(t, 4.0f * k * h + 1.5f * g + 37.0f * h + 29.0f);
      t.specular = 50.0f * h + 120.0f;
      break;
    }
    case 10:
    case 11:
      shade_panel(t, kind, p, ts, g);
      break;
    case 12:
      shade_slide_steel(t, p, n, ts, g);
      break;
    case 13:
      set_grey(t, 1.5f * g + 30.0f);
      t.specular = 110;
      break;
    case 14:
      shade_stippling(t, p, n, g);
      break;
    case 15:
      set_grey(t, 5);
      t.specular = 20;
      break;
    case 16:
      set_grey(t, 2.0f * g + 37.0f);
      t.specular = 96;
      break;
    case 17:
      set_grey(t, 1.5f * g + 33.5f);
      t.height = 0.003f * value_noise(p, 31);
      t.specular = 82;
      break;
    case 18:
      shade_sight_insert(t, p, ts);
      break;
    case 19:
      set_grey(t, 19);
      t.specular = 120;
      break;
    case 20: {
      const float v = 1.5f * g + 35.0f;
      set_grey(t, v);
      t.specular = 85;
      if (std::fabs(n.z) < 0.5f) {
        // 36 radial grooves about the line x = 9.15, y = 0.
        const float f = positive_fraction(std::atan2(p.y, p.x - 9.15f) / kTwoPi * 36.0f);
        const float w = smooth01(saturate(4.0f * f)) * (1.0f - smooth01(saturate(4.0f * (f - 0.5f))));
        t.height = -0.03f * w;
        set_colour(t, mix(metal_grey(v), metal_grey(26), 0.8f * w));
      }
      break;
    }
    default:
      break;
  }
  return t;
}

ShadedTexel pistol_shade_texel(Finish finish, PartKind kind, Vec3 p, Vec3 n, float ts) {
  ShadedTexel t = shade_pistol_texel(kind, p, n, ts);
  const bool camouflage = finish == 3 || finish == 4;
  // The last argument is the grey the tint is measured against and sits near the base level of
  // each kind. Finish 0 and values above 4 leave the colour as it is.
  if (finish >= 1 && finish <= 4 && (kind == 0 || (kind == 1 && camouflage)))
    set_colour(t, tint_by_finish(finish, p, colour_of(t), kind == 0 ? 30.0f : 38.0f));
  return t;
}

// The finish is captured by value, so the shader stays valid after this call returns. The baker's
// four leading arguments have no use here.
TexelShader pistol_texel_shader(Finish finish) {
  return [finish](std::size_t, std::size_t, std::array<float, 3>, std::uint64_t, PartKind kind, Vec3 p, Vec3 n,
                  float ts) { return pistol_shade_texel(finish, kind, p, n, ts); };
}

}  // namespace bs
