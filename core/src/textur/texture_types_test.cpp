/*
 * Checks that texture_format_name gives the listed byte codes fixed names, and that a code without
 * a name keeps its raw byte: 200 is tagged Other and prints as "Format 200".
 */
#include "textur/texture_types.h"

#include <gtest/gtest.h>

namespace bs {
namespace {

TEST(TextureFormat, NamesKnownCodesAndCarriesOthers) {
  EXPECT_EQ(texture_format_name(TextureFormat::from_byte(0)), "P8");
  EXPECT_EQ(texture_format_name(TextureFormat::from_byte(3)), "DXT1");
  EXPECT_EQ(texture_format_name(TextureFormat::from_byte(11)), "RRRGGGBBB");
  EXPECT_EQ(texture_format_name(TextureFormat::from_byte(12)), "V8U8");
  const TextureFormat other = TextureFormat::from_byte(200);
  EXPECT_EQ(other.tag, TextureFormatTag::Other);
  EXPECT_EQ(other.raw, 200);
  EXPECT_EQ(texture_format_name(other), "Format 200");
}

}  // namespace
}  // namespace bs
