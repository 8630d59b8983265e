#pragma once
// Floats in messages as plain decimal text: the shortest digits that read back as the same
// f32, never with an exponent (5.0 shows as "5", 0.00001 as "0.00001"), NaN as "NaN".

#include <string>

namespace bs {

std::string plain_float_text(float value);

}  // namespace bs
