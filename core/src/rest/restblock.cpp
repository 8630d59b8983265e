/*
 * Parses a block of counted arrays and tagged fields into a Restblock and writes it back in the
 * same order. Parsing runs one RestCursor through a fixed sequence of readers; the first failure
 * ends it with a message naming the field. Bytes behind the known part are kept as the tail, which
 * lets the writer reproduce them. A payload may follow the fields, led by a mark with an absolute
 * offset, so reading, writing and fix_skip_mark need to know where the block starts.
 */
#include "rest/restblock.h"

#include <algorithm>
#include <fmt/format.h>
#include <limits>

#include "reader/byte_writer.h"

namespace bs {

namespace {

// Upper bounds of the counts; a count above its bound means the block is not what we think.
constexpr std::uint64_t kMaxColours = 65'535;
// The bounds are inclusive and apply to the count alone. Whether that many entries really fit
// shows only when they are read.
constexpr std::uint64_t kMaxSections = 4'096;
constexpr std::uint64_t kMaxNodes = 1'000'000;
constexpr std::uint64_t kMaxNumbers = 65'535;
constexpr std::uint64_t kMaxVectors = 1'000'000;
constexpr std::uint64_t kMaxRefs = 100'000;
constexpr std::uint64_t kMaxBytes = 10'000'000;
constexpr std::uint64_t kMaxFaces = 1'000'000;
constexpr std::uint64_t kMaxPayload = 10'000'000;

// Attachment sizes in bytes. A node has the longer or the shorter form, while a face uses the
// longer one in each case.
constexpr std::uint64_t kAttachmentWithBox = 25;
constexpr std::uint64_t kAttachmentWithoutBox = 8;

// Reserves room for `count` entries, but never more than the bytes left could hold when each
// entry takes at least `min_entry_bytes`.
template <typename T>
void reserve_bounded(std::vector<T>& list, std::uint64_t count, const RestCursor& cur, std::uint64_t min_entry_bytes) {
  // The inner min keeps the subtraction from wrapping if the cursor lies beyond the end; `left` is
  // then 0.
  const std::uint64_t left = cur.len() - std::min(cur.pos, cur.len());
  // A claimed count of 1,000,000 with 120 bytes left and 12 per entry reserves only 10 places, so
  // a damaged count cannot force a huge allocation.
  list.reserve(static_cast<std::size_t>(std::min(count, left / min_entry_bytes)));
}

// Reads the numbers of one node or face; `base` and `i` name that owner in an error, as in "Knoten
// 3 Nummer".
std::expected<std::vector<std::uint16_t>, std::string> read_numbers(RestCursor& cur, std::uint64_t count,
                                                                    std::string_view base, std::uint64_t i) {
  std::vector<std::uint16_t> numbers;
  reserve_bounded(numbers, count, cur, 2);
  for (std::uint64_t n = 0; n < count; ++n) {
    auto number = cur.rest_read_u16(RestLabel(base, i, " Nummer"));
    if (!number) return std::unexpected(number.error());
    numbers.push_back(*number);
  }
  return numbers;
}

}  // namespace

// The suffix brings its own leading space: "Section", 4 and " Material" give "Section 4 Material".
// Without an index the suffix is not used.
std::string RestLabel::str() const {
  if (!index) return std::string(text);
  return fmt::format("{} {}{}", text, *index, suffix);
}

std::expected<std::span<const std::uint8_t>, std::string> RestCursor::rest_read_bytes(std::uint64_t n,
                                                                                        const RestLabel& label) {
  // The order matters: only once `pos` is known to be within the block can len() - pos not wrap.
  // Comparing `n` with that difference also avoids the sum pos + n. The cursor stays in place on
  // failure, and the message gives the length of the whole block, not the bytes left.
  if (pos > len() || n > len() - pos) {
    return std::unexpected(fmt::format("{}: braucht {} Byte bei {}, hat {}", label.str(), n, pos, len()));
  }
  // The result is a view into the block, so callers that keep the data have to copy it.
  auto run = block.subspan(static_cast<std::size_t>(pos), static_cast<std::size_t>(n));
  pos += n;
  return run;
}

std::expected<std::uint16_t, std::string> RestCursor::rest_read_u16(const RestLabel& label) {
  auto run = rest_read_bytes(2, label);
  if (!run) return std::unexpected(run.error());
  return static_cast<std::uint16_t>((*run)[0] | ((*run)[1] << 8));
}

std::expected<std::uint32_t, std::string> RestCursor::rest_read_u32(const RestLabel& label) {
  auto run = rest_read_bytes(4, label);
  if (!run) return std::unexpected(run.error());
  const auto& b = *run;
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::expected<std::int64_t, std::string> RestCursor::rest_read_compact(const RestLabel& label) {
  // Takes a single byte and moves the cursor, so when a later byte is missing the earlier ones
  // stay consumed and the message names the position of the gap.
  auto next = [&]() -> std::expected<std::uint8_t, std::string> {
    if (pos >= len()) return std::unexpected(fmt::format("{}: Ende bei {}", label.str(), pos));
    return block[static_cast<std::size_t>(pos++)];
  };
  auto first = next();
  if (!first) return std::unexpected(first.error());
  const bool negative = (*first & 0x80) != 0;
  // Six value bits come from the first byte and seven from each further one, at shifts 6, 13, 20
  // and 27. 0xC0 0x01 has the sign bit set and yields -(1 << 6) = -64.
  std::int64_t magnitude = *first & 0x3F;
  bool more = (*first & 0x40) != 0;
  // At most four further bytes: the fifth ends the value whatever its bit 7 says.
  for (int shift = 6; more && shift <= 27; shift += 7) {
    auto b = next();
    if (!b) return std::unexpected(b.error());
    magnitude |= static_cast<std::int64_t>(*b & 0x7F) << shift;
    more = (*b & 0x80) != 0;
  }
  return negative ? -magnitude : magnitude;
}

std::expected<std::uint64_t, std::string> RestCursor::rest_read_count(std::uint64_t bound, const RestLabel& label) {
  auto value = rest_read_compact(label);
  if (!value) return std::unexpected(value.error());
  // A value equal to the bound is still accepted. The position in the message is the one after the
  // count, because the cursor has already passed it.
  if (*value < 0 || static_cast<std::uint64_t>(*value) > bound) {
    return std::unexpected(fmt::format("{}: {} ist keine plausible Anzahl (bei {})", label.str(), *value, pos));
  }
  return static_cast<std::uint64_t>(*value);
}

namespace {

using Status = std::expected<void, std::string>;

// Carries the error over to a caller with another result type. The text is moved out, so `result`
// must not be used afterwards.
template <typename T>
std::unexpected<std::string> fail(std::expected<T, std::string>& result) {
  return std::unexpected(std::move(result.error()));
}

// Fills the first `n` bytes of the array and leaves the rest as they were; `n` must not exceed N.
template <std::size_t N>
Status read_array(RestCursor& cur, std::array<std::uint8_t, N>& into, std::uint64_t n, const RestLabel& label) {
  auto run = cur.rest_read_bytes(n, label);
  if (!run) return fail(run);
  std::copy(run->begin(), run->end(), into.begin());
  return {};
}

// Runs only if field_b4 is not zero. The revision follows the colours even when their count is 0.
Status read_colours(RestCursor& cur, Restblock& block) {
  auto count = cur.rest_read_count(kMaxColours, "Farbzahl");
  if (!count) return fail(count);
  reserve_bounded(block.colours, *count, cur, 4);
  for (std::uint64_t i = 0; i < *count; ++i) {
    auto colour = cur.rest_read_u32("Farbe");
    if (!colour) return fail(colour);
    block.colours.push_back(*colour);
  }
  auto revision = cur.rest_read_u32("Farbrevision");
  if (!revision) return fail(revision);
  block.colour_revision = *revision;
  return {};
}

Status read_sections(RestCursor& cur, Restblock& block) {
  auto count = cur.rest_read_count(kMaxSections, "Sectionzahl");
  if (!count) return fail(count);
  // An entry takes at least 23 bytes: 22 raw ones and a compact index of one byte or more.
  reserve_bounded(block.sections, *count, cur, 23);
  for (std::uint64_t i = 0; i < *count; ++i) {
    RestblockSection section;
    if (auto ok = read_array(cur, section.raw, 22, RestLabel("Section", i)); !ok) return ok;
    auto material = cur.rest_read_compact(RestLabel("Section", i, " Material"));
    if (!material) return fail(material);
    section.material = *material;
    block.sections.push_back(section);
  }
  return {};
}

Status read_nodes(RestCursor& cur, Restblock& block) {
  auto count = cur.rest_read_count(kMaxNodes, "Knotenzahl");
  if (!count) return fail(count);
  // The smallest node is a count of 0 in one byte and the short attachment, 9 bytes together.
  reserve_bounded(block.nodes, *count, cur, 1 + kAttachmentWithoutBox);
  for (std::uint64_t i = 0; i < *count; ++i) {
    auto n = cur.rest_read_count(kMaxNumbers, RestLabel("Knoten", i));
    if (!n) return fail(n);
    auto numbers = read_numbers(cur, *n, "Knoten", i);
    if (!numbers) return fail(numbers);
    RestblockNode node;
    node.numbers = std::move(*numbers);
    // The block stores no flag for the box; it follows from the number count. A node with 3
    // numbers takes 1 + 6 + 25 = 32 bytes, one without numbers 1 + 8 = 9.
    node.has_box = *n > 0;
    const std::uint64_t size = node.has_box ? kAttachmentWithBox : kAttachmentWithoutBox;
    if (auto ok = read_array(cur, node.attachment, size, RestLabel("Knoten", i, " Anhang")); !ok) return ok;
    block.nodes.push_back(std::move(node));
  }
  return {};
}

// Reads three independent arrays that lie back to back: 12-byte vectors, compact references and a
// plain byte run. Each has its own count, so an error in one count would shift all that follows.
Status read_middle_arrays(RestCursor& cur, Restblock& block) {
  auto vectors = cur.rest_read_count(kMaxVectors, "Vektorzahl");
  if (!vectors) return fail(vectors);
  reserve_bounded(block.vectors, *vectors, cur, 12);
  for (std::uint64_t k = 0; k < *vectors; ++k) {
    std::array<std::uint8_t, 12> value{};
    if (auto ok = read_array(cur, value, 12, RestLabel("Vektor", k)); !ok) return ok;
    block.vectors.push_back(value);
  }

  auto refs = cur.rest_read_count(kMaxRefs, "Verweiszahl");
  if (!refs) return fail(refs);
  // References vary in length, and one byte is the least each can take.
  reserve_bounded(block.refs, *refs, cur, 1);
  for (std::uint64_t i = 0; i < *refs; ++i) {
    auto ref = cur.rest_read_compact(RestLabel("Verweis", i));
    if (!ref) return fail(ref);
    block.refs.push_back(*ref);
  }

  auto byte_count = cur.rest_read_count(kMaxBytes, "Bytezahl");
  if (!byte_count) return fail(byte_count);
  // The run is taken in one step, so a count larger than the rest of the block fails before
  // anything is allocated.
  auto bytes = cur.rest_read_bytes(*byte_count, "Bytes");
  if (!bytes) return fail(bytes);
  block.bytes.assign(bytes->begin(), bytes->end());
  return {};
}

Status read_faces(RestCursor& cur, Restblock& block) {
  auto count = cur.rest_read_count(kMaxFaces, "Flaechenzahl");
  if (!count) return fail(count);
  // Unlike a node, a face has its 25-byte box even without numbers, so the smallest one takes 26
  // bytes.
  reserve_bounded(block.faces, *count, cur, 1 + kAttachmentWithBox);
  for (std::uint64_t k = 0; k < *count; ++k) {
    auto n = cur.rest_read_count(kMaxNumbers, RestLabel("Flaeche", k));
    if (!n) return fail(n);
    auto numbers = read_numbers(cur, *n, "Flaeche", k);
    if (!numbers) return fail(numbers);
    RestblockFace face;
    face.numbers = std::move(*numbers);
    if (auto ok = read_array(cur, face.box, kAttachmentWithBox, RestLabel("Flaeche", k, " Kasten")); !ok) return ok;
    block.faces.push_back(std::move(face));
  }
  return {};
}

// The skip mark holds the absolute offset just past the payload, which starts right after it.
Status read_payload(RestCursor& cur, Restblock& block, std::uint64_t block_offset) {
  auto mark = cur.rest_read_u32("Sprungmarke");
  if (!mark) return fail(mark);
  // The cursor has passed the mark, so this is the absolute offset of the first payload byte. With
  // the block at 1000 and the cursor at 100 it is 1100; a mark of 1150 then means 50 bytes of
  // payload.
  const std::uint64_t here = block_offset + cur.pos;
  // The distance is signed; it is kept as a sign and a magnitude so that no base can overflow it.
  const bool behind = *mark < here;
  const std::uint64_t gap = behind ? here - *mark : *mark - here;
  // A distance of 0 is valid and gives an empty payload.
  if (behind || gap > kMaxPayload) {
    return std::unexpected(fmt::format("Sprungmarke zeigt auf 0x{:X}, wir stehen bei 0x{:X} \u2014 Abstand {}{}",
                                       *mark, here, behind ? "-" : "", gap));
  }
  auto payload = cur.rest_read_bytes(gap, "Lazy-Nutzlast");
  if (!payload) return fail(payload);
  block.lazy_payload.assign(payload->begin(), payload->end());
  // Set even for an empty payload, because the writer decides by this flag, not by the size,
  // whether to emit a mark.
  block.has_lazy_payload = true;
  return {};
}

Status read_u32_field(RestCursor& cur, std::uint32_t& into, const RestLabel& label) {
  auto value = cur.rest_read_u32(label);
  if (!value) return fail(value);
  into = *value;
  return {};
}

}  // namespace

// The steps must run in this order, since each one starts where the previous left the cursor.
// `block_offset` matters only together with `with_payload`, as it serves to turn the absolute mark
// into a length.
std::expected<Restblock, std::string> parse_restblock(std::span<const std::uint8_t> bytes, bool with_payload,
                                                      std::uint64_t block_offset) {
  RestCursor cur{bytes, 0};
  Restblock block;
  // From here on each step runs only while `ok` holds, so the first error passes through unchanged
  // to the return below.
  Status ok = read_u32_field(cur, block.tag_20ea, "Kennung 0x20EA");
  if (ok) ok = read_u32_field(cur, block.field_b4, "Feld 0xB4");
  // With field_b4 at 0 the block has no colour part at all, not even a count.
  if (ok && block.field_b4 != 0) ok = read_colours(cur, block);
  if (ok) ok = read_sections(cur, block);
  if (ok) ok = read_u32_field(cur, block.tag_454c1406, "Kennung 0x454C1406");
  if (ok) ok = read_nodes(cur, block);
  if (ok) ok = read_middle_arrays(cur, block);
  if (ok) ok = read_u32_field(cur, block.field_b0, "Feld 0xB0");
  if (ok) ok = read_faces(cur, block);
  if (ok) ok = read_u32_field(cur, block.field_1dc, "Feld 0x1DC");
  if (ok && with_payload) ok = read_payload(cur, block, block_offset);
  if (!ok) return std::unexpected(std::move(ok.error()));
  // Without `with_payload` the tail begins where a skip mark would stand, which fix_skip_mark
  // relies on.
  block.tail.assign(bytes.begin() + static_cast<std::ptrdiff_t>(cur.pos), bytes.end());
  return block;
}

// Mirrors parse_restblock step by step; a change to the order or width of a field has to be made
// in both. A missing `start_offset` counts as 0, which makes the mark relative to the block
// itself.
std::vector<std::uint8_t> write_restblock(const Restblock& block, std::optional<std::uint64_t> start_offset) {
  std::vector<std::uint8_t> out;
  append_u32(out, block.tag_20ea);
  append_u32(out, block.field_b4);
  // The field decides, not the list: with field_b4 at 0, colours and revision held in the block
  // are not written.
  if (block.field_b4 != 0) {
    write_compact_index(static_cast<std::int64_t>(block.colours.size()), out);
    for (std::uint32_t colour : block.colours) append_u32(out, colour);
    append_u32(out, block.colour_revision);
  }

  write_compact_index(static_cast<std::int64_t>(block.sections.size()), out);
  for (const RestblockSection& section : block.sections) {
    append_bytes(out, section.raw);
    write_compact_index(section.material, out);
  }

  append_u32(out, block.tag_454c1406);
  write_compact_index(static_cast<std::int64_t>(block.nodes.size()), out);
  for (const RestblockNode& node : block.nodes) {
    write_compact_index(static_cast<std::int64_t>(node.numbers.size()), out);
    for (std::uint16_t number : node.numbers) append_u16(out, number);
    // The length follows `has_box`, whereas the parser derives it from the number count. Whoever
    // edits a node must keep the flag equal to "has numbers", or reading goes astray after this
    // node.
    append_bytes(out, std::span(node.attachment).first(node.has_box ? kAttachmentWithBox : kAttachmentWithoutBox));
  }

  write_compact_index(static_cast<std::int64_t>(block.vectors.size()), out);
  for (const auto& vector : block.vectors) append_bytes(out, vector);
  write_compact_index(static_cast<std::int64_t>(block.refs.size()), out);
  for (std::int64_t ref : block.refs) write_compact_index(ref, out);
  write_compact_index(static_cast<std::int64_t>(block.bytes.size()), out);
  append_bytes(out, block.bytes);

  append_u32(out, block.field_b0);
  write_compact_index(static_cast<std::int64_t>(block.faces.size()), out);
  for (const RestblockFace& face : block.faces) {
    write_compact_index(static_cast<std::int64_t>(face.numbers.size()), out);
    for (std::uint16_t number : face.numbers) append_u16(out, number);
    append_bytes(out, face.box);
  }
  append_u32(out, block.field_1dc);

  if (block.has_lazy_payload) {
    // The mark is the absolute offset of the first byte after the payload; it is stored in 32
    // bits, as the game reads it.
    const std::uint64_t mark = out.size() + 4 + block.lazy_payload.size() + start_offset.value_or(0);
    // The mark was computed before this append because it counts its own four bytes separately.
    // With 96 bytes written, 50 of payload and a start of 1000 it is 96 + 4 + 50 + 1000 = 1150.
    append_u32(out, static_cast<std::uint32_t>(mark));
    append_bytes(out, block.lazy_payload);
  }
  // If the block was parsed without its payload, the mark and the payload are part of the tail and
  // are written here as they were read.
  append_bytes(out, block.tail);
  return out;
}

// Rewrites the four mark bytes in place and returns the new mark; on an error the block is left
// unchanged. It is meant for a block whose position or payload length has changed while its other
// fields still parse.
std::expected<std::uint32_t, std::string> fix_skip_mark(std::span<std::uint8_t> block, std::uint64_t block_offset,
                                                        std::uint64_t payload_len) {
  // Parsed without the payload, because the mark now in the block may be out of date and would be
  // rejected.
  auto parsed = parse_restblock(block, false, block_offset);
  if (!parsed) return std::unexpected(parsed.error());
  // The tail starts right after the last field, so the block size minus the tail size is the
  // offset of the mark.
  const std::uint64_t at = block.size() - parsed->tail.size();
  if (block.size() - at < 4) return std::unexpected(std::string("Kein Platz fuer die Sprungmarke"));
  constexpr std::uint64_t kMaxMark = std::numeric_limits<std::uint32_t>::max();
  // Summed with checks so that a huge base cannot wrap around into a small, wrong mark.
  const std::uint64_t after_mark = at + 4;
  // With each summand limited to 32 bits, the 64-bit sum of the three below cannot wrap, and one
  // comparison is enough to check it.
  if (payload_len > kMaxMark || block_offset > kMaxMark || after_mark > kMaxMark) {
    const std::uint64_t shown = block_offset + after_mark + payload_len;
    return std::unexpected(fmt::format("Sprungmarke {} liegt ausserhalb", shown));
  }
  const std::uint64_t mark = block_offset + after_mark + payload_len;
  if (mark > kMaxMark) return std::unexpected(fmt::format("Sprungmarke {} liegt ausserhalb", mark));
  // Stored lowest byte first, as rest_read_u32 expects it.
  for (int i = 0; i < 4; ++i) block[static_cast<std::size_t>(at) + i] = static_cast<std::uint8_t>(mark >> (8 * i));
  return static_cast<std::uint32_t>(mark);
}

}  // namespace bs
