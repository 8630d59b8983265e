#pragma once
// The in-game DLL images exactly as the build made them from spindle/, linked into the program
// as data (cmake/SpindleImages.cmake).

#include <cstdint>
#include <span>

namespace bs {

struct SpindleImages {
  std::span<const std::uint8_t> d3d9;
  std::span<const std::uint8_t> dinput8;
  std::span<const std::uint8_t> dsound;
  std::span<const std::uint8_t> dsoal_aldrv;
};

const SpindleImages& spindle_images();

}  // namespace bs
