#include "neuwaffen/mesh_sheet_baker.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "vektor/round_half_away.h"

namespace bs {
namespace {

// Everything a bake knows about one texel until the pictures are written.
struct WorkTexel {
  ShadedTexel shaded;              // as the shader left it, or grown from the neighbours
  std::uint32_t owner = kNoGroup;  // group word of the triangle that shaded it last
  Vec3 normal{0, 0, 1};
};

// The working record, the two covered-flag arrays and the three pictures are what the memory
// estimate counts.
static_assert(sizeof(WorkTexel) + 2 + 12 == kBakerBytesPerTexel);

struct Grid {
  std::uint32_t size;
  std::vector<WorkTexel> texels;  // row by row, row 0 at the top

  std::size_t at(std::uint32_t x, std::uint32_t y) const { return std::size_t{y} * size + x; }
};

struct TexelSpan {
  std::uint32_t first;
  std::uint32_t last;
};

// The texels from floor(least), raised to 0, to ceil(greatest), lowered to size − 1, clamped
// while still floating point so that no coordinate can overflow the conversion; nothing when
// the span misses the sheet.
std::optional<TexelSpan> texel_span(float least, float greatest, std::uint32_t size) {
  const double first = std::max(std::floor(static_cast<double>(least)), 0.0);
  const double last = std::min(std::ceil(static_cast<double>(greatest)), static_cast<double>(size) - 1.0);
  if (!(first <= last)) return std::nullopt;
  return TexelSpan{static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last)};
}

Vec3 unit_or_up(Vec3 v) {
  const float len = length(v);
  if (!(len > 1e-12f)) return {0, 0, 1};
  return v / len;
}

template <typename Corner>
Vec3 interpolate(const std::array<Corner, 3>& corners, float b0, float b1, float b2) {
  return corners[0] * b0 + corners[1] * b1 + corners[2] * b2;
}

struct TriangleRef {
  const PartTriangle& triangle;
  std::size_t list_index;
  std::size_t triangle_index;
};

struct TexturePoint {
  float u;
  float v;
};

// Shades the texels whose centres the triangle covers, and those in the tolerance band along its
// edges that no triangle has shaded yet.
void rasterise(const TriangleRef& ref, float scale, const TexelShader& shader, Grid& grid) {
  const PartTriangle& t = ref.triangle;
  const float side = static_cast<float>(grid.size);
  std::array<TexturePoint, 3> p;
  for (std::size_t k = 0; k < 3; ++k) {
    p[k] = {t.uv[k].u * side, t.uv[k].v * side};
    if (!std::isfinite(p[k].u) || !std::isfinite(p[k].v)) return;
  }
  const auto& [a, b, c] = p;
  const float det = (a.v - c.v) * (c.u - b.u) + (a.u - c.u) * (b.v - c.v);
  if (!std::isfinite(det) || static_cast<double>(std::abs(det)) < 1e-9) return;
  const auto columns = texel_span(std::min({a.u, b.u, c.u}), std::max({a.u, b.u, c.u}), grid.size);
  const auto rows = texel_span(std::min({a.v, b.v, c.v}), std::max({a.v, b.v, c.v}), grid.size);
  if (!columns || !rows) return;
  const float eps = -0.6f / std::max(std::sqrt(std::abs(det)), 1.0f);
  const float texel_size = 1.0f / scale;
  for (std::uint32_t y = rows->first; y <= rows->last; ++y) {
    const float py = static_cast<float>(y) + 0.5f;
    for (std::uint32_t x = columns->first; x <= columns->last; ++x) {
      const float px = static_cast<float>(x) + 0.5f;
      const float b0 = ((b.v - c.v) * (px - c.u) + (c.u - b.u) * (py - c.v)) / det;
      const float b1 = ((c.v - a.v) * (px - c.u) + (a.u - c.u) * (py - c.v)) / det;
      const float b2 = 1.0f - b0 - b1;
      // Written so that a weight that is not a number leaves the texel alone.
      if (!(b0 >= eps && b1 >= eps && b2 >= eps)) continue;
      WorkTexel& texel = grid.texels[grid.at(x, y)];
      const bool inside = b0 >= 0 && b1 >= 0 && b2 >= 0;
      if (!inside && texel.owner != kNoGroup) continue;
      const Vec3 position = interpolate(t.position, b0, b1, b2);
      const Vec3 normal = unit_or_up(interpolate(t.normal, b0, b1, b2));
      const std::uint64_t texel_index = std::uint64_t{y} * grid.size + x;
      const ShadedTexel shaded = shader(ref.list_index, ref.triangle_index, {b0, b1, b2}, texel_index, t.kind,
                                        position, normal, texel_size);
      texel.shaded = shaded;
      texel.owner = t.group;
    }
  }
}

// Normals from the height slopes between texels of the same owner; a texel's own height stands
// in for a neighbour that is off the sheet or belongs to another group.
void derive_normals(float scale, Grid& grid) {
  const std::uint32_t size = grid.size;
  auto& texels = grid.texels;
  for (std::uint32_t y = 0; y < size; ++y)
    for (std::uint32_t x = 0; x < size; ++x) {
      const std::size_t i = grid.at(x, y);
      WorkTexel& texel = texels[i];
      if (texel.owner == kNoGroup) continue;
      const auto height_at = [&](bool on_sheet, std::size_t j) {
        return on_sheet && texels[j].owner == texel.owner ? texels[j].shaded.height : texel.shaded.height;
      };
      const float right = height_at(x + 1 < size, i + 1);
      const float left = height_at(x > 0, i - 1);
      const float down = height_at(y + 1 < size, i + size);
      const float up = height_at(y > 0, i - size);
      const float dx = -scale * (right - left) / 2.0f;
      const float dy = -scale * (down - up) / 2.0f;
      const float len = std::sqrt(dx * dx + dy * dy + 1.0f);
      texel.normal = {dx / len, dy / len, 1.0f / len};
    }
}

constexpr int kGrowPasses = 10;
constexpr std::array<std::array<int, 2>, 8> kNeighbours = {
    {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, 1}, {-1, 1}, {1, -1}}};

// Grows every island by one ring of texels per pass: an uncovered texel takes the mean colour
// and specular and the mean direction of its covered neighbours. Each pass tests neighbours
// against the flags as they were before it. Heights are not grown.
std::vector<std::uint8_t> grow_islands(Grid& grid) {
  const std::uint32_t size = grid.size;
  std::vector<std::uint8_t> covered(grid.texels.size());
  for (std::size_t i = 0; i < covered.size(); ++i) covered[i] = grid.texels[i].owner != kNoGroup;
  std::vector<std::uint8_t> before;
  for (int pass = 0; pass < kGrowPasses; ++pass) {
    before = covered;
    for (std::uint32_t y = 0; y < size; ++y)
      for (std::uint32_t x = 0; x < size; ++x) {
        const std::size_t i = grid.at(x, y);
        if (before[i]) continue;
        float r = 0, g = 0, b = 0, specular = 0;
        Vec3 normal{0, 0, 0};
        int count = 0;
        for (const auto& [dx, dy] : kNeighbours) {
          const std::int64_t nx = std::int64_t{x} + dx, ny = std::int64_t{y} + dy;
          if (nx < 0 || ny < 0 || nx >= size || ny >= size) continue;
          const std::size_t j = grid.at(static_cast<std::uint32_t>(nx), static_cast<std::uint32_t>(ny));
          if (!before[j]) continue;
          const WorkTexel& source = grid.texels[j];
          r += source.shaded.r;
          g += source.shaded.g;
          b += source.shaded.b;
          specular += source.shaded.specular;
          normal = normal + source.normal;
          ++count;
        }
        if (count == 0) continue;
        const float n = static_cast<float>(count);
        WorkTexel& texel = grid.texels[i];
        texel.shaded.r = r / n;
        texel.shaded.g = g / n;
        texel.shaded.b = b / n;
        texel.shaded.specular = specular / n;
        texel.normal = unit_or_up(normal);
        covered[i] = 1;
      }
  }
  return covered;
}

// Rounded half away from zero and clamped; a value that is not a number is written as 0.
std::uint8_t channel_byte(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 255.0f) return 255;
  return static_cast<std::uint8_t>(round_half_away(value));
}

std::uint8_t normal_byte(float component) { return channel_byte(127.5f * component + 127.5f); }

RgbaImage blank_sheet(std::uint32_t size) {
  const std::uint64_t texels = std::uint64_t{size} * size;
  return {std::vector<std::uint8_t>(static_cast<std::size_t>(texels) * 4), size, size};
}

void put(RgbaImage& image, std::size_t texel, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::uint8_t* out = image.pixels.data() + texel * 4;
  out[0] = r;
  out[1] = g;
  out[2] = b;
  out[3] = 255;
}

BakedSheets write_sheets(const Grid& grid, const std::vector<std::uint8_t>& covered) {
  BakedSheets sheets{blank_sheet(grid.size), blank_sheet(grid.size), blank_sheet(grid.size), 0};
  for (std::size_t i = 0; i < grid.texels.size(); ++i) {
    const WorkTexel& texel = grid.texels[i];
    if (!covered[i]) {
      put(sheets.D, i, 36, 35, 36);
      put(sheets.N, i, 128, 128, 255);
      put(sheets.S, i, 90, 90, 90);
      continue;
    }
    put(sheets.D, i, channel_byte(texel.shaded.r), channel_byte(texel.shaded.g), channel_byte(texel.shaded.b));
    put(sheets.N, i, normal_byte(texel.normal.x), normal_byte(texel.normal.y), normal_byte(texel.normal.z));
    const std::uint8_t specular = channel_byte(texel.shaded.specular);
    put(sheets.S, i, specular, specular, specular);
  }
  return sheets;
}

}  // namespace

BakedSheets bake_mesh_sheets(std::span<const std::span<const PartTriangle>> lists, std::uint32_t size, float scale,
                             const TexelShader& shader) {
  if (size == 0) return {};
  Grid grid{size, std::vector<WorkTexel>(static_cast<std::size_t>(std::uint64_t{size} * size))};
  for (std::size_t l = 0; l < lists.size(); ++l)
    for (std::size_t t = 0; t < lists[l].size(); ++t) rasterise({lists[l][t], l, t}, scale, shader, grid);

  std::uint64_t covered_count = 0;
  for (const WorkTexel& texel : grid.texels) covered_count += texel.owner != kNoGroup;
  derive_normals(scale, grid);
  const std::vector<std::uint8_t> covered = grow_islands(grid);
  BakedSheets sheets = write_sheets(grid, covered);
  sheets.covered = covered_count;
  return sheets;
}

}  // namespace bs
