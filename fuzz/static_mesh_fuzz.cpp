// Arbitrary bytes as a StaticMesh body: what reads must write back to bytes that read to the
// same record, its tail block must parse and write back to a block that parses the same, and an
// append-only edit of it must either pass or fail with a message, never crash or allocate much.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "rest/restblock.h"
#include "staticmesh/gentle_rebuild.h"
#include "staticmesh/static_mesh.h"

namespace {

// A name table like a game package's: the property list may close at either "None".
const std::string kNames[] = {"None", "StaticMesh", "None"};

// `base` is the block's offset as if the input were a whole package, so the marks the test
// kit writes for a body at offset 0 (or a lone block) read as right.
void tail_block_round_trip(std::span<const std::uint8_t> rest, std::uint64_t base) {
  for (const bool with_payload : {false, true}) {
    auto block = bs::parse_restblock(rest, with_payload, base);
    if (!block) continue;
    const std::vector<std::uint8_t> written = bs::write_restblock(*block, base);
    auto again = bs::parse_restblock(written, with_payload, base);
    if (!again || !(*again == *block)) std::abort();
    if (with_payload) {
      // Re-marking a block at the place it was read from gives the mark it holds.
      std::vector<std::uint8_t> copy(rest.begin(), rest.end());
      auto mark = bs::fix_skip_mark(copy, base, block->lazy_payload.size());
      if (!mark || !std::equal(copy.begin(), copy.end(), rest.begin(), rest.end())) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  auto mesh = bs::read_static_mesh(bytes, kNames);
  if (!mesh) {
    (void)bs::display_mesh_error(mesh.error());
    (void)bs::debug_mesh_error(mesh.error());
    tail_block_round_trip(bytes, 0);
    return 0;
  }
  // Floats may be NaN, so the records are compared through their written bytes.
  const std::vector<std::uint8_t> written = bs::write_static_mesh(*mesh);
  auto again = bs::read_static_mesh(written, kNames);
  if (!again || bs::write_static_mesh(*again) != written) std::abort();
  tail_block_round_trip(mesh->rest, bytes.size() - mesh->rest.size());

  // Append one vertex and one triangle on it, as the mesh builders do.
  if (mesh->vertices.size() < 65'535) {
    std::vector<bs::StaticMeshVertex> vertices = mesh->vertices;
    vertices.push_back({});
    std::vector<std::uint16_t> indices = mesh->indices;
    const auto last = static_cast<std::uint16_t>(vertices.size() - 1);
    indices.insert(indices.end(), {last, last, last});
    if (auto edited = bs::apply_gentle_rebuild(*mesh, std::move(vertices), std::move(indices)); edited) {
      (void)bs::write_static_mesh(*mesh);
    }
  }
  return 0;
}
