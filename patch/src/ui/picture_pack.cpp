/*
 * Writes pictures into one flat run of bytes and finds one of them again without copying.
 * pack_pictures appends the magic, the count and each entry through put_le; find_packed_picture
 * reads the same fields in the same order through a PackReader, so a change on one side needs its
 * match on the other. There is no index: a lookup steps over every earlier entry.
 */
#include "ui/picture_pack.h"

namespace bs::ui {

namespace {

constexpr std::string_view kMagic = "BSPP";

// Lowest byte first: 0x0102 in 2 bytes becomes 02 01. Higher bytes are dropped, so the value must
// fit.
void put_le(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Reads forward through the pack; every read checks the bytes left first.
class PackReader {
 public:
  explicit PackReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // count may be at most 4, as the result has 32 bits. A failed read leaves pos_ unchanged.
  std::optional<std::uint32_t> le(std::size_t count) {
    if (count > left()) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) value |= static_cast<std::uint32_t>(bytes_[pos_ + i]) << (8 * i);
    pos_ += count;
    return value;
  }

  std::optional<std::span<const std::uint8_t>> take(std::size_t count) {
    if (count > left()) return std::nullopt;
    const auto part = bytes_.subspan(pos_, count);
    pos_ += count;
    return part;
  }

 private:
  // pos_ never passes the size, so the subtraction cannot wrap.
  std::size_t left() const { return bytes_.size() - pos_; }

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::vector<std::uint8_t> pack_pictures(std::span<const PackedPicture> pictures) {
  std::vector<std::uint8_t> out(kMagic.begin(), kMagic.end());
  put_le(out, pictures.size(), 4);
  for (const PackedPicture& picture : pictures) {
    put_le(out, static_cast<std::uint8_t>(picture.table), 1);
    put_le(out, picture.name.size(), 2);
    out.insert(out.end(), picture.name.begin(), picture.name.end());
    put_le(out, picture.bytes.size(), 4);
    out.insert(out.end(), picture.bytes.begin(), picture.bytes.end());
  }
  return out;
}

std::optional<std::span<const std::uint8_t>> find_packed_picture(std::span<const std::uint8_t> pack, PictureTable table,
                                                                 std::string_view name) {
  PackReader reader(pack);
  const auto magic = reader.take(kMagic.size());
  const auto count = reader.le(4);
  if (!magic || as_text(*magic) != kMagic || !count) return std::nullopt;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const auto entry_table = reader.le(1);
    const auto name_size = reader.le(2);
    const auto entry_name = name_size ? reader.take(*name_size) : std::nullopt;
    const auto size = reader.le(4);
    const auto bytes = size ? reader.take(*size) : std::nullopt;
    // A failed read does not stop the reads after it; this check does, before any of the values is
    // used.
    if (!entry_table || !entry_name || !bytes) return std::nullopt;
    // The result points into pack and is valid only as long as those bytes are.
    if (*entry_table == static_cast<std::uint8_t>(table) && as_text(*entry_name) == name) return bytes;
  }
  return std::nullopt;
}

}  // namespace bs::ui
