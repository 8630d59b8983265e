#pragma once
// The FiveSeven: four OBJ models (model_0.obj slide, frame parts and magazine; model_1.obj more
// frame; model_2.obj the laser module; model_3.obj the suppressor) sorted into the game pistol's
// slide, frame, magazine and laser lists, in the game's coordinates and sheet quarters.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geometrie/primitives.h"
#include "neuwaffen/file_source.h"
#include "neuwaffen/obj_model.h"
#include "staticmesh/mesh_triangle.h"
#include "vektor/vec3.h"

namespace bs {

// How the FiveSeven is fitted. Bewaehrt shortens the suppressor, adds the sight-foot filler
// block to the slide and fits the laser module into the game's laser box; Genau keeps the
// models as they are.
enum class Fassung : std::uint8_t { Bewaehrt = 0, Genau = 1 };

// The build context's byte read as a Fassung, the one reading of the mesh and the sheets: 1 is
// Genau, every other value Bewaehrt (the installer's 0).
Fassung fassung_of(std::uint8_t byte);

// "Bewaehrt" or "Genau".
std::string_view fassung_name(Fassung fassung);

// The four lists and the report lines in the order they were made.
struct FiveSevenMesh {
  std::vector<MeshTriangle> slide;
  std::vector<MeshTriangle> frame;
  std::vector<MeshTriangle> magazine;
  std::vector<MeshTriangle> laser;
  std::vector<std::string> report;
};

// How a triangle is moved before the coordinate change.
enum class FiveSevenKind : std::uint8_t {
  Frame = 0,       // as it is
  Slide = 1,       // moved into its home position
  Suppressor = 2,  // shortened towards its rear end
  Magazine = 3,    // y limited to the top of the magazine well
};

// The suppressor's rear end l (largest model z) and the factor k that shortens it.
struct FiveSevenSuppressor {
  float l = 0;
  float k = 1;
};

// Appends triangle `triangle` of the model, moved by its kind and placed in the sheet quarter
// `region` (0 upper left, 1 upper right, 2 lower left, 3 lower right). Every position number of
// the model must lie inside its positions.
void emit_fiveseven_triangle(const ObjModel& model, std::uint32_t triangle, std::vector<MeshTriangle>& target,
                             std::uint8_t region, FiveSevenKind kind, const FiveSevenSuppressor& suppressor);

// One corner per position, in game coordinates, each with the same normal (turned with the axes)
// and the same sheet coordinates, taken as they are.
std::vector<MeshCorner> fiveseven_transform_vertices(std::span<const Vec3> positions, TexCoord uv, Vec3 normal);

// Reads the four models from the source in order and builds the lists. Errors: the first
// model's error of read_obj_model, a position number outside a model (check_obj_positions),
// "kein Daempfer in model_3 gefunden" (no finite extent along z to shorten).
std::expected<FiveSevenMesh, std::string> build_fiveseven_geometry(const FileSource& source, Fassung fassung);

// The same with the models read from a folder.
std::expected<FiveSevenMesh, std::string> build_fiveseven_geometry_from_folder(const std::filesystem::path& folder,
                                                                               Fassung fassung);

}  // namespace bs
