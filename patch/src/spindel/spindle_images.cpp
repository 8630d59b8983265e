/*
 * Turns the symbols around each linked-in DLL into a byte span for spindle_files() to name. A span
 * runs from begin up to, not including, end, and views the program's data without copying it.
 */
#include "spindel/spindle_images.h"

// Start and end of each image, placed by the assembler files the build generates.
extern "C" const std::uint8_t bs_spindle_d3d9_begin[];
extern "C" const std::uint8_t bs_spindle_d3d9_end[];
extern "C" const std::uint8_t bs_spindle_dinput8_begin[];
extern "C" const std::uint8_t bs_spindle_dinput8_end[];
extern "C" const std::uint8_t bs_spindle_dsound_begin[];
extern "C" const std::uint8_t bs_spindle_dsound_end[];
extern "C" const std::uint8_t bs_spindle_dsoal_aldrv_begin[];
extern "C" const std::uint8_t bs_spindle_dsoal_aldrv_end[];

namespace bs {

const SpindleImages& spindle_images() {
  // Filled by position, so the rows must keep the field order of SpindleImages.
  static const SpindleImages images{
      {bs_spindle_d3d9_begin, bs_spindle_d3d9_end},
      {bs_spindle_dinput8_begin, bs_spindle_dinput8_end},
      {bs_spindle_dsound_begin, bs_spindle_dsound_end},
      {bs_spindle_dsoal_aldrv_begin, bs_spindle_dsoal_aldrv_end},
  };
  return images;
}

}  // namespace bs
