// DIB sections, GDI+ decoding and stretching with GDI.
#include "platform/bitmap.h"

#include <windows.h>
#include <objidl.h>
#include <shlwapi.h>
#include <gdiplus.h>

#include <cstddef>
#include <limits>
#include <optional>

namespace bs::platform {

namespace {

namespace gdip = Gdiplus::DllExports;

// The pixels of a GDI bitmap when it is a 32-bit top-down DIB section, else none.
std::span<std::uint8_t> dib_section_bits(HBITMAP bitmap) {
  DIBSECTION section{};
  // For a bitmap that is no DIB section GetObjectW fills in just the smaller BITMAP and returns
  // that size, so the comparison tells the two kinds apart.
  if (GetObjectW(bitmap, sizeof(section), &section) != sizeof(section)) return {};
  if (section.dsBm.bmBits == nullptr || section.dsBm.bmBitsPixel != 32 || section.dsBmih.biHeight >= 0) return {};
  const std::size_t size = static_cast<std::size_t>(section.dsBm.bmWidthBytes) * section.dsBm.bmHeight;
  return {static_cast<std::uint8_t*>(section.dsBm.bmBits), size};
}

// Releases the stream and disposes of the GDI+ image on every way out.
struct GdipDecoding {
  IStream* stream = nullptr;
  Gdiplus::GpBitmap* image = nullptr;
  // The image goes first, because GDI+ may read from the stream for as long as the image exists.
  ~GdipDecoding() {
    if (image != nullptr) gdip::GdipDisposeImage(image);
    if (stream != nullptr) stream->Release();
  }
};

}  // namespace

Bitmap::~Bitmap() {
  // For a DIB section this also frees the pixel memory, so spans taken from bits() end with the
  // bitmap. The bitmap must not be selected into a device context at this point, or the deletion
  // fails.
  if (handle_ != 0) DeleteObject(reinterpret_cast<HBITMAP>(handle_));
}

std::unique_ptr<Bitmap> create_dib_section(std::int32_t width, std::int32_t height) {
  if (width < 1 || height < 1) return nullptr;
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  // Limits a section to 2147483647 bytes: 20000 x 20000 pixels need 1600000000 and pass, 30000 x
  // 20000 need 2400000000 and are refused.
  if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (section == nullptr || bits == nullptr) {
    if (section != nullptr) DeleteObject(section);
    return nullptr;
  }
  // The constructor is private and open to this friend function but not to std::make_unique, hence
  // the plain new.
  std::unique_ptr<Bitmap> bitmap(new Bitmap(width, height));
  bitmap->handle_ = reinterpret_cast<std::uintptr_t>(section);
  bitmap->bits_ = {static_cast<std::uint8_t*>(bits), size};
  return bitmap;
}

bool start_gdip_once() {
  // A failed start is remembered as well, so it is not tried again on the same thread.
  thread_local std::optional<bool> running;
  if (!running) {
    Gdiplus::GdiplusStartupInput input;  // version 1, no debug callback, nothing suppressed
    ULONG_PTR token = 0;                 // GDI+ is never shut down, so the token is not kept
    running = Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
  }
  return *running;
}

std::unique_ptr<Bitmap> decode_picture_gdip(std::span<const std::uint8_t> bytes) {
  if (!start_gdip_once()) return nullptr;
  // SHCreateMemStream takes its length as a UINT; a larger size would be cut short by the cast
  // below.
  if (bytes.size() > std::numeric_limits<UINT>::max()) return nullptr;
  GdipDecoding decoding;
  // The memory stream keeps its own copy of the bytes.
  decoding.stream = SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()));
  if (decoding.stream == nullptr) return nullptr;
  if (gdip::GdipCreateBitmapFromStream(decoding.stream, &decoding.image) != Gdiplus::Ok || decoding.image == nullptr) {
    return nullptr;
  }
  UINT width = 0;
  UINT height = 0;
  if (gdip::GdipGetImageWidth(decoding.image, &width) != Gdiplus::Ok ||
      gdip::GdipGetImageHeight(decoding.image, &height) != Gdiplus::Ok) {
    return nullptr;
  }
  if (width > static_cast<UINT>(std::numeric_limits<std::int32_t>::max()) ||
      height > static_cast<UINT>(std::numeric_limits<std::int32_t>::max())) {
    return nullptr;
  }
  HBITMAP made = nullptr;
  if (gdip::GdipCreateHBITMAPFromBitmap(decoding.image, &made, 0xFF000000) != Gdiplus::Ok || made == nullptr) {
    return nullptr;
  }
  std::unique_ptr<Bitmap> bitmap(new Bitmap(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)));
  bitmap->handle_ = reinterpret_cast<std::uintptr_t>(made);
  // An empty span is no failure here, since drawing goes through the handle.
  bitmap->bits_ = dib_section_bits(made);
  return bitmap;
}

void draw_bitmap_stretched(std::uintptr_t dc, const Bitmap& bitmap, std::int32_t x, std::int32_t y,
                           std::int32_t width, std::int32_t height) {
  HDC target = reinterpret_cast<HDC>(dc);
  HDC source = CreateCompatibleDC(target);
  if (source == nullptr) return;
  // The previous object is kept so that the bitmap can leave the memory context before that is
  // deleted; a bitmap can be selected into just one context at a time.
  HGDIOBJ previous = SelectObject(source, reinterpret_cast<HBITMAP>(bitmap.handle()));
  // HALFTONE requires the brush origin to be set after it, so the next line has to follow this
  // one. Both settings remain on the target after the return.
  SetStretchBltMode(target, HALFTONE);
  SetBrushOrgEx(target, 0, 0, nullptr);
  StretchBlt(target, x, y, width, height, source, 0, 0, bitmap.width(), bitmap.height(), SRCCOPY);
  SelectObject(source, previous);
  DeleteDC(source);
}

}  // namespace bs::platform
