#pragma once
// The skin block ("Hautblock", magic "DAHT"): one Double Agent outfit skin, its skinned points
// and its triangles, as the program carries it in its embedded store.
//
// Layout, little-endian: "DAHT", u32 point count V, V 36-byte skin vertices, u32 triangle count
// T, T triangles of three u16 point numbers and a u16 kind. Bytes behind the last triangle are
// ignored.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "skelett/skin_vertex.h"

namespace bs {

// Three point numbers in winding order and the triangle's kind (1 routes it to the light
// materials). Neither is checked when read.
struct HautTriangle {
  std::array<std::uint16_t, 3> corners{};
  std::uint16_t kind = 0;

  friend bool operator==(const HautTriangle&, const HautTriangle&) = default;
};

struct ParsedHautblock {
  std::vector<SkinVertex> points;  // bone bytes are bones of the donor's own skeleton
  std::vector<HautTriangle> triangles;
  std::vector<std::array<std::uint8_t, 8>> extra;  // empty when read
  std::uint8_t rounding = 0;                       // 0 when read; set by the skin block lookup

  friend bool operator==(const ParsedHautblock&, const ParsedHautblock&) = default;
};

// The skin block, or "kein Hautblock" (fewer than 8 bytes or no "DAHT"), "Hautblock zu kurz"
// (the points with the triangle count do not fit), "Dreiecksliste zu kurz". Sizes are checked
// before anything is allocated.
std::expected<ParsedHautblock, std::string> read_hautblock(std::span<const std::uint8_t> bytes);

}  // namespace bs
