// Arbitrary bytes as a mesh part of the embedded bundle: the parse either fails with one of its
// three messages or returns a part whose vertices, indices and sections the bytes really held.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "dagent/bundle_part.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto part = bs::parse_bundle_part(std::span<const std::uint8_t>(data, size));
  if (!part) {
    const std::string& e = part.error();
    if (e != "kurz" && e != "Buendel zu kurz" && e != "Sectionname kaputt") std::abort();
    return 0;
  }
  std::size_t held = 12 + 32 * part->vertices.size() + 2 * part->indices.size();
  for (const auto& section : part->sections) held += 5 + section.material.size();
  if (held > size) std::abort();
  return 0;
}
