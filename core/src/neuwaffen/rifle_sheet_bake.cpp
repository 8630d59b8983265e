/*
 * Prepares per-triangle data for the parts on one rifle sheet, bakes the sheet with a shader that
 * reads this data, and then folds the slopes the shader left into the normal sheet. The context's
 * lists of parts, names, slivers, edges and frames share one order, and the baker gets its
 * triangle lists in that order too, so a list number means the same part on both sides. Creases
 * come from a chain: corners are welded, welded edges are mapped to their triangles, and
 * neighbouring faces are compared. The reflex sight goes round the baker and recolours a stored
 * picture.
 */
#include "neuwaffen/rifle_sheet_bake.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <unordered_map>

#include "vektor/round_half_away.h"
#include "vektor/round_i64.h"

namespace bs {

namespace {

constexpr std::size_t kReflexSlot = 11;
constexpr std::size_t kReflexSheet = 5;

// Corners within 1/2000 of a model unit of each other weld to one vertex.
constexpr double kWeldSteps = 2000.0;

struct WeldKey {
  std::int64_t x, y, z;
  friend bool operator==(const WeldKey&, const WeldKey&) = default;
};

struct WeldKeyHash {
  std::size_t operator()(const WeldKey& k) const noexcept {
    // The casts to unsigned let the products wrap; as signed numbers they could overflow, which is
    // undefined.
    std::uint64_t h = static_cast<std::uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(k.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
    h ^= static_cast<std::uint64_t>(k.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
    // Folds high bits into the low ones, since a hash table may pick its bucket from the low bits
    // alone.
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

WeldKey weld_key(Vec3 p) {
  // Multiplied as double because a float holds whole numbers exactly only up to 2^24: at 9000
  // units the product is already 18 million and the step would be blurred.
  return {round_to_i64(static_cast<double>(p.x) * kWeldSteps), round_to_i64(static_cast<double>(p.y) * kWeldSteps),
          round_to_i64(static_cast<double>(p.z) * kWeldSteps)};
}

// One use of an edge: triangle t with the corner opposite the edge.
struct EdgeUse {
  std::uint32_t triangle = 0;
  std::uint8_t corner = 0;
};

// The first two uses of an edge and how many there are; only edges with exactly two matter.
struct EdgeUses {
  // Counts on past two although no further use is stored, so that an edge of three triangles is
  // not mistaken for a shared pair.
  std::uint32_t count = 0;
  std::array<EdgeUse, 2> first;
};

using EdgeMap = std::unordered_map<std::uint64_t, EdgeUses>;

std::uint64_t edge_key(std::uint32_t a, std::uint32_t b) {
  // The smaller number goes into the high half, so neighbours that run the edge in opposite
  // directions find one entry: 7 to 3 and 3 to 7 both give 3 · 2^32 + 7.
  return (std::uint64_t{std::min(a, b)} << 32) | std::max(a, b);
}

EdgeMap build_edge_map(std::span<const WeldedTriangle> welded) {
  EdgeMap map;
  map.reserve(welded.size() * 2);
  for (std::size_t t = 0; t < welded.size(); ++t)
    for (std::uint8_t k = 0; k < 3; ++k) {
      // Corner k stands for the edge between the other two corners; k = 1 gives corners 2 and 0.
      const std::uint32_t a = welded[t][(k + 1) % 3], b = welded[t][(k + 2) % 3];
      // Two corners welded together leave an edge without length, which has no neighbour to
      // compare with.
      if (a == b) continue;
      EdgeUses& uses = map[edge_key(a, b)];
      if (uses.count < 2) uses.first[uses.count] = {static_cast<std::uint32_t>(t), k};
      ++uses.count;
    }
  return map;
}

bool creasable_kind(PartKind kind) { return kind == 0 || kind == 2 || kind == 13 || kind == 14 || kind == 17; }

// The corner of `triangle` welded to vertex `vertex`; 0 when none is.
std::size_t corner_of_vertex(const WeldedTriangle& triangle, std::uint32_t vertex) {
  for (std::size_t j = 0; j < 3; ++j)
    if (triangle[j] == vertex) return j;
  // Not reached from crease_amount: the neighbour was found through the edge's two vertices, so it
  // has both.
  return 0;
}

// Borrowed views that share one triangle numbering; the vectors and the map behind them must
// outlive it.
struct PartGeometry {
  std::span<const PartTriangle> triangles;
  std::span<const WeldedTriangle> welded;
  std::span<const Vec3> faces;
  const EdgeMap& edges;
};

// The crease of the edge of triangle t opposite corner a: the half angle's tangent between the
// two faces where the edge is convex, bends between about 28° and 130° and carries split normals.
float crease_amount(const PartGeometry& part, std::size_t t, std::size_t a) {
  const std::size_t g = (a + 1) % 3, d = (a + 2) % 3;
  const WeldedTriangle& wt = part.welded[t];
  if (wt[g] == wt[d]) return 0;
  const auto found = part.edges.find(edge_key(wt[g], wt[d]));
  // An open edge has one use and a branching one three or more; neither has a single neighbour to
  // bend against.
  if (found == part.edges.end() || found->second.count != 2) return 0;
  const PartTriangle& tri = part.triangles[t];
  // Asks this triangle's kind and not the neighbour's, so an edge between two kinds may be creased
  // on one side and flat on the other.
  if (!creasable_kind(tri.kind)) return 0;
  const auto& uses = found->second.first;
  // The corner is compared too, because a triangle with two corners welded together enters its two
  // remaining edges under one key and is then both uses itself.
  const bool first_is_self = uses[0].triangle == t && uses[0].corner == a;
  const EdgeUse other = first_is_self ? uses[1] : uses[0];
  const PartTriangle& neighbour = part.triangles[other.triangle];
  const Vec3 nt = part.faces[t];
  const float x = clamp_f(dot(nt, part.faces[other.triangle]), -1.0f, 1.0f);
  if (!(-0.643f < x && x < 0.883f)) return 0;
  // The neighbour's far corner must lie below this triangle's plane, which makes the edge convex;
  // a far corner 1 unit under the plane gives −1 and passes.
  if (!(dot(nt, neighbour.position[other.corner] - tri.position[g]) < -0.001f)) return 0;
  const WeldedTriangle& wu = part.welded[other.triangle];
  // The neighbour has its own corner order, so its normal is looked up by welded vertex. A dot
  // product under 0.94 means unit normals about 20° apart, and one split end is enough.
  const bool split_at_g = dot(tri.normal[g], neighbour.normal[corner_of_vertex(wu, wt[g])]) < 0.94f;
  const bool split_at_d = dot(tri.normal[d], neighbour.normal[corner_of_vertex(wu, wt[d])]) < 0.94f;
  if (!split_at_g && !split_at_d) return 0;
  // A right angle gives tan 45° = 1; the cap of 1.2 takes over from a bend of about 100°.
  return std::min(std::tan(std::acos(x) * 0.5f), 1.2f);
}

float distance_from_edge(const PartTriangle& tri, std::size_t a) {
  const std::size_t g = (a + 1) % 3, d = (a + 2) % 3;
  const Vec3 along = tri.position[d] - tri.position[g];
  // Twice the area divided by the base is the height. The floor on the base turns an edge without
  // length into a distance of 0 instead of 0 / 0.
  return length(cross(tri.position[a] - tri.position[g], along)) / std::max(length(along), 1e-9f);
}

Vec3 face_normal(const PartTriangle& tri) {
  const Vec3 c = cross(tri.position[1] - tri.position[0], tri.position[2] - tri.position[0]);
  const float len = length(c);
  return len <= 1e-12f ? Vec3{0, 0, 1} : c / len;
}

std::uint8_t normal_channel(float component) {
  // Maps −1..1 to 0..255. A component of 0 becomes 127.5 and rounds up to 128, the value of a flat
  // normal.
  return static_cast<std::uint8_t>(clamp_f(round_half_away(component * 127.5f + 127.5f), 0.0f, 255.0f));
}

// The reflex sight's dot is bright red where red stands 80 above the mean of green and blue.
void paint_reflex_colour(RgbaImage& image) {
  for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    std::uint8_t* px = image.pixels.data() + i;
    // Signed, as the lead may be negative: (200, 100, 60) leads by 120 and counts as dot, (10,
    // 120, 100) gives −100.
    const int red_lead = int{px[0]} - (int{px[1]} + int{px[2]}) / 2;
    if (red_lead >= 80) {
      px[0] = 255, px[1] = 48, px[2] = 28, px[3] = 255;
    } else {
      px[0] = 86, px[1] = 26, px[2] = 20, px[3] = std::max<std::uint8_t>(px[3], 150);
    }
  }
}

}  // namespace

std::vector<std::size_t> rifle_parts_on_sheet(const RifleData& rifle, std::size_t sheet) {
  std::vector<std::size_t> slots;
  for (std::size_t i = 0; i < kRifleSlotCount; ++i)
    if (rifle.parts[i].sheet == sheet && !rifle.parts[i].skip_bake) slots.push_back(i);
  return slots;
}

std::vector<std::uint8_t> rifle_sliver_flags(std::span<const PartTriangle> triangles) {
  std::vector<std::uint8_t> flags(triangles.size(), 0);
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    const PartTriangle& tri = triangles[t];
    if (tri.kind != 0 && tri.kind != 1 && tri.kind != 14 && tri.kind != 17) continue;
    const auto& [a, b, c] = tri.position;
    const Vec3 area = cross(b - a, c - a);
    const float twice_area = length(area);
    const Vec3 n = twice_area <= 1e-12f ? Vec3{0, 0, 1} : area / twice_area;
    // The floor keeps the division below defined when all three corners coincide.
    const float longest = std::max({length(b - a), length(c - b), length(a - c), 1e-9f});
    const bool bent = std::ranges::any_of(tri.normal, [&](Vec3 corner) { return dot(corner, n) < 0.9903f; });
    // The quotient is the height over the longest edge in model units, not a proportion: 0.1 over
    // a base of 1 passes, 0.2 over a base of 2 does not.
    flags[t] = twice_area / longest < 0.11f && bent;
  }
  return flags;
}

std::vector<WeldedTriangle> weld_part_vertices(std::span<const PartTriangle> triangles) {
  std::unordered_map<WeldKey, std::uint32_t, WeldKeyHash> numbers;
  numbers.reserve(triangles.size() * 2);
  std::vector<WeldedTriangle> welded(triangles.size());
  for (std::size_t t = 0; t < triangles.size(); ++t)
    for (std::size_t k = 0; k < 3; ++k) {
      const auto [it, added] =
          numbers.try_emplace(weld_key(triangles[t].position[k]), static_cast<std::uint32_t>(numbers.size()));
      welded[t][k] = it->second;
    }
  return welded;
}

std::vector<Vec3> triangle_face_normals(std::span<const PartTriangle> triangles) {
  std::vector<Vec3> normals;
  normals.reserve(triangles.size());
  for (const PartTriangle& tri : triangles) normals.push_back(face_normal(tri));
  return normals;
}

std::vector<EdgeRecord> rifle_edge_records(std::span<const PartTriangle> triangles) {
  const std::vector<WeldedTriangle> welded = weld_part_vertices(triangles);
  const EdgeMap edges = build_edge_map(welded);
  const std::vector<Vec3> faces = triangle_face_normals(triangles);
  const PartGeometry part{triangles, welded, faces, edges};
  std::vector<EdgeRecord> records(triangles.size());
  for (std::size_t t = 0; t < triangles.size(); ++t)
    for (std::size_t a = 0; a < 3; ++a) {
      // Crease and distance alternate: corner a owns values 2a and 2a + 1, and its crease belongs
      // to the edge opposite it.
      records[t].values[2 * a] = crease_amount(part, t, a);
      records[t].values[2 * a + 1] = distance_from_edge(triangles[t], a);
    }
  return records;
}

// The floor takes over above about 37 texels per unit: 10 gives 0.26, 100 would give 0.026 and
// gets 0.07.
float rifle_bevel_width(float scale) { return std::max(2.6f / scale, 0.07f); }

float image_set_median(const RgbImage& colour) {
  std::array<std::uint64_t, 256> histogram{};
  const std::size_t count = colour.pixels.size() / 3;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* px = colour.pixels.data() + 3 * i;
    ++histogram[(unsigned{px[0]} + px[1] + px[2]) / 3];
  }
  // Must come before the search, which would find no level in an empty histogram and end at 255.
  if (count == 0) return 0;
  // The element at index count / 2 of the sorted levels.
  std::uint64_t seen = 0;
  for (std::size_t level = 0; level < histogram.size(); ++level) {
    seen += histogram[level];
    // For levels 10, 20, 30 and 40 the running count first exceeds 2 at 30, the upper middle.
    if (seen > count / 2) return static_cast<float>(level);
  }
  return 255;
}

DetailFrame rifle_detail_frame(const RifleTriangleDetail& detail, const PartTriangle& triangle) {
  const auto& d = detail.detail_uv;
  const auto& t = triangle.uv;
  // Columns: D = [d1 − d0, d2 − d0], T = [t1 − t0, t2 − t0].
  const float d00 = d[1].u - d[0].u, d10 = d[1].v - d[0].v, d01 = d[2].u - d[0].u, d11 = d[2].v - d[0].v;
  const float t00 = t[1].u - t[0].u, t10 = t[1].v - t[0].v, t01 = t[2].u - t[0].u, t11 = t[2].v - t[0].v;
  const float det_d = d00 * d11 - d01 * d10;
  // Detail coordinates on one line cannot be inverted. The negated comparison turns away a NaN as
  // well, and the default frame is returned.
  if (!(std::fabs(det_d) >= 1e-12f)) return {};
  // J = T·D⁻¹ with D⁻¹ = [[d11, −d01], [−d10, d00]] / det D.
  const float j00 = (t00 * d11 - t01 * d10) / det_d;
  const float j01 = (t01 * d00 - t00 * d01) / det_d;
  const float j10 = (t10 * d11 - t11 * d10) / det_d;
  const float j11 = (t11 * d00 - t10 * d01) / det_d;
  const float det_j = j00 * j11 - j01 * j10;
  if (!(std::fabs(det_j) >= 1e-12f)) return {};
  // K = J⁻¹ / √|det J⁻¹|, with det J⁻¹ = 1 / det J.
  const float i00 = j11 / det_j, i01 = -j01 / det_j, i10 = -j10 / det_j, i11 = j00 / det_j;
  const float norm = std::sqrt(std::fabs(i00 * i11 - i01 * i10));
  if (!(norm > 0) || !std::isfinite(norm)) return {};
  // Handed over column by column, so i10 comes before i01. Dividing by the root leaves a
  // determinant of 1 or −1: stretches of 4 and 1 become 2 and 0.5.
  return {i00 / norm, i10 / norm, i01 / norm, i11 / norm};
}

void merge_slopes(RgbaImage& normal_sheet, std::span<const TexelSlope> slopes) {
  const std::size_t texels = std::min(slopes.size(), normal_sheet.pixels.size() / 4);
  for (std::size_t i = 0; i < texels; ++i) {
    const auto [mx, my] = slopes[i];
    if (mx == 0.0f && my == 0.0f) continue;  // a negative zero counts as zero too
    std::uint8_t* px = normal_sheet.pixels.data() + 4 * i;
    // Dividing x and y by z turns the stored normal into slopes, which can be added. The floor of
    // 0.2 keeps a normal lying nearly flat from giving a huge slope.
    const float z = std::max(px[2] / 127.5f - 1.0f, 0.2f);
    const float sx = mx + (px[0] / 127.5f - 1.0f) / z;
    const float sy = my + (px[1] / 127.5f - 1.0f) / z;
    const float l = std::sqrt(sx * sx + sy * sy + 1.0f);
    // The root is at least 1 for any number, so only a NaN slope ends here and gets the flat
    // normal.
    if (!(l > 1e-12f)) {
      px[0] = 128, px[1] = 128, px[2] = 255;
      continue;
    }
    px[0] = normal_channel(sx / l);
    px[1] = normal_channel(sy / l);
    px[2] = normal_channel(1.0f / l);
  }
}

RifleShadeContext make_rifle_shade_context(const RifleData& rifle, std::size_t sheet) {
  const RifleSheetEntry& entry = rifle.sheets[sheet];
  RifleShadeContext context;
  // Multiplied in 64 bits so the texel count cannot wrap. The sheet number is not checked here;
  // callers must keep it below kRifleSheetCount.
  context.slopes.assign(static_cast<std::size_t>(std::uint64_t{entry.size} * entry.size), TexelSlope{0, 0});
  context.finish = rifle.finish;
  context.bevel_width = rifle_bevel_width(entry.scale);
  // The context points into the rifle data, here and in its parts, so the data must outlive it.
  context.rifle = &rifle;
  for (const std::size_t slot : rifle_parts_on_sheet(rifle, sheet)) {
    const RiflePart& part = rifle.parts[slot];
    context.parts.push_back(&part);
    context.names.push_back(kRifleSlots[slot]);
    context.slivers.push_back(rifle_sliver_flags(part.triangles));
    context.edges.push_back(rifle_edge_records(part.triangles));
    std::vector<DetailFrame> frames;
    frames.reserve(part.triangles.size());
    for (std::size_t t = 0; t < part.triangles.size(); ++t)
      frames.push_back(rifle_detail_frame(part.details[t], part.triangles[t]));
    context.frames.push_back(std::move(frames));
  }
  for (std::size_t s = 0; s < kRifleImageSetCount; ++s) context.medians[s] = image_set_median(rifle.image_sets[s].colour);
  return context;
}

std::expected<BakedSheets, std::string> build_rifle_sheet(const RifleData& rifle, std::size_t sheet) {
  // Checked first, because the number indexes rifle.sheets from here on.
  if (sheet >= kRifleSheetCount) return std::unexpected(fmt::format("rifle: there is no sheet number {}", sheet));
  RifleShadeContext context = make_rifle_shade_context(rifle, sheet);
  std::vector<std::span<const PartTriangle>> lists;
  for (const RiflePart* part : context.parts) lists.emplace_back(part->triangles);
  const RifleSheetEntry& entry = rifle.sheets[sheet];
  // Holds the context by reference, since shading fills context.slopes while the baker runs.
  const TexelShader shader = [&context](std::size_t list, std::size_t triangle, std::array<float, 3> b,
                                        std::uint64_t texel, PartKind kind, Vec3 p, Vec3 n, float ts) {
    return render_finish_texel(context, list, triangle, b, texel, kind, p, n, ts);
  };
  BakedSheets sheets = bake_mesh_sheets(lists, entry.size, entry.scale, shader);
  // Has to follow the bake, when both the normals and the slopes are complete.
  merge_slopes(sheets.N, context.slopes);
  return sheets;
}

std::vector<Sheet> build_reflex_sight_sheets(const RifleData& rifle) {
  const RiflePart& sight = rifle.parts[kReflexSlot];
  if (sight.skip_bake || sight.sheet != kReflexSheet || rifle.glass.empty()) return {};
  // A copy is painted, so the shared rifle data stays unchanged for other threads.
  RgbaImage colour = rifle.reflex_colour;
  paint_reflex_colour(colour);
  std::vector<Sheet> sheets;
  sheets.push_back({"FN2000_SAM_Reflex_D", std::move(colour)});
  sheets.push_back({"FN2000_SAM_Reflex_N", rifle.reflex_normal});
  return sheets;
}

}  // namespace bs
