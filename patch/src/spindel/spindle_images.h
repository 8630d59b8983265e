#pragma once
// The in-game DLL images exactly as the build made them from spindle/. The definition is
// generated at build time from the built files (cmake/embed_spindle_images.cmake).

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
