/*
 * Lays out a container in one buffer: padded entry data, then the directory, then the footer.
 * Offsets are worked out anew on each call from the entries and the chosen order, so both may
 * change between calls. build() takes its offsets from the same two methods that a test can ask,
 * so the answers agree with the bytes.
 */
#include "testkit/umd_builder.h"

#include <algorithm>
#include <numeric>

#include "reader/byte_writer.h"

namespace bs::testkit {

namespace {

// Rounds up to a multiple of 16: 33 gives 48, and 48 stays 48.
std::uint32_t align16(std::size_t pos) { return static_cast<std::uint32_t>((pos + 15) / 16 * 16); }

}  // namespace

UmdBuilder& UmdBuilder::add_entry(std::string_view name, Bytes data, std::uint32_t flags) {
  entries_.push_back({std::string(name), std::move(data), flags});
  return *this;
}

UmdBuilder& UmdBuilder::set_footer_words(std::uint32_t word4, std::uint32_t word5) {
  word4_ = word4;
  word5_ = word5;
  return *this;
}

UmdBuilder& UmdBuilder::set_data_order(UmdDataOrder order) {
  order_ = order;
  return *this;
}

std::vector<std::uint32_t> UmdBuilder::data_offsets() const {
  std::vector<std::size_t> order(entries_.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (order_ == UmdDataOrder::Reversed) std::reverse(order.begin(), order.end());
  std::vector<std::uint32_t> offsets(entries_.size());
  std::size_t pos = 0;
  // Walks the entries in data order but files each offset under its directory place. Sizes 33, 7
  // and 16 in reversed order put the last entry at 0, the middle one at 16 and the first at 32.
  for (const std::size_t i : order) {
    offsets[i] = align16(pos);
    pos = offsets[i] + entries_[i].data.size();
  }
  return offsets;
}

std::uint32_t UmdBuilder::directory_offset() const {
  const auto offsets = data_offsets();
  // The entry that ends last need not be last in the directory, hence the maximum. The result is
  // not rounded up to 16, and is 0 without entries.
  std::size_t end = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) end = std::max(end, offsets[i] + entries_[i].data.size());
  return static_cast<std::uint32_t>(end);
}

Bytes UmdBuilder::build() const {
  const auto offsets = data_offsets();
  const std::uint32_t dir_offset = directory_offset();
  Bytes out(dir_offset, 0);
  for (std::size_t i = 0; i < entries_.size(); ++i)
    std::copy(entries_[i].data.begin(), entries_[i].data.end(), out.begin() + offsets[i]);
  std::vector<UmdDirectoryEntry> directory;
  for (std::size_t i = 0; i < entries_.size(); ++i)
    directory.push_back({entries_[i].name, offsets[i], static_cast<std::uint32_t>(entries_[i].data.size()),
                         entries_[i].flags});
  append_bytes(out, umd_directory_bytes(directory));
  // The total counts the footer itself, so its 20 bytes are added before it is appended.
  append_bytes(out, umd_footer(dir_offset, static_cast<std::uint32_t>(out.size() + 20), word4_, word5_));
  return out;
}

Bytes umd_directory_bytes(const std::vector<UmdDirectoryEntry>& entries) {
  Bytes out;
  write_compact_index(static_cast<std::int64_t>(entries.size()), out);
  for (const UmdDirectoryEntry& e : entries) {
    // The stored length includes the zero terminator: `top.txt` is written as 8.
    write_compact_index(static_cast<std::int64_t>(e.name.size() + 1), out);
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.push_back(0);
    append_u32(out, e.offset);
    append_u32(out, e.size);
    append_u32(out, e.flags);
  }
  return out;
}

Bytes umd_footer(std::uint32_t dir_offset, std::uint32_t total_size, std::uint32_t word4, std::uint32_t word5,
                 std::uint32_t magic) {
  Bytes out;
  for (const std::uint32_t word : {magic, dir_offset, total_size, word4, word5}) append_u32(out, word);
  return out;
}

}  // namespace bs::testkit
