/*
 * Turns two OBJ texts into the slide, frame and magazine triangles of a pistol. Position numbers
 * are checked right after parsing, because the later steps use them as indices without a check.
 * The suppressor is measured next, since its rear end and factor are handed to all sorting steps.
 * Body islands are then sorted before parts islands into the same mesh, which fixes the order of
 * the triangles and report lines. Islands move as a whole by their box, except for the barrel,
 * which is filtered by triangle.
 */
#include "neuwaffen/service_pistol.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>

#include "text/utf8.h"

namespace bs {
namespace {

using Error = std::unexpected<std::string>;

// The suppressor's front end is pulled back to this model z (game X 28.796).
constexpr float kSuppressorEnd = 0.2568054f;
// Used in the report line, while the geometry uses kSuppressorEnd. The two describe one point,
// 104.1785 * 0.2568054 + 2.0424 = 28.796, and have to change together.
constexpr double kSuppressorEndX = 28.796;
// Parts islands starting at or in front of this z belong to the suppressor.
constexpr float kSuppressorStart = 0.122f;

// Model units to game units, with the axes exchanged: z runs along the barrel in the model and
// X in the game.
constexpr float kScale = 104.1785f;

// The seam between slide and frame on the body, in model y.
constexpr float kSlideBottom = -0.0117f;
// Lies above kSlideBottom, so the two limits overlap by 0.0024 and an island may reach that far
// past the seam without counting as lying across it.
constexpr float kFrameTop = -0.0093f;
// Halfway between the two limits: (-0.0117 - 0.0093) / 2.
constexpr float kSeamMiddle = -0.0105f;


float box_diagonal(const ObjBox& box) { return length(box.max - box.min); }

// The cartridges counted while the parts are sorted.
struct PartsTally {
  std::size_t visible_cartridges = 0;
  std::size_t hidden_cartridges = 0;
};

// Judges the centre of an island's box, limits included, so an island may stick out of the
// magazine box and still belong to it.
bool in_magazine_box(Vec3 c) {
  return c.y >= -0.14f && c.y <= -0.0125f && c.z >= -0.0955f && c.z <= -0.0148f && std::fabs(c.x) <= 0.0125f;
}

// Also matches centres that the earlier tests of sort_parts claim, so it is meaningful only after
// those have failed.
bool is_barrel(Vec3 c) {
  return c.z <= 0.122f && std::fabs(c.x) <= 0.015f && std::fabs(c.y) <= 0.015f && c.z >= -0.02f;
}

// The suppressor's rear end w and front end m in model z, and the factor k that pulls m back
// to kSuppressorEnd while w stays.
struct Suppressor {
  float w = 0;
  float m = 0;
  float k = 1;
};

// The suppressor's extent over the islands at or in front of kSuppressorStart.
std::expected<Suppressor, std::string> measure_suppressor(const std::vector<ObjIsland>& islands) {
  std::optional<float> w;
  std::optional<float> m;
  for (const ObjIsland& island : islands) {
    // Tests where the island begins: one that starts behind the limit and reaches past it does not
    // count.
    if (!(island.box.min.z >= kSuppressorStart)) continue;
    if (!w || island.box.min.z < *w) w = island.box.min.z;
    if (!m || island.box.max.z > *m) m = island.box.max.z;
  }
  // The extent is the divisor below, so a suppressor without depth is refused just like a missing
  // one.
  if (!w || !m || !(*m > *w)) return Error("kein Daempfer in model_0 gefunden");
  // With w = 0.13 and m = 0.33, k = 0.1268054 / 0.2 = 0.634, which puts m at 0.13 + 0.2 * 0.634 =
  // 0.2568. A suppressor that ends short of kSuppressorEnd gets k above 1 and is stretched.
  return Suppressor{*w, *m, (kSuppressorEnd - *w) / (*m - *w)};
}

void emit_island(const ObjModel& model, const ObjIsland& island, std::vector<MeshTriangle>& target,
                 const Suppressor& suppressor, ServiceRegion region, bool compress) {
  for (const std::uint32_t t : island.triangles) {
    emit_service_triangle(model, t, target, suppressor.w, suppressor.k, region, compress);
  }
}

// Body islands go to the slide above the seam and to the frame below it; an island across the
// seam goes by its middle. Gives the number of islands across the seam.
std::size_t sort_body(const ObjModel& body, const std::vector<ObjIsland>& islands, const Suppressor& suppressor,
                      ServicePistolMesh& mesh) {
  std::size_t across = 0;
  for (const ObjIsland& island : islands) {
    const ObjBox& box = island.box;
    bool to_slide = false;
    // An island inside the overlap, say from -0.011 to -0.010, meets both limits; this test comes
    // first, so it goes to the slide and is not counted.
    if (box.min.y >= kSlideBottom) {
      to_slide = true;
    } else if (!(box.max.y <= kFrameTop)) {
      ++across;
      // From -0.020 to 0.004 the middle is -0.008 and the island joins the slide; from -0.020 to
      // -0.005 it is -0.0125 and it joins the frame. A middle exactly on the seam goes to the
      // frame.
      to_slide = (box.min.y + box.max.y) / 2.0f > kSeamMiddle;
    }
    emit_island(body, island, to_slide ? mesh.slide : mesh.frame, suppressor, ServiceRegion::Body, false);
  }
  return across;
}

// The first matching test wins, so their order matters. A centre at (0, -0.013, -0.016) fits both
// the magazine and the barrel and goes to the magazine; a thin island above y 0.008 near the axis
// goes to the slide before the barrel test sees it.
PartsTally sort_parts(const ObjModel& parts, const std::vector<ObjIsland>& islands, const Suppressor& suppressor,
                      ServicePistolMesh& mesh) {
  PartsTally tally;
  for (const ObjIsland& island : islands) {
    const ObjBox& box = island.box;
    const Vec3 c = box.centre();
    if (in_magazine_box(c)) {
      // Size tells cartridges from the rest of the magazine: a box of 0.004 by 0.006 by 0.005 has
      // a diagonal of about 0.0088 and counts as a cartridge. Larger islands are kept at any
      // height and are not tallied.
      if (box_diagonal(box) < 0.014f) {
        // A cartridge low in the magazine stays hidden inside the grip.
        if (box.max.y < -0.035f) {
          ++tally.hidden_cartridges;
          continue;
        }
        ++tally.visible_cartridges;
      }
      emit_island(parts, island, mesh.magazine, suppressor, ServiceRegion::Parts, false);
    } else if (box.min.z >= kSuppressorStart) {
      // The one place that compresses; body islands keep their length even where they reach in
      // front of the suppressor's start.
      emit_island(parts, island, mesh.frame, suppressor, ServiceRegion::Parts, true);
    } else if (box.min.y >= 0.008f) {
      emit_island(parts, island, mesh.slide, suppressor, ServiceRegion::Parts, false);
    } else if (is_barrel(c)) {
      // The barrel's rear part lies inside the slide; only its front shows.
      for (const std::uint32_t t : island.triangles) {
        const auto& corners = parts.triangles[t].corners;
        // Triangles are kept or dropped whole and not cut at 0.09, so a side face running from
        // 0.08 to 0.12 disappears completely.
        const bool in_front = std::ranges::all_of(
            corners, [&](const ObjCorner& corner) { return obj_position(parts, corner).z >= 0.09f; });
        if (in_front) emit_service_triangle(parts, t, mesh.frame, suppressor.w, suppressor.k, ServiceRegion::Parts, false);
      }
    } else {
      emit_island(parts, island, mesh.frame, suppressor, ServiceRegion::Parts, false);
    }
  }
  return tally;
}

// `file` appears in the position check's message; a parser error is passed on without it.
std::expected<ObjModel, std::string> parse_checked(std::string_view text, std::string_view file) {
  auto model = parse_obj(text);
  if (!model) return model;
  // find_obj_islands and emit_service_triangle index by these numbers unchecked, so a model must
  // pass here before it reaches them.
  if (auto checked = check_obj_positions(*model, file); !checked) return Error(std::move(checked.error()));
  return model;
}

// A model file of the folder as UTF-8 text.
std::expected<std::string, std::string> read_model_text(const std::filesystem::path& folder, std::string_view name) {
  auto bytes = read_folder_file(folder, name);
  if (!bytes) return Error(std::move(bytes.error()));
  std::string text(bytes->begin(), bytes->end());
  if (const auto fault = find_utf8_fault(text)) {
    return Error(fmt::format("{}: {}", path_to_utf8(folder / path_from_utf8(name)), fault->describe()));
  }
  return text;
}

}  // namespace

std::vector<ObjIsland> find_obj_islands(const ObjModel& model) {
  // Union-find over position numbers: at first each position is its own root, and each triangle
  // then links its three corners into one set.
  std::vector<std::uint32_t> parent(model.positions.size());
  for (std::uint32_t i = 0; i < parent.size(); ++i) parent[i] = i;
  const auto position = [](const ObjCorner& corner) { return static_cast<std::uint32_t>(corner.position); };
  for (const ObjTriangle& triangle : model.triangles) {
    const auto& c = triangle.corners;
    const std::uint32_t r0 = union_find_root(parent, position(c[0]));
    const std::uint32_t r1 = union_find_root(parent, position(c[1]));
    const std::uint32_t r2 = union_find_root(parent, position(c[2]));
    // All three roots are looked up before anything is written. Where two of them are equal, a
    // root is merely linked to itself or written twice with the same value, so no cycle arises.
    parent[r0] = r2;
    parent[r1] = r2;
  }

  std::vector<ObjIsland> islands;
  std::unordered_map<std::uint32_t, std::size_t> island_of_root;
  // Needs a second pass, because a late triangle can join two sets that were apart until then:
  // after 1-2-3 and 4-5-6, the triangle 3-4-7 makes a single island of all three.
  for (std::uint32_t t = 0; t < model.triangles.size(); ++t) {
    const auto& c = model.triangles[t].corners;
    // One corner is enough, as the first pass gave all three the same root.
    const std::uint32_t root = union_find_root(parent, position(c[0]));
    // islands.size() is the index the new island is about to get, which keeps islands in the order
    // of their first triangle.
    const auto [it, fresh] = island_of_root.try_emplace(root, islands.size());
    if (fresh) islands.emplace_back();
    ObjIsland& island = islands[it->second];
    island.triangles.push_back(t);
    for (const ObjCorner& corner : c) island.box.widen(obj_position(model, corner));
  }
  return islands;
}

void emit_service_triangle(const ObjModel& model, std::uint32_t triangle, std::vector<MeshTriangle>& target, float w,
                           float k, ServiceRegion region, bool compress) {
  const bool body = region == ServiceRegion::Body;
  MeshTriangle out;
  for (std::size_t i = 0; i < 3; ++i) {
    const ObjCorner& corner = model.triangles[triangle].corners[i];
    const Vec3 p = obj_position(model, corner);
    Vec3 n = obj_normal_or_up(model, corner);
    float z = p.z;
    if (compress) {
      z = (p.z - w) * k + w;
      // Normals scale inversely to positions. With k = 0.5, (1, 2, 3) becomes (1, 2, 6) and is
      // then brought to unit length; the lower limit on the length avoids a division by zero for a
      // zero normal. Uncompressed normals keep the length they came with.
      const Vec3 squeezed{n.x, n.y, n.z / k};
      n = squeezed / std::fmax(length(squeezed), 1e-9f);
    }
    const TexCoord uv = obj_sheet_texcoord(obj_texcoord_or_zero(model, corner), body ? 0.5015f : 0.0015f,
                                           body ? 0.0015f : 0.5015f);
    // Model z, x, y become game X, Y, Z. This cyclic exchange is a rotation, so the winding of the
    // triangles stays valid. The normal follows the exchange but takes neither scale nor offset.
    out.corners[i] = MeshCorner{uv.u,
                                uv.v,
                                kScale * z + 2.0424f,
                                kScale * p.x + 0.0042f,
                                kScale * p.y + 4.5661f,
                                n.z,
                                n.x,
                                n.y};
  }
  target.push_back(out);
}

std::expected<ServicePistolMesh, std::string> build_service_pistol(std::string_view body_text,
                                                                   std::string_view parts_text) {
  auto body = parse_checked(body_text, "model_1.obj");
  if (!body) return Error(std::move(body.error()));
  auto parts = parse_checked(parts_text, "model_0.obj");
  if (!parts) return Error(std::move(parts.error()));
  const std::vector<ObjIsland> body_islands = find_obj_islands(*body);
  const std::vector<ObjIsland> parts_islands = find_obj_islands(*parts);

  const auto suppressor = measure_suppressor(parts_islands);
  if (!suppressor) return Error(suppressor.error());
  ServicePistolMesh mesh;
  mesh.report.push_back(fmt::format("Daempfer: Modell z {:.4f}..{:.4f} -> gestaucht x{:.3f} (Ende {})", suppressor->w,
                                    suppressor->m, suppressor->k, kSuppressorEndX));

  // The line appears only when there is something to count, so the report has three or four lines.
  if (const std::size_t across = sort_body(*body, body_islands, *suppressor, mesh); across > 0) {
    mesh.report.push_back(fmt::format("{} Koerper-Inseln lagen quer zur Fuge", across));
  }
  const PartsTally tally = sort_parts(*parts, parts_islands, *suppressor, mesh);
  mesh.report.push_back(fmt::format("Patronen im Magazin: {} sichtbar behalten, {} verdeckte weg",
                                    tally.visible_cartridges, tally.hidden_cartridges));
  // The sizes are final only after both sorts; the frame's count includes the suppressor and the
  // front of the barrel.
  mesh.report.push_back(fmt::format("Dreiecke: Schlitten {}, Rahmen {}, Magazin {}", mesh.slide.size(),
                                    mesh.frame.size(), mesh.magazine.size()));
  return mesh;
}

std::expected<ServicePistolMesh, std::string> build_service_pistol_from_models(const std::filesystem::path& folder) {
  auto body = read_model_text(folder, "model_1.obj");
  if (!body) return Error(std::move(body.error()));
  auto parts = read_model_text(folder, "model_0.obj");
  if (!parts) return Error(std::move(parts.error()));
  // Both files have been read by now, so a missing model_0.obj is reported ahead of a parse error
  // in model_1.obj.
  return build_service_pistol(*body, *parts);
}

}  // namespace bs
