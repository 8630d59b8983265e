#pragma once
// Writes small but real content containers (.umd) from the format rules, for tests and fuzz
// seeds: entry data from offset 0 (each entry on a 16-byte boundary), then the directory, then
// the 20-byte footer. The data lies in reverse directory order by default, as in the game's own
// container, where the directory order is not the data order.
//
//   UmdBuilder b;
//   b.add_entry("Data\\StaticMeshes\\Ingredients_Obj.usx", package);
//   b.add_entry("Data\\Magma\\DataPC\\hud_PC.mgb", layout, 2);
//   Bytes container = b.build();

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/files.h"

namespace bs::testkit {

enum class UmdDataOrder { Reversed, Directory };

class UmdBuilder {
 public:
  // `name` is stored as its bytes plus a zero terminator; any bytes are allowed, so tests can
  // store names that are not valid UTF-8.
  UmdBuilder& add_entry(std::string_view name, Bytes data, std::uint32_t flags = 0);

  UmdBuilder& set_footer_words(std::uint32_t word4, std::uint32_t word5);
  UmdBuilder& set_data_order(UmdDataOrder order);

  Bytes build() const;

  // Where build() puts each entry's data (directory order) and the directory.
  std::vector<std::uint32_t> data_offsets() const;
  std::uint32_t directory_offset() const;

 private:
  struct Entry {
    std::string name;
    Bytes data;
    std::uint32_t flags;
  };
  std::vector<Entry> entries_;
  std::uint32_t word4_ = 0x00000001;
  std::uint32_t word5_ = 0x00000000;
  UmdDataOrder order_ = UmdDataOrder::Reversed;
};

// The directory part alone (count, then name, offset, size and flags per entry), for tests of
// the directory decoder.
struct UmdDirectoryEntry {
  std::string name;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  std::uint32_t flags = 0;
};
Bytes umd_directory_bytes(const std::vector<UmdDirectoryEntry>& entries);

// The 20-byte footer: magic, directory offset, total size and the two kept words.
Bytes umd_footer(std::uint32_t dir_offset, std::uint32_t total_size, std::uint32_t word4 = 1, std::uint32_t word5 = 0,
                 std::uint32_t magic = 0x9FE3C5A3);

}  // namespace bs::testkit
