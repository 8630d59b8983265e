#pragma once
// Texture jump marks across a whole package. Every mip of a `Texture` body stores the absolute
// file offset just past its data; when bodies move, the marks behind the change go stale. The
// check compares them with the positions the exports now have; the refresh writes every
// texture body again for its position, in place, all or nothing.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace bs {

inline constexpr std::size_t kMaxWrongMarkNames = 12;

struct TextureMarkCheck {
  std::size_t right = 0;            // textures whose marks all match
  std::vector<std::string> wrong;   // object names of the first (at most 12) with a wrong mark

  friend bool operator==(const TextureMarkCheck&, const TextureMarkCheck&) = default;
};

// Takes part: every export of class exactly "Texture" whose body lies inside the file and reads.
// Error: the package reader's text.
std::expected<TextureMarkCheck, std::string> check_texture_jump_marks(std::span<const std::uint8_t> package);

// Rewrites every taking-part texture body at its own serial offset and returns how many bodies
// changed. A rewrite that would change a body's length fails with "{}: {} statt {} B" (object
// name, new length, old length); on any error the bytes stay as they were.
std::expected<std::size_t, std::string> refresh_texture_jump_marks(std::vector<std::uint8_t>& package);

}  // namespace bs
