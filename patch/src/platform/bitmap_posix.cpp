// Without GDI a DIB section is its pixels in memory, and GDI+ never runs.
#include "platform/bitmap.h"

#include <cstddef>
#include <limits>

namespace bs::platform {

Bitmap::~Bitmap() = default;

std::unique_ptr<Bitmap> create_dib_section(std::int32_t width, std::int32_t height) {
  if (width < 1 || height < 1) return nullptr;
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  // GDI refuses sections above 2 GiB; so does this side, so that both fail alike.
  if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return nullptr;
  std::unique_ptr<Bitmap> bitmap(new Bitmap(width, height));
  bitmap->memory_ = std::make_unique<std::uint8_t[]>(size);
  bitmap->bits_ = {bitmap->memory_.get(), size};
  return bitmap;
}

bool start_gdip_once() { return false; }

std::unique_ptr<Bitmap> decode_picture_gdip(std::span<const std::uint8_t>) { return nullptr; }

void draw_bitmap_stretched(std::uintptr_t, const Bitmap&, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}

}  // namespace bs::platform
