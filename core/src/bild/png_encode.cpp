// The PNG writer: 8-bit RGBA, not interlaced, each row with the filter that suits it best,
// deflated by zlib at level 6 into IDAT chunks.

#include <algorithm>
#include <limits>

#include <fmt/format.h>
#include <zlib.h>

#include "bild/png.h"
#include "bild/png_filter.h"
#include "bild/png_format.h"

namespace bs {
namespace {

using Error = std::unexpected<std::string>;

// Passed to deflateInit2 in Deflater::open, on zlib's scale of 0 (stored) to 9 (slowest,
// smallest).
constexpr int kCompressionLevel = 6;
// Size of the output buffer and so the most data one IDAT chunk carries: 262144 bytes.
constexpr std::size_t kIdatSize = 256 * 1024;

// Runs one zlib stream and appends its output to `out_` as IDAT chunks. The order is open, then
// write once per filtered row, then finish. `out_` is a reference, so the vector has to outlive
// this object.
class Deflater {
 public:
  explicit Deflater(std::vector<std::uint8_t>& out) : out_(out), buffer_(kIdatSize) {}
  ~Deflater() {
    if (open_) deflateEnd(&z_);
  }
  // zlib's internal state points back to its z_stream, and a copy would also call deflateEnd on
  // the same state a second time.
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  std::expected<void, std::string> open() {
    // Z_FILTERED suits filtered image rows: small differences, few long matches.
    if (deflateInit2(&z_, kCompressionLevel, Z_DEFLATED, 15, 8, Z_FILTERED) != Z_OK)
      return Error("PNG: zlib laesst sich nicht starten");
    open_ = true;
    z_.next_out = buffer_.data();
    z_.avail_out = static_cast<uInt>(buffer_.size());
    return {};
  }

  // Returns only once zlib has consumed the whole input, so the caller may overwrite `data` right
  // afterwards, as encode_png does with its row buffer.
  std::expected<void, std::string> write(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      // zlib counts input in 32 bits; hand it over in parts that fit.
      const std::size_t part = std::min<std::size_t>(size, std::numeric_limits<uInt>::max() / 2);
      z_.next_in = const_cast<Bytef*>(data);
      z_.avail_in = static_cast<uInt>(part);
      while (z_.avail_in > 0)
        if (auto r = step(Z_NO_FLUSH); !r) return r;
      data += part;
      size -= part;
    }
    return {};
  }

  std::expected<void, std::string> finish() {
    z_.next_in = nullptr;
    z_.avail_in = 0;
    // One Z_FINISH call may stop at a full buffer; step empties it, and the loop goes on until
    // Z_STREAM_END.
    while (!finished_)
      if (auto r = step(Z_FINISH); !r) return r;
    emit();
    return {};
  }

 private:
  std::expected<void, std::string> step(int flush) {
    const int ret = deflate(&z_, flush);
    if (ret == Z_STREAM_END) {
      // Z_BUF_ERROR only means that no progress was possible in this call, so it does not count as
      // a failure below.
      finished_ = true;
    } else if (ret != Z_OK && ret != Z_BUF_ERROR) {
      return Error(fmt::format("PNG: zlib meldet {}", z_.msg ? z_.msg : zError(ret)));
    }
    if (z_.avail_out == 0) emit();
    return {};
  }

  void emit() {
    const std::size_t used = buffer_.size() - z_.avail_out;
    // Nothing is pending when the stream ended exactly as the buffer filled, because step has
    // already emitted it; the test avoids an empty chunk.
    if (used > 0) png::append_chunk(out_, "IDAT", {buffer_.data(), used});
    z_.next_out = buffer_.data();
    z_.avail_out = static_cast<uInt>(buffer_.size());
  }

  std::vector<std::uint8_t>& out_;
  std::vector<std::uint8_t> buffer_;
  z_stream z_{};
  bool open_ = false;
  bool finished_ = false;
};

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_png(const RgbaImage& image) {
  const std::uint32_t width = image.width;
  const std::uint32_t height = image.height;
  if (width == 0 || height == 0 || width > png::kMaxUint31 || height > png::kMaxUint31)
    return Error(fmt::format("PNG: ein Bild von {}x{} laesst sich nicht schreiben", width, height));
  // Cannot overflow: with both sides at 2^31 - 1 the product is 2^64 - 2^34 + 4.
  const std::uint64_t expected = std::uint64_t{width} * height * 4;
  if (image.pixels.size() != expected)
    return Error(fmt::format("PNG: Bild {}x{} hat {} Byte statt {}", width, height, image.pixels.size(), expected));

  std::vector<std::uint8_t> out(png::kSignature.begin(), png::kSignature.end());
  // Bytes 10 to 12 stay zero: deflate, the standard filter method, no interlacing.
  std::uint8_t ihdr[13] = {};
  png::store_be32(ihdr, width);
  png::store_be32(ihdr + 4, height);
  ihdr[8] = 8;   // bits per sample
  ihdr[9] = 6;   // RGBA
  png::append_chunk(out, "IHDR", ihdr);

  const std::size_t stride = std::size_t{width} * 4;
  // One block holds the zero row (stride), the filtered row (stride + 1) and four candidate rows
  // (4 × stride). For width 2 that is 8 + 9 + 32 = 49 bytes.
  std::vector<std::uint8_t> work(stride * 6 + 1);
  std::uint8_t* zero_row = work.data();
  std::uint8_t* filtered = zero_row + stride;
  std::uint8_t* scratch = filtered + stride + 1;

  Deflater deflater(out);
  if (auto r = deflater.open(); !r) return Error(r.error());
  const std::uint8_t* prior = zero_row;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = image.pixels.data() + y * stride;
    png::filter_row_adaptive(row, prior, stride, 4, filtered, scratch);
    if (auto r = deflater.write(filtered, stride + 1); !r) return Error(r.error());
    // Filters predict from unfiltered bytes, so this points into the image and not at `filtered`.
    prior = row;
  }
  if (auto r = deflater.finish(); !r) return Error(r.error());
  png::append_chunk(out, "IEND", {});
  return out;
}

}  // namespace bs
