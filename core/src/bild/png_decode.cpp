// The PNG reader: chunks, inflate through zlib, row filters, Adam7 and the expansion of every
// PNG form to 8-bit RGBA. Where the PNG format leaves room, it follows what the common reader
// does: a damaged critical chunk or missing image data is an error, a damaged or misplaced
// ancillary chunk is ignored, and nothing after the last row of the image is looked at.

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include <fmt/format.h>
#include <zlib.h>

#include "bild/png.h"
#include "bild/png_filter.h"
#include "bild/png_format.h"

namespace bs {
namespace {

using png::ColourType;
using png::load_be32;

using Bytes = std::span<const std::uint8_t>;
using Error = std::unexpected<std::string>;

// Deflate turns at most 2 bits into 258 bytes (one length and one distance code of a bit
// each), so compressed data of n bytes cannot hold more than about 1032 × n bytes of rows.
// A picture whose rows need more is refused before its buffer is allocated.
constexpr std::uint64_t kMaxInflateRatio = 1032;

struct Chunk {
  std::string_view type;
  Bytes data;
  Bytes type_and_data;  // what the CRC covers
  std::uint32_t stored_crc = 0;

  bool crc_ok() const { return png::chunk_crc(type_and_data) == stored_crc; }
  bool critical() const { return (type[0] & 0x20) == 0; }
};

class ChunkReader {
 public:
  ChunkReader(Bytes bytes, std::size_t pos) : bytes_(bytes), pos_(pos) {}

  std::expected<Chunk, std::string> next() {
    if (bytes_.size() - pos_ < 8) return Error(fmt::format("PNG: Datei endet vorzeitig bei Offset {}", pos_));
    const std::uint8_t* head = bytes_.data() + pos_;
    const std::uint32_t length = load_be32(head);
    if (length > png::kMaxUint31)
      return Error(fmt::format("PNG: Chunk-Laenge {} bei Offset {} ist ungueltig", length, pos_));
    for (std::size_t i = 4; i < 8; ++i) {
      const std::uint8_t c = head[i];
      if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
        return Error(fmt::format("PNG: ungueltiger Chunk-Typ bei Offset {}", pos_));
    }
    const std::string_view type(reinterpret_cast<const char*>(head + 4), 4);
    const std::size_t left = bytes_.size() - pos_ - 8;
    if (std::uint64_t{length} + 4 > left)
      return Error(fmt::format("PNG: Chunk {} endet vorzeitig (brauche {} Byte, habe {})", type,
                               std::uint64_t{length} + 4, left));
    Chunk chunk{type, bytes_.subspan(pos_ + 8, length), bytes_.subspan(pos_ + 4, length + 4),
                load_be32(head + 8 + length)};
    pos_ += 12 + std::size_t{length};
    return chunk;
  }

  // Sum of the data lengths of the run of IDAT chunks starting here, as far as their heads are
  // readable; it only bounds how much image data can follow, the chunks are checked when read.
  std::uint64_t idat_run_length(std::uint64_t first) const {
    std::uint64_t total = first;
    std::size_t pos = pos_;
    while (bytes_.size() - pos >= 12) {
      const std::uint8_t* head = bytes_.data() + pos;
      if (std::memcmp(head + 4, "IDAT", 4) != 0) break;
      const std::uint32_t length = load_be32(head);
      if (std::uint64_t{length} + 12 > bytes_.size() - pos) break;
      total += length;
      pos += 12 + std::size_t{length};
    }
    return total;
  }

 private:
  Bytes bytes_;
  std::size_t pos_;
};

struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t depth = 0;
  ColourType colour = ColourType::Grayscale;
  bool interlaced = false;
};

std::expected<Header, std::string> parse_header(const Chunk& chunk) {
  if (chunk.type != "IHDR") return Error(fmt::format("PNG: erster Chunk ist {} statt IHDR", chunk.type));
  if (chunk.data.size() != 13) return Error(fmt::format("PNG: IHDR mit {} Byte statt 13", chunk.data.size()));
  if (!chunk.crc_ok()) return Error("PNG: Chunk IHDR mit falscher Pruefsumme");
  const std::uint8_t* d = chunk.data.data();
  Header h;
  h.width = load_be32(d);
  h.height = load_be32(d + 4);
  h.depth = d[8];
  const std::uint8_t colour = d[9];
  if (h.width == 0 || h.height == 0 || h.width > png::kMaxUint31 || h.height > png::kMaxUint31)
    return Error(fmt::format("PNG: Bildgroesse {}x{} ist ungueltig", h.width, h.height));
  if (png::channels_of(colour) == 0) return Error(fmt::format("PNG: unbekannter Farbtyp {}", colour));
  if (!png::valid_depth(colour, h.depth))
    return Error(fmt::format("PNG: Bittiefe {} passt nicht zum Farbtyp {}", h.depth, colour));
  if (d[10] != 0) return Error(fmt::format("PNG: unbekannte Kompressionsmethode {}", d[10]));
  if (d[11] != 0) return Error(fmt::format("PNG: unbekannte Filtermethode {}", d[11]));
  if (d[12] > 1) return Error(fmt::format("PNG: unbekanntes Zeilensprungverfahren {}", d[12]));
  h.colour = static_cast<ColourType>(colour);
  h.interlaced = d[12] == 1;
  return h;
}

// What the chunks before the image data say about colours: the palette as RGBA (entries the
// file leaves out are opaque black, as are indices past the palette) and the transparent colour.
struct Colours {
  std::array<std::uint8_t, 256 * 4> palette{};
  unsigned palette_size = 0;
  bool have_palette = false;
  bool have_trns = false;
  std::array<std::uint16_t, 3> key{};  // grey in key[0]; red, green, blue for RGB

  Colours() {
    for (std::size_t i = 0; i < 256; ++i) palette[i * 4 + 3] = 255;
  }
};

std::expected<void, std::string> read_palette(const Header& h, const Chunk& chunk, Colours& colours) {
  if (!chunk.crc_ok()) return Error("PNG: Chunk PLTE mit falscher Pruefsumme");
  if (colours.have_palette) return Error("PNG: zweiter Chunk PLTE");
  colours.have_palette = true;
  if (h.colour != ColourType::Indexed) return {};  // only a suggestion for other forms
  const std::size_t length = chunk.data.size();
  if (length == 0 || length > 256 * 3 || length % 3 != 0)
    return Error(fmt::format("PNG: PLTE mit {} Byte ist ungueltig", length));
  // Entries beyond what the bit depth can index are never used.
  const unsigned count = std::min<unsigned>(static_cast<unsigned>(length / 3), 1u << h.depth);
  for (unsigned i = 0; i < count; ++i) std::memcpy(&colours.palette[i * 4], &chunk.data[i * 3], 3);
  colours.palette_size = count;
  return {};
}

// A tRNS chunk that is damaged, repeated, misplaced or of the wrong size is ignored; after
// one that was ignored, a later good one still counts.
void read_transparency(const Header& h, const Chunk& chunk, Colours& colours) {
  if (colours.have_trns || !chunk.crc_ok()) return;
  const Bytes d = chunk.data;
  switch (h.colour) {
    case ColourType::Indexed:
      if (!colours.have_palette || d.empty() || d.size() > colours.palette_size) return;
      for (std::size_t i = 0; i < d.size(); ++i) colours.palette[i * 4 + 3] = d[i];
      colours.have_trns = true;
      return;
    case ColourType::Grayscale:
      if (d.size() != 2) return;
      colours.key[0] = static_cast<std::uint16_t>(d[0] << 8 | d[1]);
      colours.have_trns = true;
      return;
    case ColourType::Rgb:
      if (d.size() != 6) return;
      for (std::size_t i = 0; i < 3; ++i) colours.key[i] = static_cast<std::uint16_t>(d[2 * i] << 8 | d[2 * i + 1]);
      colours.have_trns = true;
      return;
    default: return;  // the picture has its own alpha channel
  }
}

// The zlib stream spread over the IDAT chunks, read in exact amounts.
class ImageData {
 public:
  ImageData(ChunkReader& chunks, const Chunk& first) : chunks_(chunks), pending_(first) {}
  ~ImageData() {
    if (open_) inflateEnd(&z_);
  }
  ImageData(const ImageData&) = delete;
  ImageData& operator=(const ImageData&) = delete;

  std::expected<void, std::string> open() {
    if (inflateInit(&z_) != Z_OK) return Error("PNG: zlib laesst sich nicht starten");
    open_ = true;
    return {};
  }

  std::expected<void, std::string> read(std::uint8_t* out, std::size_t n) {
    z_.next_out = out;
    z_.avail_out = static_cast<uInt>(n);  // n is at most a row, which the memory limit bounds
    while (z_.avail_out > 0) {
      if (ended_) return Error("PNG: Bilddaten enden vorzeitig");
      if (z_.avail_in == 0) {
        if (auto fed = feed(); !fed) return fed;
        continue;
      }
      const int ret = inflate(&z_, Z_NO_FLUSH);
      if (ret == Z_STREAM_END) {
        ended_ = true;
      } else if (ret != Z_OK) {
        return Error(fmt::format("PNG: Bilddaten beschaedigt ({})", z_.msg ? z_.msg : zError(ret)));
      }
    }
    return {};
  }

 private:
  std::expected<void, std::string> feed() {
    Chunk chunk;
    if (pending_) {
      chunk = *pending_;
      pending_.reset();
    } else {
      auto next = chunks_.next();
      if (!next) return Error(next.error());
      if (next->type != "IDAT") return Error("PNG: Bilddaten enden vorzeitig");
      chunk = *next;
    }
    if (!chunk.crc_ok()) return Error("PNG: Chunk IDAT mit falscher Pruefsumme");
    z_.next_in = const_cast<Bytef*>(chunk.data.data());
    z_.avail_in = static_cast<uInt>(chunk.data.size());
    return {};
  }

  ChunkReader& chunks_;
  std::optional<Chunk> pending_;
  z_stream z_{};
  bool open_ = false;
  bool ended_ = false;
};

// Turns one unfiltered row of a pass into RGBA pixels `step` bytes apart.
class Expander {
 public:
  Expander(const Header& h, const Colours& c) : h_(h), c_(c) {}

  void row(const std::uint8_t* raw, std::uint32_t count, std::uint8_t* out, std::size_t step) const {
    const unsigned depth = h_.depth;
    switch (h_.colour) {
      case ColourType::Grayscale: {
        if (depth == 16) return;  // refused after reading
        const unsigned mask = (1u << depth) - 1;
        const unsigned scale = 255 / mask;
        const unsigned key = c_.have_trns ? (c_.key[0] & mask) : 0x100;  // 0x100 never matches
        for (std::uint32_t i = 0; i < count; ++i, out += step) {
          const unsigned v = sample(raw, i, depth);
          const auto g = static_cast<std::uint8_t>(v * scale);
          out[0] = out[1] = out[2] = g;
          out[3] = v == key ? 0 : 255;
        }
        return;
      }
      case ColourType::Indexed:
        for (std::uint32_t i = 0; i < count; ++i, out += step)
          std::memcpy(out, &c_.palette[sample(raw, i, depth) * 4], 4);
        return;
      case ColourType::Rgb:
        if (depth == 8) {
          const bool keyed = c_.have_trns;
          const unsigned kr = c_.key[0] & 0xFF, kg = c_.key[1] & 0xFF, kb = c_.key[2] & 0xFF;
          for (std::uint32_t i = 0; i < count; ++i, raw += 3, out += step) {
            out[0] = raw[0];
            out[1] = raw[1];
            out[2] = raw[2];
            out[3] = keyed && raw[0] == kr && raw[1] == kg && raw[2] == kb ? 0 : 255;
          }
        } else {
          for (std::uint32_t i = 0; i < count; ++i, raw += 6, out += step) {
            const bool clear = c_.have_trns && be16(raw) == c_.key[0] && be16(raw + 2) == c_.key[1] &&
                               be16(raw + 4) == c_.key[2];
            out[0] = raw[0];
            out[1] = raw[2];
            out[2] = raw[4];
            out[3] = clear ? 0 : 255;
          }
        }
        return;
      case ColourType::GrayscaleAlpha:
        if (depth == 16) return;  // refused after reading
        for (std::uint32_t i = 0; i < count; ++i, raw += 2, out += step) {
          out[0] = out[1] = out[2] = raw[0];
          out[3] = raw[1];
        }
        return;
      case ColourType::Rgba:
        if (depth == 8) {
          if (step == 4) {
            std::memcpy(out, raw, std::size_t{count} * 4);
            return;
          }
          for (std::uint32_t i = 0; i < count; ++i, raw += 4, out += step) std::memcpy(out, raw, 4);
        } else {
          for (std::uint32_t i = 0; i < count; ++i, raw += 8, out += step) {
            out[0] = raw[0];
            out[1] = raw[2];
            out[2] = raw[4];
            out[3] = raw[6];
          }
        }
        return;
    }
  }

 private:
  static unsigned be16(const std::uint8_t* p) { return unsigned{p[0]} << 8 | p[1]; }

  // Sample i of a row of one-sample pixels at depths 1 to 8, the leftmost in the high bits.
  static unsigned sample(const std::uint8_t* raw, std::uint32_t i, unsigned depth) {
    if (depth == 8) return raw[i];
    const std::size_t bit = std::size_t{i} * depth;
    return (raw[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
  }

  const Header& h_;
  const Colours& c_;
};

// The forms the program cannot use, named the way its message names them.
bool refused_form(const Header& h) {
  return h.depth == 16 && (h.colour == ColourType::Grayscale || h.colour == ColourType::GrayscaleAlpha);
}

std::expected<void, std::string> read_rows(const Header& h, ImageData& data, const Expander& expand,
                                           std::uint8_t* pixels, unsigned bits_per_pixel) {
  const unsigned bpp = std::max(1u, bits_per_pixel / 8);
  const std::size_t max_row = png::row_bytes(h.width, bits_per_pixel);
  const std::size_t stride = std::size_t{h.width} * 4;

  // 8-bit RGBA without interlace is the program's own form: each row is inflated straight into
  // the picture and unfiltered there against the row above.
  if (pixels != nullptr && h.colour == ColourType::Rgba && h.depth == 8 && !h.interlaced) {
    const std::vector<std::uint8_t> zero_row(max_row);
    for (std::uint32_t y = 0; y < h.height; ++y) {
      std::uint8_t filter = 0;
      std::uint8_t* row = pixels + y * stride;
      if (auto r = data.read(&filter, 1); !r) return r;
      if (auto r = data.read(row, max_row); !r) return r;
      const std::uint8_t* prior = y == 0 ? zero_row.data() : row - stride;
      if (!png::unfilter_row(filter, row, prior, max_row, bpp))
        return Error(fmt::format("PNG: unbekannter Zeilenfilter {} in Zeile {}", filter, y));
    }
    return {};
  }

  std::vector<std::uint8_t> rows(2 * (max_row + 1));
  std::uint8_t* current = rows.data();
  std::uint8_t* prior = rows.data() + max_row + 1;
  const std::span<const png::Pass> passes =
      h.interlaced ? std::span<const png::Pass>(png::kAdam7) : std::span<const png::Pass>(&png::kWholePicture, 1);
  for (const png::Pass& pass : passes) {
    const std::uint32_t columns = pass.columns(h.width);
    const std::uint32_t pass_rows = pass.rows(h.height);
    if (columns == 0 || pass_rows == 0) continue;
    const std::size_t length = png::row_bytes(columns, bits_per_pixel);
    std::fill_n(prior + 1, length, std::uint8_t{0});
    for (std::uint32_t r = 0; r < pass_rows; ++r) {
      if (auto read = data.read(current, length + 1); !read) return read;
      if (!png::unfilter_row(current[0], current + 1, prior + 1, length, bpp))
        return Error(fmt::format("PNG: unbekannter Zeilenfilter {} in Zeile {}", current[0], r));
      if (pixels != nullptr) {
        const std::size_t y = pass.y0 + std::size_t{r} * pass.dy;
        expand.row(current + 1, columns, pixels + y * stride + std::size_t{pass.x0} * 4, std::size_t{pass.dx} * 4);
      }
      std::swap(current, prior);
    }
  }
  return {};
}

const char* colour_type_name(ColourType colour) {
  switch (colour) {
    case ColourType::Grayscale: return "Grayscale";
    case ColourType::Rgb: return "Rgb";
    case ColourType::Indexed: return "Indexed";
    case ColourType::GrayscaleAlpha: return "GrayscaleAlpha";
    case ColourType::Rgba: return "Rgba";
  }
  return "?";
}

const char* depth_name(unsigned depth) {
  switch (depth) {
    case 1: return "One";
    case 2: return "Two";
    case 4: return "Four";
    case 8: return "Eight";
    default: return "Sixteen";
  }
}

}  // namespace

std::expected<RgbaImage, std::string> decode_png(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < png::kSignature.size() ||
      !std::equal(png::kSignature.begin(), png::kSignature.end(), bytes.begin()))
    return Error("PNG: keine PNG-Daten (Signatur fehlt)");
  ChunkReader chunks(bytes, png::kSignature.size());

  auto first = chunks.next();
  if (!first) return Error(first.error());
  auto header = parse_header(*first);
  if (!header) return Error(header.error());
  const Header& h = *header;

  Colours colours;
  std::optional<Chunk> idat;
  while (!idat) {
    auto chunk = chunks.next();
    if (!chunk) return Error(chunk.error());
    const std::string_view type = chunk->type;
    if (type == "IDAT") {
      idat = *chunk;
    } else if (type == "PLTE") {
      if (auto r = read_palette(h, *chunk, colours); !r) return Error(r.error());
    } else if (type == "tRNS") {
      read_transparency(h, *chunk, colours);
    } else if (type == "IHDR" || type == "IEND") {
      return Error(fmt::format("PNG: Chunk {} vor den Bilddaten", type));
    } else if (chunk->critical()) {
      return Error(fmt::format("PNG: unbekannter kritischer Chunk {}", type));
    }
  }
  if (h.colour == ColourType::Indexed && !colours.have_palette) return Error("PNG: PLTE fehlt vor den Bilddaten");

  // The picture's offsets are computed in 32 bits; a size that does not fit is refused before
  // anything is allocated for it.
  const std::uint64_t pixel_bytes = std::uint64_t{h.width} * h.height * 4;
  if (pixel_bytes > std::numeric_limits<std::uint32_t>::max())
    return Error(fmt::format("PNG {}x{}: {} Byte sind zu viel fuer ein Bild", h.width, h.height, pixel_bytes));

  const unsigned bits_per_pixel = png::channels_of(static_cast<std::uint8_t>(h.colour)) * h.depth;
  const std::uint64_t max_row = png::row_bytes(h.width, bits_per_pixel);
  if (2 * (max_row + 1) > kPngReaderMemoryLimit)
    return Error(fmt::format("PNG: Zeilen von {} Byte ueberschreiten die Speichergrenze von {} Byte", max_row,
                             kPngReaderMemoryLimit));
  std::uint64_t filtered_bytes = 0;
  for (const png::Pass& pass : h.interlaced ? std::span<const png::Pass>(png::kAdam7)
                                            : std::span<const png::Pass>(&png::kWholePicture, 1)) {
    const std::uint32_t columns = pass.columns(h.width);
    if (columns != 0) filtered_bytes += std::uint64_t{pass.rows(h.height)} * (png::row_bytes(columns, bits_per_pixel) + 1);
  }
  const std::uint64_t compressed = chunks.idat_run_length(idat->data.size());
  if (filtered_bytes > compressed * kMaxInflateRatio + kMaxInflateRatio)
    return Error(fmt::format("PNG: {} Byte Bilddaten reichen nicht fuer ein Bild von {}x{}", compressed, h.width,
                             h.height));

  const Expander expand(h, colours);
  // The bound above still lets a short file claim a huge picture: a 1-bit row is 32 times smaller
  // than its pixels. A picture larger than the reader's memory limit is allocated only once its
  // data has been inflated and unfiltered to the last row without error.
  if (!refused_form(h) && pixel_bytes > kPngReaderMemoryLimit) {
    ChunkReader trial_chunks = chunks;
    ImageData trial(trial_chunks, *idat);
    if (auto r = trial.open(); !r) return Error(r.error());
    if (auto r = read_rows(h, trial, expand, nullptr, bits_per_pixel); !r) return Error(r.error());
  }

  RgbaImage image;
  image.width = h.width;
  image.height = h.height;
  if (!refused_form(h)) image.pixels.assign(static_cast<std::size_t>(pixel_bytes), 0);

  ImageData data(chunks, *idat);
  if (auto r = data.open(); !r) return Error(r.error());
  if (auto r = read_rows(h, data, expand, image.pixels.empty() ? nullptr : image.pixels.data(), bits_per_pixel); !r)
    return Error(r.error());

  if (refused_form(h))
    return Error(fmt::format("PNG-Form {}/{} kann ich nicht lesen", colour_type_name(ColourType::GrayscaleAlpha),
                             depth_name(h.depth)));
  return image;
}

}  // namespace bs
