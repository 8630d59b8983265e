#pragma once
// A picture that replaces a Texture export of a package.

#include <string>

#include "bild/rgba_image.h"

namespace bs {

struct Sheet {
  std::string name;  // the export's object name, matched exactly and case-sensitively
  RgbaImage image;

  friend bool operator==(const Sheet&, const Sheet&) = default;
};

}  // namespace bs
