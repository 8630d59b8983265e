#include "neuwaffen/knife_material.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace bs {

namespace {

// The blade's outline above its centre line, over x.
constexpr std::array<CurveKey, 8> kBladeOutline = {{{8.8f, 1.898f},
                                                    {10.404f, 1.898f},
                                                    {12.6f, 1.866f},
                                                    {14.83f, 1.818f},
                                                    {17.5f, 1.6f},
                                                    {20.091f, 1.315f},
                                                    {22.3f, 0.62f},
                                                    {23.883f, 0.0f}}};

// The guard's line, where the unsharpened zone meets the flat.
constexpr std::array<CurveKey, 7> kGuardLine = {
    {{9.4f, 1.9f}, {9.6f, 1.62f}, {10.0f, 1.22f}, {10.4f, 0.8f}, {10.8f, 0.48f}, {11.2f, 0.27f}, {11.9f, 0.0f}}};

// The grip's half width over x.
constexpr std::array<CurveKey, 8> kGripWidth = {{{-0.6f, 1.5f},
                                                 {-0.219f, 1.39f},
                                                 {0.9f, 1.28f},
                                                 {2.473f, 1.7f},
                                                 {4.258f, 2.01f},
                                                 {5.8f, 1.84f},
                                                 {7.195f, 1.625f},
                                                 {8.207f, 1.74f}}};

constexpr std::array<float, 10> kRibCentres = {0.8f, 1.42f, 2.04f, 2.66f, 3.28f, 3.9f, 4.52f, 5.14f, 5.76f, 6.38f};

// Where the unsharpened zone ends and the profile line reaches 0.
constexpr float kProfileEnd = 11.9f;

using Stations = std::array<float, 50>;

// The x of the profile stations: dense where the guard line bends, the two even runs stepped in
// f32 as they always were, so the stations are the same values on every build.
constexpr Stations profile_stations() {
  Stations s{};
  std::size_t n = 0;
  s[n++] = 8.8f;
  s[n++] = 9.09f;
  for (float x = 9.25f; x < 11.83f; x += 0.15f) s[n++] = x;
  for (const float x : {11.9f, 12.0f, 12.6f}) s[n++] = x;
  for (float x = 13.1f; x < 20.05f; x += 0.5f) s[n++] = x;
  for (const float x : {20.5f, 20.95f, 21.4f, 21.8f, 22.2f, 22.5f, 22.8f, 23.08f, 23.32f, 23.52f, 23.68f, 23.8f, 23.883f})
    s[n++] = x;
  return s;
}

constexpr Stations kProfileStations = profile_stations();
static_assert(kProfileStations.back() == 23.883f, "the runs of the profile stations hold 18 and 14 values");

// The colour (v, 1.03·v, 0.9·v) of the grip's olive polymer.
Colour olive(float v) { return {v, 1.03f * v, 0.9f * v}; }

// The width of the polished bevel along the outline e at x: 0.09 at the guard, growing towards
// 0.26 of the outline (at most 0.9) along the blade.
float edge_bevel(float x, float e) {
  const float q = std::min(e / 0.9f, 1.0f);
  return 0.09f + smoothstep(9.7f, 10.5f, x) * (0.26f * q - 0.09f);
}

float blade_outline(float x) { return std::max(0.0f, eval_hermite_curve(kBladeOutline, x)); }

float profile_value(float s) {
  if (s >= kProfileEnd) return 0.0f;
  const float e = blade_outline(s);
  return std::min(std::max(0.0f, eval_hermite_curve(kGuardLine, s)), e - edge_bevel(s, e) - 0.05f);
}

ProfilePoint superellipse_point(float a, float b, float e, std::size_t half, std::size_t j) {
  const float phi = (static_cast<float>(j) + 0.5f) / (static_cast<float>(half) + 0.5f) * kPi / 2.0f;
  const float s = std::pow(std::sin(phi), 2.0f / e);
  const float c = std::pow(std::cos(phi), 2.0f / e);
  return {b * c, a * s};
}

ShadedTexel with_colour(Colour c, float height, float specular) { return {c.r, c.g, c.b, height, specular}; }

// Kind 0: the grip, with ribs across its sides and a groove line along them.
ShadedTexel shade_grip(Vec3 p, float ay, float g) {
  const float w = eval_hermite_curve(kGripWidth, p.x);
  const auto [e1, e2] = knife_superellipse_extent();
  const float lo = e1 * w;
  const float span = (e2 - e1) * w;
  const float s = smooth01(saturate((ay - lo) / span));
  const float r = knife_ridge_weight(p.x) * s;
  const float k = value_noise(p, 44);
  const float line = (1.0f - smooth01(std::min(1.0f, std::fabs(ay - 0.92f * lo) / 0.04f))) *
                     (1.0f - smoothstep(6.6f, 6.9f, p.x)) * smooth01(saturate((p.x - 0.2f) / 0.3f));
  const float v = 1.6f * g + 30.0f - 2.0f * s + k * s;
  const float specular = mix(196.0f - 46.0f * s + 14.0f * g, 55.0f, r);
  const Colour colour = mix(mix(olive(v), olive(15), 0.85f * r), olive(17), 0.6f * line);
  return with_colour(colour, 0.0035f * s * k - 0.012f * line, specular);
}

// The steel of one finish before the blade's zones are laid over it.
struct BladeSteel {
  float v = 0;         // grey level
  float specular = 0;
  float height = 0;
  float centre = 0;    // grey of the centre line and the guard's shadow
  float polished = 0;  // grey of the polished edge
  float unsharp_specular = 0;
  float unsharp = 0;   // grey of the unsharpened zone
};

BladeSteel blade_steel(std::uint8_t finish, Vec3 p, float y, float g, float rb) {
  if (finish == 0) {
    const float r3 = value_noise(p, 1.1f);
    return {5.0f * rb + 3.0f * r3 + 124.0f, 28.0f * rb + 205.0f, 0.0016f * rb, 163, 188, 118, 50};
  }
  if (finish == 1) {
    const float m2 = value_noise(p, 13);
    const float mm = 0.6f * value_noise(p, 4.5f) + 0.4f * m2;
    const float cloud = smoothstep(0.62f, 0.9f, value_noise({9.0f * y + 3.0f * p.x, 2.0f * y - 7.0f * p.x, 5.0f}, 1.0f));
    return {2.0f * rb + 14.0f * cloud + 9.0f * mm + 150.0f,
            22.0f * mm + 170.0f,
            0.0008f * rb + 0.0022f * m2,
            176,
            206,
            150,
            138};
  }
  return {0.8f * rb + 1.6f * g + 27.0f, 8.0f * rb + 96.0f, 0.0012f * value_noise(p, 37), 38, 172, 84, 24};
}

// Kind 12: the blade. y is the height above the blade's centre line, ay its size.
ShadedTexel shade_blade(std::uint8_t finish, Vec3 p, Vec3 n, float ts, float y, float ay, float g) {
  const float x = p.x;
  const float e = blade_outline(x);
  const float bevel = edge_bevel(x, e);
  const float edge = saturate((ay + bevel - e) / ts + 0.5f);  // 1 in the bevel along the outline
  const float along = smoothstep(9.85f, 10.45f, x);
  const float r1 = value_noise({30.0f * x, 0.9f * y, 3.0f}, 1.0f);
  const float r2 = value_noise({71.0f * x, 2.0f * y, 11.0f}, 1.0f);
  const float rb = 0.6f * r1 + 0.4f * r2;
  const float profile = knife_blade_profile_at(x);

  // The side faces near the guard are unsharpened; the flat is at least half so, fully below the
  // profile line.
  const bool side = std::fabs(n.z) <= 0.996f || x >= 11.95f;
  const float below = x < kProfileEnd ? saturate((profile - ay) / (1.5f * ts) + 0.5f) : 0.0f;
  const float unsharp = side ? std::max(1.0f - smoothstep(9.55f, 9.95f, x), std::min(below, 0.5f))
                             : std::max(below, 0.5f);

  BladeSteel steel = blade_steel(finish, p, y, g, rb);
  float v = steel.v, specular = steel.specular, h = steel.height;
  if (x > 11.7f) {
    const float w = saturate((0.028f - ay) / ts + 0.5f) * smooth01(saturate(2.0f * (x - 11.7f)));
    v = mix(v, steel.centre, w);
    specular = mix(specular, 240, 0.8f * w);
  }
  if (9.9f < x && x < 12.0f && side)
    v = v + 0.8f * (steel.centre - v) * (1.0f - edge) * (1.0f - smooth01(saturate((ay - profile) / 0.075f))) *
                smoothstep(9.9f, 10.2f, x);
  if (unsharp > 0) {
    const float o1 = value_noise(p, 5);
    const float o2 = value_noise(p, 17);
    const float o3 = value_noise(p, 43);
    const float o4 = value_noise(p, 34);
    v = mix(v, steel.unsharp + 3.0f * o1 + 2.5f * o2 + 1.5f * o3, unsharp);
    specular = mix(specular, steel.unsharp_specular + 8.0f * o1, unsharp);
    h = mix(h, 0.0028f * o4, unsharp);
  }
  if (edge > 0) {
    const float k46 = value_noise({1.6f * x, 46.0f * y, 2.0f}, 1.0f);
    const float tip = smooth01(saturate((ay + 0.05f - e) / 0.05f));
    const float t = along * edge;
    v = mix(v, steel.polished + 22.0f * tip + 5.0f * k46, t);
    specular = mix(specular, 250, t);
    h = mix(h, 0.0005f * k46, t);
  }
  return with_colour(metal_grey(v), h, specular);
}

}  // namespace

ShadedTexel shade_knife_texel(std::uint8_t finish, PartKind kind, Vec3 p, Vec3 n, float ts) {
  const float g = metal_grain(p);
  const float y = p.y - 0.081f;  // the blade's and grip's centre line
  const float ay = std::fabs(y);
  switch (kind) {
    case 0:
      return shade_grip(p, ay, g);
    case 12:
      return shade_blade(finish, p, n, ts, y, ay, g);
    case 17:
      return with_colour(metal_grey(1.5f * g + 13.0f), 0.0008f * value_noise(p, 41), 10.0f * g + 205.0f);
    case 19: {
      const float v = 1.5f * g + 15.5f;
      const float a = 1.0f - smooth01(std::min(1.0f, std::fabs(p.x - 7.52f) / 0.045f));
      const float b = 1.0f - smooth01(std::min(1.0f, std::fabs(p.x - 7.94f) / 0.045f));
      const Colour colour = mix(mix(metal_grey(v), metal_grey(6), 0.85f * a), metal_grey(6), 0.85f * b);
      return with_colour(colour, -0.012f * a - 0.012f * b, mix(178.0f - 133.0f * a, 45.0f, b));
    }
    default: {
      const float v = 1.6f * g + 30.5f;
      const float groove = 1.0f - smooth01(std::min(1.0f, std::fabs(p.x + 0.34f) / 0.05f));
      const Colour colour = mix(olive(v), olive(14), 0.8f * groove);
      return with_colour(colour, 0.0012f * value_noise(p, 44) - 0.015f * groove, 12.0f * g + 205.0f);
    }
  }
}

std::vector<ProfilePoint> superellipse_profile(float a, float b, float e, std::size_t count) {
  std::vector<ProfilePoint> points(count, ProfilePoint{0, a});
  const std::size_t half = count / 2;
  for (std::size_t j = 0; j < half; ++j) {
    const ProfilePoint q = superellipse_point(a, b, e, half, j);
    points[j] = {-q.x, q.y};
    points[count - 1 - j] = q;
  }
  return points;
}

std::pair<float, float> knife_superellipse_extent() {
  // The first two points of superellipse_profile(1, 1, 2.6, 11), without building the list.
  return {superellipse_point(1, 1, 2.6f, 5, 0).y, superellipse_point(1, 1, 2.6f, 5, 1).y};
}

float knife_ridge_weight(float x) {
  float weight = 0;
  for (const float c : kRibCentres)
    weight = std::max(weight, std::max(0.0f, 1.0f - saturate((std::fabs(x - c) - 0.055f) / 0.055f)));
  return weight;
}

float knife_blade_profile_at(float x) {
  const auto stations_up_to_x = std::upper_bound(kProfileStations.begin(), kProfileStations.end(), x);
  const auto k = std::clamp<std::ptrdiff_t>(stations_up_to_x - kProfileStations.begin(), 1, 49);
  const float xa = kProfileStations[static_cast<std::size_t>(k - 1)];
  const float xb = kProfileStations[static_cast<std::size_t>(k)];
  return mix(profile_value(xa), profile_value(xb), saturate((x - xa) / (xb - xa)));
}

TexelShader knife_texel_shader(std::uint8_t finish) {
  return [finish](std::size_t, std::size_t, std::array<float, 3>, std::uint64_t, PartKind kind, Vec3 p, Vec3 n,
                  float ts) { return shade_knife_texel(finish, kind, p, n, ts); };
}

}  // namespace bs
