#pragma once
// Kit meshes read by the content library, and the road of an edited static mesh through a
// package, as the content build takes it, for tests that check an edit with the package
// self-check.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "staticmesh/static_mesh.h"
#include "testkit/files.h"
#include "testkit/static_mesh_kit.h"
#include "vektor/vec3.h"

namespace bs::testkit {

// The kit mesh's body (written for offset 0) as the static mesh reader gives it; throws when it
// does not read.
StaticMeshRecord read_kit_mesh(const KitStaticMesh& kit);

// A package holding `original` as the StaticMesh "Part" between a texture and a second mesh;
// "Part" is read from its place, changed by `edit` and written back the way the content build
// does it: the body written anew, the package rewritten around it and every skip mark
// re-computed. Returns the new package; throws when a package step fails.
// What the package self-check and the reading of every skip mark find wrong with a package:
// its errors and warnings and its jump mark faults, one per line; empty when it passes.
std::string package_check_problems(const Bytes& package);

// Every StaticMesh export of the package by its name, as the mesh reader gives it; throws when
// the package or one of them does not read.
std::map<std::string, StaticMeshRecord> static_meshes_of(const Bytes& package);

// A record with only vertices at these positions (all other fields 0) and these indices, for
// geometry that needs no tail block.
StaticMeshRecord bare_mesh(const std::vector<Vec3>& positions, std::vector<std::uint16_t> indices);

Bytes package_after_mesh_edit(const KitStaticMesh& original, const std::function<void(StaticMeshRecord&)>& edit);

}  // namespace bs::testkit
