#pragma once
// The fast path of the content build for a choice of barrel side counts alone: the rifle's
// muzzle and the pistol's suppressor are rebuilt with more sides into exactly the bytes their
// meshes had, and the package Ingredients_Obj.usx is patched in place inside the game's
// container, so that no other object and no container entry moves. What stood there before goes
// to System\paket.bak (the entry's offset as u64 little-endian, then its bytes), and the marker
// System\scct-torvel.txt names the build; the undo of earlier container changes takes both away.
//
// Only a game without a staging folder takes this path (choose_build_route); the program never
// hands the build such a game.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "bausatz/build_context.h"
#include "einbau/einbau.h"
#include "staticmesh/static_mesh.h"
#include "waffen/round_part_rebuild.h"

namespace bs {

// A ring rebuild of a frame mesh with the wanted side count (the rifle's muzzle, the pistol's
// suppressor).
using RingRebuild = std::function<std::expected<GentleRebuildSummary, MeshError>(StaticMeshRecord&, std::size_t)>;

// A mesh body rebuilt into the size of the old one.
struct FittedMesh {
  std::vector<std::uint8_t> body;  // exactly the old size
  std::size_t sides_before = 0;
  std::size_t sides_after = 0;
  std::size_t vertices_before = 0;
  std::size_t vertices_after = 0;
  std::size_t wireframe_lines = 0;  // the lines kept
};

// Rebuilds the ring of the StaticMesh body `old_body` (of a package whose name table is `names`)
// with `sides` sides and drops as few of the
// last wireframe lines (two indices each) as make the written body no longer than `old_size`;
// the rest is filled with zero bytes. The body stands at `body_offset` in its package: the
// tail block moved inside the body, so its skip mark is made anew for its new place, with the
// payload length the old block had there.
// Texts: the mesh error's text, the rebuild's, "Selbstpruefung: {}" and "{} Seiten passen nicht
// in {} B, auch nicht ohne Drahtgitter".
std::expected<FittedMesh, std::string> fit_mesh_into_size(std::span<const std::uint8_t> old_body, std::size_t old_size,
                                                          std::span<const std::string> names, std::size_t sides,
                                                          const RingRebuild& rebuild, std::uint64_t body_offset);

struct GeometryStages {
  std::vector<std::uint8_t> package;  // the same length as the package given
  std::vector<std::string> report;
};

// The package with the rings of the pass's weapons rebuilt in place (the rifle's muzzle for a
// pass on the rifle, the pistol's suppressor for one on the pistol; variant 0 changes nothing),
// checked against the old package: every other object byte for byte at its place, the package
// self-check without an error and every jump mark right. Refuses weapons whose rings do not have
// the game's six sides any more, and variants of 2 and above.
std::expected<GeometryStages, std::string> change_geometry_stages(std::span<const std::uint8_t> package,
                                                                  const BuildContext& context);

// The fast path over the game: refuses while the game runs and for anything but side counts,
// undoes earlier container changes, patches Ingredients_Obj.usx inside the container after
// saving paket.bak, removes the older tool's loose file, writes the marker and counts the sides
// again from the container. Every offset and size is checked before the first byte of the
// container is written, so a refusal leaves it as it was.
std::expected<std::vector<std::string>, std::string> fast_path_patch(const BuildGame& game,
                                                                     const BuildContext& context);

// Writes System\scct-torvel.txt, replacing an earlier one: the loose file's path, the rifle's
// side count, the bracket's segment count (0 below variant 2) and the container's path. The
// system's text on failure.
std::expected<void, std::string> write_torvel_marker(const BuildGame& game, const BuildContext& context);

}  // namespace bs
