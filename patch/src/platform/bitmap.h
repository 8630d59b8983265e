#pragma once
// Pictures ready to be drawn by the window. On Windows a Bitmap owns a GDI bitmap: a 32-bit
// top-down DIB section made here from pixels, or the bitmap GDI+ made from JPEG or PNG bytes.
// Elsewhere there is no GDI, and a "DIB section" is the same pixel layout kept in memory, so
// that the portable code that fills one runs and is tested the same way on both sides.
// Everything here runs on the window's thread.

#include <cstdint>
#include <memory>
#include <span>

namespace bs::platform {

class Bitmap {
 public:
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  ~Bitmap();  // deletes the GDI bitmap

  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }

  // The HBITMAP on Windows; 0 elsewhere.
  std::uintptr_t handle() const { return handle_; }

  // The pixels, rows from top to bottom, bytes blue, green, red, alpha per pixel; empty for a
  // bitmap whose memory the system does not hand out (one made by GDI+ may not be a DIB section).
  std::span<std::uint8_t> bits() { return bits_; }
  std::span<const std::uint8_t> bits() const { return bits_; }

 private:
  friend std::unique_ptr<Bitmap> create_dib_section(std::int32_t, std::int32_t);
  friend std::unique_ptr<Bitmap> decode_picture_gdip(std::span<const std::uint8_t>);
  Bitmap(std::int32_t width, std::int32_t height) : width_(width), height_(height) {}

  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::uintptr_t handle_ = 0;
  std::span<std::uint8_t> bits_;
  std::unique_ptr<std::uint8_t[]> memory_;  // the pixels where there is no GDI
};

// A 32-bit top-down DIB section of width x height pixels, all bytes 0 (40-byte header, negative
// height, one plane, uncompressed). Nothing when a side is not positive or the system refuses.
std::unique_ptr<Bitmap> create_dib_section(std::int32_t width, std::int32_t height);

// Whether GDI+ runs on this thread: the first call on a thread starts it (version 1, no debug
// callback, background thread and external codecs allowed) and remembers the answer; later
// calls give the remembered answer. GDI+ is never shut down. Always false where there is no GDI+.
bool start_gdip_once();

// A JPEG or PNG held in memory, decoded by GDI+ from a memory stream over a copy of the bytes
// and made a GDI bitmap over an opaque black background. Nothing when GDI+ does not run or the
// bytes do not decode; always nothing where there is no GDI+.
std::unique_ptr<Bitmap> decode_picture_gdip(std::span<const std::uint8_t> bytes);

// Stretches the whole bitmap onto the device context `dc` (an HDC) at (x, y) with the given
// size: the bitmap is selected into a compatible memory DC and copied with StretchBlt (SRCCOPY)
// in HALFTONE mode with the brush origin at 0, 0. Does nothing where there is no GDI.
void draw_bitmap_stretched(std::uintptr_t dc, const Bitmap& bitmap, std::int32_t x, std::int32_t y,
                           std::int32_t width, std::int32_t height);

}  // namespace bs::platform
