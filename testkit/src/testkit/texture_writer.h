#pragma once
// Writes `Texture` export bodies the way the game stores them, for tests of everything that reads
// or rewrites textures: the size and format properties, then the mip levels with jump marks for
// the body's place in the package. Levels can come from the program's own mip encoder, so the
// bodies hold real DXT data that decodes back to the picture.

#include <cstdint>
#include <vector>

#include "bild/rgba_image.h"
#include "testkit/files.h"
#include "testkit/package_builder.h"
#include "textur/texture_types.h"

namespace bs::testkit {

// The levels of `image` in `format` as the program's mip chain makes them (halved while both
// sides are greater than `min_side`). The format must be one the encoder writes.
std::vector<TextureMip> encoded_mips(const RgbaImage& image, TextureFormat format, std::uint32_t min_side = 1);

// A Texture body: USize, VSize, UClamp and VClamp (IntProperty) and UBits, VBits and Format
// (ByteProperty) of the first level, "None", then the levels with jump marks for a body that
// starts at the absolute file offset `base`.
Bytes texture_body(PackageBuilder& b, TextureFormat format, const std::vector<TextureMip>& mips, std::uint32_t base);

// The same with the size properties given apart from the levels (for a body without levels).
Bytes texture_body_sized(PackageBuilder& b, TextureFormat format, std::uint32_t width, std::uint32_t height,
                         const std::vector<TextureMip>& mips, std::uint32_t base);

}  // namespace bs::testkit
