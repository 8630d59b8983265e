#pragma once
// Wavefront OBJ texts for the model readers' tests: boxes and loose triangles, each with
// positions of its own, written line by line. Numbers are written as the shortest text that
// reads back as the same f32.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace bs::testkit {

using ObjPoint = std::array<float, 3>;

class ObjText {
 public:
  // The box from `low` to `high`: 8 positions and 6 quad faces over them, so its faces share
  // position numbers and edges. Corners are "p" only (texture and normal numbers follow p).
  ObjText& box(ObjPoint low, ObjPoint high);

  // One triangle over 3 new positions.
  ObjText& triangle(ObjPoint a, ObjPoint b, ObjPoint c);

  // One `v` line; gives its number (1-based, as faces name it).
  std::size_t position(ObjPoint p);

  // Any other line as it is (a line feed is added); `v` lines go through position().
  ObjText& line(std::string_view text);

  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::size_t positions_ = 0;
};

}  // namespace bs::testkit
