#pragma once
// Jump marks ("Sprungmarken") of the static meshes in a package: every StaticMesh tail block
// holds the absolute file offset just past its lazily loaded payload, so a mesh that moves
// inside its package needs a new mark, or the game will not load the package.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "upkg/package.h"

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

// The skip marks of a package's static meshes followed through a run of object replacements, one
// at a time. After each replacement only the replaced object is read again: every other object
// keeps its bytes and at most moves, and its mark moves with it. The rebuild of static meshes
// replaces object after object in large packages, where reading every mesh twice per step (as
// rewrite_package_objects does) would cost far more than the replacements themselves.
class MeshMarkFollower {
 public:
  // Reads every export of the package once.
  MeshMarkFollower(const Package& package, std::span<const std::uint8_t> bytes);

  // For `new_bytes` that replace_object_data made from `old_bytes` (the package this follower
  // has followed so far) by replacing export `index`: every static mesh whose tail block read at
  // its old place gets its mark for its new place, and the replaced one, when it was such a mesh
  // and still reads as one, its new block marked for its place with the old payload length.
  // Patches `new_bytes` in place and gives the number of tail blocks whose bytes changed.
  std::expected<std::size_t, std::string> follow_replacement(const Package& old_package,
                                                             std::span<const std::uint8_t> old_bytes,
                                                             std::size_t index, const Package& new_package,
                                                             std::vector<std::uint8_t>& new_bytes);

 private:
  struct Followed {
    bool mesh = false;                 // the data reads as a static mesh
    std::size_t block_at = 0;          // where its tail block starts in the data
    std::optional<std::size_t> mark;   // where its skip mark lies in the data, when the block reads at its place
    std::uint64_t payload = 0;         // the payload length behind that mark
  };

  static Followed look_at(const ExportEntry& entry, std::span<const std::uint8_t> bytes,
                          std::span<const std::string> names);
  static void read_block_at_place(Followed& followed, const ExportEntry& entry, std::span<const std::uint8_t> bytes);

  std::vector<Followed> exports_;
};

}  // namespace bs
