#pragma once
// Jump marks ("Sprungmarken") of the static meshes in a package: every StaticMesh tail block
// holds the absolute file offset just past its lazily loaded payload, so a mesh that moves
// inside its package needs a new mark, or the game will not load the package.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace bs {

struct PackageMeshMarks {
  std::size_t clean = 0;            // static meshes whose tail block read at its place
  std::vector<std::string> faults;  // "{object}: {reason}" for each StaticMesh that did not, in export order
};

// Reads every export that reads as a static mesh (of any class) and checks its tail block's skip
// mark at the block's absolute place. A block that does not read is a fault only for an export of
// class "StaticMesh"; other objects are passed over. Fails only when the package does not parse.
std::expected<PackageMeshMarks, std::string> read_package_static_meshes(std::span<const std::uint8_t> package);

// After a rewrite that kept every tail block at the end of its object: re-computes the skip
// mark of each static mesh for its new place and patches `new_package` in place. Returns the
// number of blocks patched. A mesh that only moved gets its old block, marked anew; a mesh whose
// block was changed keeps its new block, whose payload length is read where the object stood
// before. Objects whose block cannot be read or re-marked are left as they are.
std::expected<std::size_t, std::string> rewrite_package_objects(std::span<const std::uint8_t> old_package,
                                                                std::vector<std::uint8_t>& new_package);

}  // namespace bs
