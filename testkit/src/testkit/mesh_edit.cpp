/*
 * Takes kit meshes through the real reader, writer and package code, so a test can change a mesh
 * and check the package that results. An edit goes from a built package to a mesh record, through
 * the caller's function, back to bytes and into a rewritten package. Steps that fail throw with
 * the reason, while the package check hands back its findings as text.
 */
#include "testkit/mesh_edit.h"

#include <span>
#include <stdexcept>

#include "rest/restblock.h"
#include "selfcheck/package_check.h"
#include "staticmesh/mesh_jump_marks.h"
#include "testkit/mesh_package.h"
#include "upkg/package.h"
#include "upkg/package_edit.h"

namespace bs::testkit {

StaticMeshRecord read_kit_mesh(const KitStaticMesh& kit) {
  auto mesh = read_static_mesh(static_mesh_body(kit, 0), kit_body_names());
  if (!mesh) throw std::runtime_error("the kit mesh does not read: " + debug_mesh_error(mesh.error()));
  return std::move(*mesh);
}

Bytes package_after_mesh_edit(const KitStaticMesh& original, const std::function<void(StaticMeshRecord&)>& edit) {
  const Bytes before = package_with_objects({data_object("Texture", "Skin", Bytes(40, 0xFF)),
                                             mesh_object("Part", original), mesh_object("Other", kit_square_mesh())});
  auto package = parse_package(before);
  if (!package) throw std::runtime_error("the kit package does not parse: " + debug_package_error(package.error()));
  // Exports stand in the order the objects were given, so 1 is "Part", between "Skin" and "Other".
  const ExportEntry& part = package->exports[1];
  auto mesh = read_static_mesh(std::span(before).subspan(static_cast<std::size_t>(part.serial_offset),
                                                         static_cast<std::size_t>(part.serial_size)),
                               package->names);
  if (!mesh) throw std::runtime_error("the kit mesh does not read: " + debug_mesh_error(mesh.error()));
  // The tail block is the last part of the body, so it starts its own length before the object's
  // end: an object at 1000 with 300 bytes and a 120-byte tail has it at 1180.
  const std::uint64_t old_block_at =
      static_cast<std::uint64_t>(part.serial_offset + part.serial_size) - mesh->rest.size();
  // Parsed before the edit runs, at the block's absolute place, because the skip mark inside
  // counts from the start of the package. Its lazy payload length is needed again below to mark
  // the new body.
  auto old_block = parse_restblock(mesh->rest, true, old_block_at);
  if (!old_block) throw std::runtime_error("the kit mesh's tail block does not read: " + old_block.error());

  edit(*mesh);
  // The new body is marked for the object's old place, as a builder writes it; the rewrite then
  // moves the mark with the object.
  std::vector<std::uint8_t> body = write_static_mesh(*mesh);
  // Measured anew, since an edit that adds or removes vertices moves the tail within the body even
  // though the object's start is still the old one.
  const std::size_t block_in_body = body.size() - mesh->rest.size();
  auto marked_body =
      fix_skip_mark(std::span(body).subspan(block_in_body),
                    static_cast<std::uint64_t>(part.serial_offset) + block_in_body, old_block->lazy_payload.size());
  if (!marked_body) throw std::runtime_error("the new body cannot be marked: " + marked_body.error());
  // Index 1 is "Part" again. The package is rewritten from the bytes in `before`, which must still
  // be the ones it was parsed from.
  auto after = replace_object_data(*package, before, 1, body);
  if (!after) throw std::runtime_error("the mesh cannot be replaced: " + debug_package_error(after.error()));
  // A body of another length can shift the objects behind it, so the marks are re-computed for the
  // whole package, "Other" included.
  auto marked = rewrite_package_objects(before, *after);
  if (!marked) throw std::runtime_error("the skip marks cannot be re-computed: " + marked.error());
  return std::move(*after);
}

std::map<std::string, StaticMeshRecord> static_meshes_of(const Bytes& package) {
  const auto parsed = parse_package(package);
  if (!parsed) throw std::runtime_error("the package does not parse");
  std::map<std::string, StaticMeshRecord> meshes;
  for (const ExportEntry& e : parsed->exports) {
    if (e.class_name != "StaticMesh") continue;
    auto mesh = read_static_mesh(std::span(package).subspan(e.serial_offset, e.serial_size), parsed->names);
    if (!mesh) throw std::runtime_error(e.object_name + " does not read");
    // emplace keeps the first of two exports with the same name; a later one is read but dropped.
    meshes.emplace(e.object_name, std::move(*mesh));
  }
  return meshes;
}

std::string package_check_problems(const Bytes& package) {
  std::string problems;
  for (const CheckFinding& finding : check_package_structure(package, "package")) {
    // Notes are left out, so a package with nothing but notes still counts as passing.
    if (finding.severity != CheckSeverity::Note) problems += finding.message + "\n";
  }
  auto marks = read_package_static_meshes(package);
  // When the meshes cannot be read at all, the structure findings gathered so far are still
  // returned, with that error as the last line.
  if (!marks) return problems + marks.error() + "\n";
  for (const std::string& fault : marks->faults) problems += fault + "\n";
  return problems;
}

StaticMeshRecord bare_mesh(const std::vector<Vec3>& positions, std::vector<std::uint16_t> indices) {
  StaticMeshRecord mesh;
  for (const Vec3& p : positions) {
    StaticMeshVertex vertex;
    vertex.x = p.x;
    vertex.y = p.y;
    vertex.z = p.z;
    mesh.vertices.push_back(vertex);
  }
  // The indices are taken as they are and not checked against the number of vertices.
  mesh.indices = std::move(indices);
  return mesh;
}

}  // namespace bs::testkit
