/*
 * Builds one weapon's game mesh from four OBJ models: it reads them through a file source,
 * reshapes their triangles in model units, turns them into game coordinates and collects them by
 * part together with a text report. The first model is split into groups of edge-connected
 * triangles, and each group's bounding box decides between magazine, slide and frame; the other
 * three models each go whole to one part. The suppressor is measured before any triangle is
 * emitted, because each emit call takes its parameters. The laser fit comes after the laser's
 * triangles are emitted, since it works in game units.
 */
#include "neuwaffen/fiveseven_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>

#include "vektor/round_i64.h"

namespace bs {
namespace {

using Error = std::unexpected<std::string>;

// Model units to game units; the model's z runs backwards along the game's X.
constexpr float kScale = 13.4874f;
// The suppressor's front end is moved to this model z, game X 32.
constexpr float kSuppressorFront = -1.7482984f;
constexpr int kSuppressorFrontX = 32;
// The slide's home position lies this far forward of where the model draws it.
constexpr float kSlideForward = 0.3353f;
// The report prints this copy while kSlideForward moves the vertices, so change both together.
constexpr double kSlideForwardText = 0.3353;
// The magazine is cut off at the top of the magazine well.
constexpr float kMagazineTop = 0.2f;

// Sheet coordinates of the filler block: a plain spot of the slide's quarter.
constexpr TexCoord kFillerTexcoord{0.0811194f, 0.4072508f};

// Game X comes from -z, Y from -x and Z from y, followed by an offset. This is a rotation with a
// uniform scale and no mirroring, so triangles keep their winding. Normals take the same rotation
// without scale or offset and keep their length.
Vec3 to_game(Vec3 p) { return {8.42f - kScale * p.z, 0.0042f - kScale * p.x, kScale * p.y - 1.9972f}; }
Vec3 normal_to_game(Vec3 n) { return {-n.z, -n.x, n.y}; }

MeshCorner corner_of(TexCoord uv, Vec3 p, Vec3 n) { return {uv.u, uv.v, p.x, p.y, p.z, n.x, n.y, n.z}; }


using WeldKey = std::array<std::int64_t, 3>;

// Colliding hashes cost only time, because the map still compares all three numbers of the key.
struct WeldKeyHash {
  std::size_t operator()(const WeldKey& key) const {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    for (const std::int64_t part : key) h = (h ^ static_cast<std::uint64_t>(part)) * 0x100000001B3ull;
    return static_cast<std::size_t>(h ^ (h >> 32));
  }
};

// One weld number per position: positions that agree to a millionth of a model unit share one,
// numbered in order of first appearance.
std::vector<std::uint32_t> weld_positions(std::span<const Vec3> positions) {
  std::unordered_map<WeldKey, std::uint32_t, WeldKeyHash> numbers;
  std::vector<std::uint32_t> weld;
  weld.reserve(positions.size());
  for (const Vec3& p : positions) {
    // Rounding to whole millionths gives exact keys, so vertices written separately at the same
    // place still join. Two positions on either side of a rounding border stay apart even when
    // they are closer than a millionth.
    const WeldKey key{round_to_i64(static_cast<double>(p.x) * 1e6), round_to_i64(static_cast<double>(p.y) * 1e6),
                      round_to_i64(static_cast<double>(p.z) * 1e6)};
    // The size is read before the insertion, so a new key gets the next free number and a known
    // key keeps its old one.
    weld.push_back(numbers.try_emplace(key, static_cast<std::uint32_t>(numbers.size())).first->second);
  }
  return weld;
}

// A group of model_0.obj triangles joined through shared edges of welded positions.
struct EdgeIsland {
  std::vector<std::uint32_t> triangles;  // ascending
  ObjBox box;
};

// The edge islands of a model; triangles with two corners welded together belong to none.
std::vector<EdgeIsland> find_edge_islands(const ObjModel& model) {
  const std::vector<std::uint32_t> weld = weld_positions(model.positions);
  const auto welds = [&](std::uint32_t t) {
    const auto& c = model.triangles[t].corners;
    return std::array<std::uint32_t, 3>{weld[static_cast<std::uint32_t>(c[0].position)],
                                        weld[static_cast<std::uint32_t>(c[1].position)],
                                        weld[static_cast<std::uint32_t>(c[2].position)]};
  };
  const auto kept = [&](std::uint32_t t) {
    const auto w = welds(t);
    return w[0] != w[1] && w[1] != w[2] && w[0] != w[2];
  };

  const auto count = static_cast<std::uint32_t>(model.triangles.size());
  std::vector<std::uint32_t> parent(count);
  for (std::uint32_t t = 0; t < count; ++t) parent[t] = t;
  std::unordered_map<std::uint64_t, std::uint32_t> first_with_edge;
  for (std::uint32_t t = 0; t < count; ++t) {
    if (!kept(t)) continue;
    const auto w = welds(t);
    for (std::size_t e = 0; e < 3; ++e) {
      const std::uint32_t a = w[e];
      const std::uint32_t b = w[(e + 1) % 3];
      // The smaller weld number goes into the upper half, so an edge has one key in both
      // directions: 7 to 3 and 3 to 7 both give 3 above, 7 below.
      const std::uint64_t edge = (std::uint64_t{std::min(a, b)} << 32) | std::max(a, b);
      const auto [it, fresh] = first_with_edge.try_emplace(edge, t);
      if (fresh) continue;
      const std::uint32_t mine = union_find_root(parent, t);
      // The map keeps the first triangle with this edge, and each later one is joined to it, so an
      // edge shared by three or more triangles still makes one island.
      const std::uint32_t other = union_find_root(parent, it->second);
      if (mine != other) parent[mine] = other;
    }
  }

  std::vector<EdgeIsland> islands;
  std::unordered_map<std::uint32_t, std::size_t> island_of_root;
  for (std::uint32_t t = 0; t < count; ++t) {
    if (!kept(t)) continue;
    const auto [it, fresh] = island_of_root.try_emplace(union_find_root(parent, t), islands.size());
    if (fresh) islands.emplace_back();
    // The reference is taken after emplace_back, which may move the islands in memory.
    EdgeIsland& island = islands[it->second];
    island.triangles.push_back(t);
    for (const ObjCorner& corner : model.triangles[t].corners) island.box.widen(obj_position(model, corner));
  }
  return islands;
}

// The order of the tests matters. A narrow island with y 0.35 to 0.45 and z 0.4 to 0.9 meets both
// the second magazine test and the slide test, and it counts as magazine because that test comes
// first. What matches no test is frame.
FiveSevenKind classify(const ObjBox& box) {
  const Vec3 lo = box.min;
  const Vec3 hi = box.max;
  if (lo.y <= -0.556f) return FiveSevenKind::Magazine;
  if (lo.y >= -0.57f && lo.x >= -0.08f && lo.z >= 0.3f && hi.x <= 0.08f && hi.y <= 0.48f && hi.z <= 1.0f) {
    return FiveSevenKind::Magazine;
  }
  if (lo.y >= 0.31f && hi.y >= 0.373f && lo.z >= -0.7f) return FiveSevenKind::Slide;
  return FiveSevenKind::Frame;
}

// The suppressor's extent along z. A model without two different finite ends cannot be
// shortened: its factor would be infinite or not a number.
struct SuppressorMeasure {
  float front = 0;  // h, the smallest z
  FiveSevenSuppressor params;
};

std::expected<SuppressorMeasure, std::string> measure_suppressor(const ObjModel& model) {
  std::optional<float> h;
  std::optional<float> l;
  for (const Vec3& p : model.positions) {
    // A NaN taken as the first value would stay, since each later comparison with it is false.
    if (std::isnan(p.z)) continue;
    if (!h || p.z < *h) h = p.z;
    if (!l || p.z > *l) l = p.z;
  }
  if (!h || !std::isfinite(*h) || !std::isfinite(*l) || !(*h < *l)) {
    return Error("kein Daempfer in model_3 gefunden");
  }
  // The factor is chosen so that l stays in place and h lands on kSuppressorFront. With h = -3 and
  // l = -1 it is -0.7483 / -2 = 0.374, and -1 + -2 * 0.374 gives about -1.748.
  return SuppressorMeasure{*h, {*l, (kSuppressorFront - *l) / (*h - *l)}};
}

// Corners of the filler block's six faces, four each, in model units, with each face's normal.
struct FillerFace {
  Vec3 normal;
  std::array<Vec3, 4> corners;
};

constexpr float kX = 0.093f;
constexpr float kYLow = 0.5f;
constexpr float kYHigh = 0.564f;
constexpr float kZBack = 0.8147f;
constexpr float kZFront = 0.9497f;

// Each face lists its corners so that the winding agrees with its normal, seen from outside the
// block. A reordered row would turn its two triangles inside out.
constexpr std::array<FillerFace, 6> kFillerFaces{{
    {{0, 1, 0}, {{{-kX, kYHigh, kZBack}, {-kX, kYHigh, kZFront}, {kX, kYHigh, kZFront}, {kX, kYHigh, kZBack}}}},
    {{0, -1, 0}, {{{-kX, kYLow, kZBack}, {kX, kYLow, kZBack}, {kX, kYLow, kZFront}, {-kX, kYLow, kZFront}}}},
    {{1, 0, 0}, {{{kX, kYLow, kZBack}, {kX, kYHigh, kZBack}, {kX, kYHigh, kZFront}, {kX, kYLow, kZFront}}}},
    {{-1, 0, 0}, {{{-kX, kYLow, kZBack}, {-kX, kYLow, kZFront}, {-kX, kYHigh, kZFront}, {-kX, kYHigh, kZBack}}}},
    {{0, 0, 1}, {{{-kX, kYLow, kZFront}, {kX, kYLow, kZFront}, {kX, kYHigh, kZFront}, {-kX, kYHigh, kZFront}}}},
    {{0, 0, -1}, {{{-kX, kYLow, kZBack}, {-kX, kYHigh, kZBack}, {kX, kYHigh, kZBack}, {kX, kYLow, kZBack}}}},
}};

// The sight foot's filler block, 12 triangles.
void append_filler_block(std::vector<MeshTriangle>& slide) {
  for (const FillerFace& face : kFillerFaces) {
    // The corners go to game units without the slide's forward shift, so changing kSlideForward
    // does not move the block.
    const std::vector<MeshCorner> c = fiveseven_transform_vertices(face.corners, kFillerTexcoord, face.normal);
    slide.push_back({{c[0], c[1], c[2]}});
    slide.push_back({{c[0], c[2], c[3]}});
  }
}

// Scales and moves the laser module into the game's laser box X 7.62..16.82, Y -1.5..1.5,
// Z -3.32..0.82; the normals follow the scaling. Gives the scale.
Vec3 fit_laser(std::vector<MeshTriangle>& laser) {
  ObjBox box;
  for (const MeshTriangle& triangle : laser) {
    for (const MeshCorner& c : triangle.corners) box.widen({c.x, c.y, c.z});
  }
  const Vec3 size = box.max - box.min;
  // The lower bound avoids a division by zero when the module is flat along an axis; all its
  // corners then land on the low side of the box there.
  const Vec3 scale{9.2f / std::fmax(size.x, 1e-6f), 3.0f / std::fmax(size.y, 1e-6f), 4.14f / std::fmax(size.z, 1e-6f)};
  const Vec3 origin{7.62f, -1.5f, -3.32f};
  for (MeshTriangle& triangle : laser) {
    for (MeshCorner& c : triangle.corners) {
      const Vec3 p{origin.x + (c.x - box.min.x) * scale.x, origin.y + (c.y - box.min.y) * scale.y,
                   origin.z + (c.z - box.min.z) * scale.z};
      // Normals are divided by the scale so that they stay perpendicular to the stretched faces,
      // then brought back to length 1. With scale 2, 1, 1 the normal 0.6, 0.8, 0 becomes about
      // 0.35, 0.94, 0.
      const Vec3 n{c.nx / scale.x, c.ny / scale.y, c.nz / scale.z};
      c = corner_of({c.u, c.v}, p, n / std::fmax(length(n), 1e-9f));
    }
  }
  return scale;
}

// Takes the triangles in file order without the island filter, so triangles whose corners are
// welded together are emitted here too.
void emit_all(const ObjModel& model, std::vector<MeshTriangle>& target, std::uint8_t region, FiveSevenKind kind,
              const FiveSevenSuppressor& suppressor) {
  for (std::uint32_t t = 0; t < model.triangles.size(); ++t) emit_fiveseven_triangle(model, t, target, region, kind, suppressor);
}

}  // namespace

// Byte 1 alone selects Genau; any other value falls back to Bewaehrt.
Fassung fassung_of(std::uint8_t byte) { return byte == 1 ? Fassung::Genau : Fassung::Bewaehrt; }

std::string_view fassung_name(Fassung fassung) { return fassung == Fassung::Genau ? "Genau" : "Bewaehrt"; }

// Appends one triangle to target. The shape changes per kind are made in model units, before the
// turn into game coordinates, because their limits are model values. The suppressor parameters
// matter only for the Suppressor kind, where k must not be zero.
void emit_fiveseven_triangle(const ObjModel& model, std::uint32_t triangle, std::vector<MeshTriangle>& target,
                             std::uint8_t region, FiveSevenKind kind, const FiveSevenSuppressor& suppressor) {
  static constexpr std::array<float, 4> kU{0.0015f, 0.5015f, 0.0015f, 0.5015f};
  static constexpr std::array<float, 4> kV{0.0015f, 0.0015f, 0.5015f, 0.5015f};
  // Bit 0 picks the half along u and bit 1 the half along v, so region 2 starts at 0.0015, 0.5015.
  // The mask keeps larger values inside the two tables.
  const std::size_t quarter = region & 3u;
  MeshTriangle out;
  for (std::size_t i = 0; i < 3; ++i) {
    const ObjCorner& corner = model.triangles[triangle].corners[i];
    Vec3 p = obj_position(model, corner);
    Vec3 n = obj_normal_or_up(model, corner);
    switch (kind) {
      case FiveSevenKind::Frame:
        break;
      case FiveSevenKind::Slide:
        p.z = p.z - kSlideForward;
        break;
      case FiveSevenKind::Suppressor: {
        p.z = (p.z - suppressor.l) * suppressor.k + suppressor.l;
        // The positions shrink along z by k, so the normal's z is divided by k to stay
        // perpendicular to the surface.
        const Vec3 squeezed{n.x, n.y, n.z / suppressor.k};
        n = squeezed / std::fmax(length(squeezed), 1e-9f);
        break;
      }
      case FiveSevenKind::Magazine:
        // Corners above the cut are pressed down onto it: y 0.5 becomes 0.2, which is game Z 0.70.
        // The normal stays as it was.
        p.y = std::fmin(p.y, kMagazineTop);
        break;
    }
    const TexCoord uv = obj_sheet_texcoord(obj_texcoord_or_zero(model, corner), kU[quarter], kV[quarter]);
    out.corners[i] = corner_of(uv, to_game(p), normal_to_game(n));
  }
  target.push_back(out);
}

// The texture coordinate is used as given, without being mapped into a quarter of the sheet, so it
// must already be a sheet coordinate.
std::vector<MeshCorner> fiveseven_transform_vertices(std::span<const Vec3> positions, TexCoord uv, Vec3 normal) {
  std::vector<MeshCorner> corners;
  corners.reserve(positions.size());
  const Vec3 n = normal_to_game(normal);
  for (const Vec3& p : positions) corners.push_back(corner_of(uv, to_game(p), n));
  return corners;
}

std::expected<FiveSevenMesh, std::string> build_fiveseven_geometry(const FileSource& source, Fassung fassung) {
  std::array<ObjModel, 4> models;
  for (std::size_t i = 0; i < models.size(); ++i) {
    const std::string name = fmt::format("model_{}.obj", i);
    auto model = read_obj_model(source, name);
    if (!model) return Error(std::move(model.error()));
    if (auto checked = check_obj_positions(*model, name); !checked) return Error(std::move(checked.error()));
    models[i] = std::move(*model);
  }
  // The order of the names follows the file numbers, model_0 to model_3.
  const auto& [parts, more_frame, laser_model, suppressor_model] = models;
  const bool bewaehrt = fassung == Fassung::Bewaehrt;

  // Measured for both versions, so a model_3 without a usable extent stops the build even for
  // Genau, which does not shorten it.
  const auto measure = measure_suppressor(suppressor_model);
  if (!measure) return Error(measure.error());
  const float front = measure->front;
  const FiveSevenSuppressor& suppressor = measure->params;
  FiveSevenMesh mesh;
  mesh.report.push_back(fmt::format("Daempfer nativ: Modell z {:.3f}..{:.3f}, Spitze bei x {:.1f} (gestaucht waere {}, "
                                    "Faktor {:.3f})",
                                    front, suppressor.l, 8.42f - kScale * front, kSuppressorFrontX, suppressor.k));
  mesh.report.push_back(fmt::format("Schlitten faehrt {} nach vorn (Ausgangslage)", kSlideForwardText));
  mesh.report.push_back(fmt::format("Fassung: {}", fassung_name(fassung)));

  std::array<std::size_t, 3> classes{};  // magazine, slide, frame
  const std::vector<EdgeIsland> islands = find_edge_islands(parts);
  for (const EdgeIsland& island : islands) {
    const FiveSevenKind kind = classify(island.box);
    if (kind == FiveSevenKind::Magazine) {
      ++classes[0];
      for (const std::uint32_t t : island.triangles) {
        // What lies wholly above the magazine well's top is inside the frame and never shows.
        const auto& c = parts.triangles[t].corners;
        // A triangle with at least one corner at or below the cut is kept, and its higher corners
        // are clamped when it is emitted. The island counts as magazine even if all its triangles
        // are dropped.
        const bool above = std::ranges::all_of(c, [&](const ObjCorner& k) { return obj_position(parts, k).y > kMagazineTop; });
        if (!above) emit_fiveseven_triangle(parts, t, mesh.magazine, 0, kind, suppressor);
      }
      continue;
    }
    ++classes[kind == FiveSevenKind::Slide ? 1 : 2];
    auto& target = kind == FiveSevenKind::Slide ? mesh.slide : mesh.frame;
    for (const std::uint32_t t : island.triangles) emit_fiveseven_triangle(parts, t, target, 0, kind, suppressor);
  }
  if (bewaehrt) {
    append_filler_block(mesh.slide);
    mesh.report.push_back("Visierfuss-Fuellblock: 12 Dreiecke");
  }
  mesh.report.push_back(fmt::format("{} Kanteninseln: {} Magazin, {} Schlitten, {} Rahmen", islands.size(), classes[0],
                                    classes[1], classes[2]));

  emit_all(more_frame, mesh.frame, 2, FiveSevenKind::Frame, suppressor);
  emit_all(laser_model, mesh.laser, 1, FiveSevenKind::Frame, suppressor);
  // Bewaehrt shortens the suppressor to the measured factor, while Genau keeps its full length by
  // treating it as plain frame. In both cases its triangles come last in the frame.
  emit_all(suppressor_model, mesh.frame, 3, bewaehrt ? FiveSevenKind::Suppressor : FiveSevenKind::Frame, suppressor);
  if (bewaehrt) {
    // Only Bewaehrt moves the laser into the fixed box; Genau leaves it where the model places it.
    const Vec3 scale = fit_laser(mesh.laser);
    mesh.report.push_back(
        fmt::format("Lasermodul in den OCP-Kasten gesetzt (Skalierung {:.2f}/{:.2f}/{:.2f})", scale.x, scale.y, scale.z));
  }
  mesh.report.push_back(fmt::format("Dreiecke: Schlitten {}, Rahmen {}, Magazin {}, Laser {}", mesh.slide.size(),
                                    mesh.frame.size(), mesh.magazine.size(), mesh.laser.size()));
  return mesh;
}

std::expected<FiveSevenMesh, std::string> build_fiveseven_geometry_from_folder(const std::filesystem::path& folder,
                                                                               Fassung fassung) {
  return build_fiveseven_geometry(folder_file_source(folder), fassung);
}

}  // namespace bs
