/*
 * Builds the OBJ text by appending lines while counting the positions written, so that faces can
 * name them by number.
 */
#include "testkit/obj_text.h"

#include <fmt/format.h>

namespace bs::testkit {

std::size_t ObjText::position(ObjPoint p) {
  text_ += fmt::format("v {} {} {}\n", p[0], p[1], p[2]);
  return ++positions_;
}

ObjText& ObjText::box(ObjPoint low, ObjPoint high) {
  // Corner i takes x from bit 0, y from bit 1 and z from bit 2 (0 low, 1 high).
  const std::size_t first = positions_ + 1;
  // The loop order gives corner i the number first + i, which the faces below rely on.
  for (int i = 0; i < 8; ++i) {
    position({(i & 1) ? high[0] : low[0], (i & 2) ? high[1] : low[1], (i & 4) ? high[2] : low[2]});
  }
  // Corners run counterclockwise seen from outside when low is below high. In a first box, {0, 2,
  // 3, 1} becomes "f 1 3 4 2".
  static constexpr int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& face : kFaces) {
    text_ += fmt::format("f {} {} {} {}\n", first + face[0], first + face[1], first + face[2], first + face[3]);
  }
  return *this;
}

ObjText& ObjText::triangle(ObjPoint a, ObjPoint b, ObjPoint c) {
  // Separate statements fix the order of the `v` lines; as arguments of one call they could run in
  // any order.
  const std::size_t ia = position(a);
  const std::size_t ib = position(b);
  const std::size_t ic = position(c);
  text_ += fmt::format("f {} {} {}\n", ia, ib, ic);
  return *this;
}

ObjText& ObjText::line(std::string_view text) {
  text_ += text;
  text_ += '\n';
  return *this;
}

}  // namespace bs::testkit
