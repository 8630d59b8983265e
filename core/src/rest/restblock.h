#pragma once
// The tail block ("Restblock") of a StaticMesh body: sections, collision nodes and faces,
// further arrays and, in the game's packages, a skip mark ("Sprungmarke") that holds the
// absolute file offset just past a lazily loaded payload.
//
// Every field is read with a named, bounded read, so a failure names the field and the
// position. Errors are plain German message texts; the mesh layer wraps them.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bs {

// One section: 22 raw bytes (first index at 8, lowest and highest vertex at 10 and 12,
// triangle and primitive counts at 14 and 16, all u16) and the material reference.
struct RestblockSection {
  std::int64_t material = 0;
  std::array<std::uint8_t, 22> raw{};

  friend bool operator==(const RestblockSection&, const RestblockSection&) = default;
};

// A collision node. `has_box` records whether the node had numbers when read: such a node
// carries a 25-byte attachment, a node without numbers only 8 bytes (the rest stay 0).
struct RestblockNode {
  std::vector<std::uint16_t> numbers;
  std::array<std::uint8_t, 25> attachment{};
  bool has_box = false;

  friend bool operator==(const RestblockNode&, const RestblockNode&) = default;
};

struct RestblockFace {
  std::vector<std::uint16_t> numbers;
  std::array<std::uint8_t, 25> box{};

  friend bool operator==(const RestblockFace&, const RestblockFace&) = default;
};

// Node and face numbers with this bit set name a triangle in their low 15 bits.
inline constexpr std::uint16_t kTriangleNumberBit = 0x8000;

struct Restblock {
  std::uint32_t tag_20ea = 0;
  std::uint32_t field_b4 = 0;
  std::vector<std::uint32_t> colours;  // present only when field_b4 is not 0
  std::uint32_t colour_revision = 0;
  std::vector<RestblockSection> sections;
  std::uint32_t tag_454c1406 = 0;
  std::vector<RestblockNode> nodes;
  std::vector<std::array<std::uint8_t, 12>> vectors;
  std::vector<std::int64_t> refs;
  std::vector<std::uint8_t> bytes;
  std::uint32_t field_b0 = 0;
  std::vector<RestblockFace> faces;
  std::uint32_t field_1dc = 0;
  bool has_lazy_payload = false;
  std::vector<std::uint8_t> lazy_payload;
  std::vector<std::uint8_t> tail;

  friend bool operator==(const Restblock&, const Restblock&) = default;
};

// The name of a field in messages: `text`, or "`text` `index``suffix`" when an index is
// given ("Knoten 3 Nummer"). Kept unformatted so that reads of long arrays format nothing
// unless they fail.
struct RestLabel {
  std::string_view text;
  std::optional<std::uint64_t> index;
  std::string_view suffix;

  RestLabel(const char* plain) : text(plain) {}
  RestLabel(std::string_view plain) : text(plain) {}
  RestLabel(std::string_view base, std::uint64_t i, std::string_view after = {})
      : text(base), index(i), suffix(after) {}

  std::string str() const;
};

// The read cursor of the tail block parser. Every read starts at `pos` and moves past what it
// read only on success.
struct RestCursor {
  std::span<const std::uint8_t> block;
  std::uint64_t pos = 0;

  std::uint64_t len() const { return block.size(); }

  std::expected<std::uint16_t, std::string> rest_read_u16(const RestLabel& label);
  std::expected<std::uint32_t, std::string> rest_read_u32(const RestLabel& label);
  std::expected<std::span<const std::uint8_t>, std::string> rest_read_bytes(std::uint64_t n,
                                                                              const RestLabel& label);
  std::expected<std::int64_t, std::string> rest_read_compact(const RestLabel& label);
  // A compact index that must lie between 0 and `bound`.
  std::expected<std::uint64_t, std::string> rest_read_count(std::uint64_t bound, const RestLabel& label);
};

// Parses a tail block. With `with_payload` the skip mark and the payload behind it are read
// (`block_offset` is the absolute file offset of the block's first byte); without, mark and
// payload stay part of `tail`.
std::expected<Restblock, std::string> parse_restblock(std::span<const std::uint8_t> block, bool with_payload,
                                                      std::uint64_t block_offset);

// Writes a parsed block back. The skip mark (when the block has a payload) is computed for a
// block starting at `start_offset` (0 when none is given).
std::vector<std::uint8_t> write_restblock(const Restblock& block,
                                          std::optional<std::uint64_t> start_offset = std::nullopt);

// Re-computes the skip mark of `block` for a block starting at `block_offset` whose payload is
// `payload_len` bytes long, writes it in place and returns it. On failure the block is unchanged.
std::expected<std::uint32_t, std::string> fix_skip_mark(std::span<std::uint8_t> block, std::uint64_t block_offset,
                                                        std::uint64_t payload_len);

}  // namespace bs
