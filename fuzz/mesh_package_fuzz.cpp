// Arbitrary bytes as a package of static meshes: the jump-mark reader and the package self-check
// must answer with results or failure texts, never crash or allocate much; rewriting the marks
// of a package over an unchanged copy of itself must patch nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "selfcheck/package_check.h"
#include "staticmesh/mesh_jump_marks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  (void)bs::count_findings(bs::check_package_structure(bytes, "fuzz"));
  auto marks = bs::read_package_static_meshes(bytes);
  if (!marks) return 0;
  std::vector<std::uint8_t> same(bytes.begin(), bytes.end());
  auto patched = bs::rewrite_package_objects(bytes, same);
  if (!patched || *patched != 0) std::abort();
  return 0;
}
