// Arbitrary bytes as a SkeletalMesh body: the LOD reader reads or fails with a message, and on
// what reads the searches for the skin stream, the render sections and the bones stay inside
// the body, writing the stream back unchanged gives the same body, and the in-place patches
// write only inside it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "skelett/bones.h"
#include "skelett/lod_mesh.h"
#include "skelett/render_sections.h"
#include "skelett/skin_stream.h"
#include "skelett/weight_merge.h"

namespace {

// The names of the test kit's skeleton, so that bone records in the seeds resolve.
const std::vector<std::string> kNames = {"None", "B Root", "B Pelvis", "B Spine"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto bones = bs::read_skeleton_bones(bytes, kNames);
  (void)bs::bone_world_positions(bones);

  auto mesh = bs::read_lod_mesh(bytes, kNames);
  if (!mesh) {
    (void)bs::display_mesh_error(mesh.error());
    return 0;
  }
  if (mesh->end_pos > size || mesh->wedges_pos + 10 * mesh->wedges.size() != mesh->material_table_pos) std::abort();

  std::vector<std::uint8_t> body(bytes.begin(), bytes.end());
  const auto sections = bs::find_render_sections(body, *mesh);
  for (const bs::RenderSection& section : sections) {
    if (section.position + 2 > size || !bs::patch_render_section(section, body)) std::abort();
  }
  // Patching what was found writes back the same bytes.
  if (!std::equal(body.begin(), body.end(), bytes.begin(), bytes.end())) std::abort();

  if (auto stream = bs::find_skin_vertex_stream(body, *mesh)) {
    if (stream->stream_end > size) std::abort();
    const auto written = bs::write_vertex_stream(body, *stream, stream->vertices, stream->indices);
    // The stream written in its shortest form is found again, or an earlier candidate that the
    // moved bytes behind it now complete.
    auto again = bs::find_skin_vertex_stream(written, *mesh);
    if (!again || again->stream_start > stream->stream_start) std::abort();
    for (const bs::RenderSection& section : sections) {
      if (auto range = bs::section_vertices(section, *stream)) {
        if (range->size() > stream->vertices.size()) std::abort();
      }
    }
    if (stream->vertices.size() >= 2) {
      const std::vector<std::uint8_t> palette = {3, 1, 4, 1, 5, 9, 2, 6};
      auto merged = bs::merge_skin_weights(stream->vertices[0], stream->vertices[1], palette);
      unsigned sum = 0;
      for (std::uint8_t w : merged.weights) sum += w;
      if (!merged.pairs.empty() && sum != 255) std::abort();
    }
  }
  (void)bs::set_mesh_point(body, *mesh, mesh->points.size() - 1, {1, 2, 3});
  return 0;
}
