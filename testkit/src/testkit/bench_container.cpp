/*
 * Writes a container to disk front to back: entry data first, then the directory, then five 32-bit
 * values that hold, among others, the directory's offset and the file's length. Offsets are noted
 * while the data goes out, because the directory needs them afterwards. Sizes and directory order
 * come from one generator with a fixed seed, so an added draw shifts all later ones.
 */
#include "testkit/bench_container.h"

#include <algorithm>
#include <fstream>
#include <numeric>
#include <random>
#include <vector>

#include "reader/byte_writer.h"

namespace bs::testkit {

std::string bench_entry_name(std::size_t k) {
  return "Data\\Bench\\Folder" + std::to_string(k % 97) + "\\entry_" + std::to_string(k) + ".utx";
}

void write_bench_container(const std::filesystem::path& path, std::uint64_t bytes, std::size_t entries,
                           bool aligned) {
  std::mt19937_64 random(12345);
  std::vector<std::uint32_t> sizes(entries);
  // Both divisions need a divisor above zero, so `entries` must be at least 1 and `bytes` no
  // smaller than `entries`. With 1000 bytes and 10 entries the average is 100 and sizes run from
  // 50 to 149.
  const std::uint64_t average = bytes / entries;
  for (auto& s : sizes) s = static_cast<std::uint32_t>(average / 2 + random() % average);
  std::vector<std::uint8_t> chunk(1 << 20);
  for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<std::uint8_t>(i * 31 + 7);

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<std::uint32_t> offsets(entries);
  std::uint64_t pos = 0;
  const char zeros[16] = {};
  for (std::size_t i = 0; i < entries; ++i) {
    // At position 21 this writes 11 zeros and moves on to 32.
    if (aligned && pos % 16 != 0) {
      out.write(zeros, static_cast<std::streamsize>(16 - pos % 16));
      pos += 16 - pos % 16;
    }
    offsets[i] = static_cast<std::uint32_t>(pos);
    for (std::uint64_t left = sizes[i]; left > 0;) {
      const auto n = std::min<std::uint64_t>(left, chunk.size());
      out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(n));
      left -= n;
    }
    pos += sizes[i];
  }
  std::vector<std::size_t> listing(entries);
  std::iota(listing.begin(), listing.end(), std::size_t{0});
  std::shuffle(listing.begin(), listing.end(), random);
  std::vector<std::uint8_t> dir;
  write_compact_index(static_cast<std::int64_t>(entries), dir);
  for (const std::size_t i : listing) {
    const std::string name = bench_entry_name(i);
    // The stored length counts the closing zero byte.
    write_compact_index(static_cast<std::int64_t>(name.size()) + 1, dir);
    dir.insert(dir.end(), name.begin(), name.end());
    dir.push_back(0);
    append_u32(dir, offsets[i]);
    append_u32(dir, sizes[i]);
    append_u32(dir, 0x10);
  }
  const auto dir_offset = static_cast<std::uint32_t>(pos);
  // Taken before the trailer is appended, hence the extra 20 for its five 32-bit values.
  const auto total = static_cast<std::uint32_t>(pos + dir.size() + 20);
  append_u32(dir, 0x9FE3C5A3);
  append_u32(dir, dir_offset);
  append_u32(dir, total);
  append_u32(dir, 0x11111111);
  append_u32(dir, 0x22222222);
  out.write(reinterpret_cast<const char*>(dir.data()), static_cast<std::streamsize>(dir.size()));
}

}  // namespace bs::testkit
