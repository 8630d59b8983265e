#pragma once
// The service pistol: its body model (model_1.obj) and its separate parts (model_0.obj) split
// into slide, frame and magazine, the suppressor compressed to the game's suppressor length, and
// every corner moved into the game pistol's coordinates and into its quarter of the sheet.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "neuwaffen/obj_model.h"
#include "staticmesh/mesh_triangle.h"

namespace bs {

// Triangles of one model joined through shared position numbers, with their box.
struct ObjIsland {
  std::vector<std::uint32_t> triangles;  // ascending
  ObjBox box;
};

// The three parts and the report lines in the order they were made.
struct ServicePistolMesh {
  std::vector<MeshTriangle> slide;
  std::vector<MeshTriangle> frame;
  std::vector<MeshTriangle> magazine;
  std::vector<std::string> report;
};

// Where a triangle's texture goes: the body fills the sheet's upper right quarter, the parts
// its lower left quarter.
enum class ServiceRegion : std::uint8_t { Body, Parts };

// The islands of a model, in the order of their first triangle. Every position number of the
// model must lie inside its positions.
std::vector<ObjIsland> find_obj_islands(const ObjModel& model);

// Appends triangle `triangle` of the model in game coordinates. With `compress`, z is pulled
// towards the suppressor start w by the factor k (z' = (z - w) k + w) and the normal follows.
void emit_service_triangle(const ObjModel& model, std::uint32_t triangle, std::vector<MeshTriangle>& target, float w,
                           float k, ServiceRegion region, bool compress);

// Builds the parts from the body's and the parts' OBJ texts. Errors: the parser's text (the
// body's first), a position number outside a model (check_obj_positions), "kein Daempfer in
// model_0 gefunden".
std::expected<ServicePistolMesh, std::string> build_service_pistol(std::string_view body_text,
                                                                   std::string_view parts_text);

// Reads model_1.obj and then model_0.obj in `folder` ("{}: {}" with the full path and the
// system's reason, or the UTF-8 fault) and builds the parts from them.
std::expected<ServicePistolMesh, std::string> build_service_pistol_from_models(const std::filesystem::path& folder);

}  // namespace bs
