#pragma once
// Small solid details lofted onto the game's pistol and rifle meshes: side bumps, a barrel
// collar, ribs along the top, grooves on the slide and small blocks. Each detail is a box
// segment (optionally tapered at its positive end) or a 16-sided tube, joined by the ring loft,
// so the mesh only grows and every old vertex and triangle keeps its number.
//
// The details are lofted one by one in a fixed order; texture coordinates of a new vertex come
// from the nearest triangle at that moment, which may be one of an earlier detail. Each
// operation returns the number of triangles added. A loft's error ends the operation at once
// and is returned unchanged; the details lofted before it stay in the mesh.

#include <cstdint>
#include <expected>

#include "staticmesh/static_mesh.h"

namespace bs {

// Two side bumps on the pistol frame and the collar at the back end of its suppressor.
std::expected<std::uint64_t, MeshError> add_fn57_frame_front_details(StaticMeshRecord& mesh);

// The front details, then five small blocks on the pistol frame.
std::expected<std::uint64_t, MeshError> add_fn57_frame_details(StaticMeshRecord& mesh);

// `grooves` pairs of grooves on the slide's back part (fewer than 25: "{} Rillen sind
// unsinnig"), two blocks on top and, when asked, a block at the front.
std::expected<std::uint64_t, MeshError> add_slide_grooves(StaticMeshRecord& mesh, std::uint64_t grooves,
                                                          bool front_block);

// Nine groove pairs with the front block, six more groove pairs at the front and two sight
// posts on the pistol slide.
std::expected<std::uint64_t, MeshError> add_fn57_slide_details(StaticMeshRecord& mesh);

// `ribs` ribs along the top of the rifle frame (fewer than 41: "{} Rippen sind unsinnig") and
// the collar at the back end of its muzzle.
std::expected<std::uint64_t, MeshError> add_fn2000_frame_ribs(StaticMeshRecord& mesh, std::uint64_t ribs);

// A three-ring strut and two side blocks on the rifle grip.
std::expected<std::uint64_t, MeshError> add_fn2000_grip_details(StaticMeshRecord& mesh);

}  // namespace bs
