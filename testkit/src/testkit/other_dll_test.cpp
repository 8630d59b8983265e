#include "testkit/other_dll.h"

#include <gtest/gtest.h>

#include "testkit/pe_image.h"

namespace bs::testkit {
namespace {

// The DLL reads as a real one: x86, the DLL flag, and the version resource naming its product
// (or none), through the same reader that checks the spindle's own DLLs.
TEST(OtherProgramDll, IsARealDllOfAnotherProduct) {
  const Bytes named = other_program_dll("the game's d3d9", "Direct3D 9 Wrapper");
  const auto image = read_pe_image(named);
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->machine, kPeMachineI386);
  EXPECT_TRUE(image->is_dll());
  ASSERT_TRUE(image->version);
  EXPECT_EQ(image->version->strings.at("ProductName"), "Direct3D 9 Wrapper");
  EXPECT_EQ(image->version->strings.at("ProductVersion"), "1.0.0.0");
  EXPECT_EQ(image->version->product_version_ms, 0x00010000u);

  const auto bare = read_pe_image(other_program_dll("the game's dsound"));
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_TRUE(bare->is_dll());
  EXPECT_FALSE(bare->version);
}

// Each text gives a file of its own and comes back from it; any other bytes give no text.
TEST(OtherProgramDll, GivesItsTextBackAndNothingElse) {
  const Bytes first = other_program_dll("the game's d3d9", "Direct3D 9 Wrapper");
  const Bytes second = other_program_dll("the game's d3d9, updated", "Direct3D 9 Wrapper");
  EXPECT_NE(first, second);
  EXPECT_EQ(other_program_dll_text(first), "the game's d3d9");
  EXPECT_EQ(other_program_dll_text(second), "the game's d3d9, updated");
  EXPECT_EQ(other_program_dll_text(other_program_dll("")), "");

  Bytes changed = first;
  changed[0x40] ^= 1;
  Bytes cut(first.begin(), first.end() - 1);
  Bytes longer = first;
  longer.push_back(0);
  for (const Bytes& other : {changed, cut, longer, bytes_of("the game's d3d9"), Bytes{}}) {
    EXPECT_FALSE(other_program_dll_text(other));
  }
}

}  // namespace
}  // namespace bs::testkit
