/*
 * Reads a 32-bit PE image from bytes that may be damaged, and gives its exports, imported DLL
 * names and version information, or a text saying what is wrong. read_pe_image checks the headers
 * and builds an Image with the section list; the directory readers then turn addresses into file
 * ranges through it. The version resource is found in the resource tree first and then parsed as
 * nested blocks. Errors pass up as std::expected values, and a missing directory counts as empty,
 * not as damage. Ranges are checked with fits() before they are read.
 */
#include "testkit/pe_image.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

#include "text/utf8.h"

namespace bs::testkit {
namespace {

template <class T>
using Result = std::expected<T, std::string>;
using Bytes = std::span<const std::uint8_t>;

constexpr std::uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr std::uint16_t kPe32Magic = 0x010b;
// The directories start 96 bytes into the optional header. Requiring that much also covers the
// image base at 28 and the directory count at 92.
constexpr std::size_t kFileHeaderSize = 20, kPe32DirectoriesAt = 96, kSectionHeaderSize = 40;
constexpr std::uint32_t kExportDirectory = 0, kImportDirectory = 1, kResourceDirectory = 2,
                        kDelayImportDirectory = 13;
constexpr std::uint32_t kRtVersion = 16;
constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
// Bounds the scan for a terminator, so damaged input can't yield a huge name.
constexpr std::size_t kLongestName = 4096;

std::unexpected<std::string> damaged(std::string_view what) {
  return std::unexpected(fmt::format("damaged PE image: {}", what));
}

// Subtracts instead of adding, so a huge `n` can't overflow. With 10 bytes, at 8 and n 2 fits and
// n 3 doesn't; n 0 still fits at the very end.
bool fits(Bytes bytes, std::size_t at, std::size_t n) { return at <= bytes.size() && n <= bytes.size() - at; }

// Little-endian reads from ranges that the caller has checked with fits().
std::uint16_t le16(Bytes b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }
std::uint32_t le32(Bytes b, std::size_t at) {
  return static_cast<std::uint32_t>(le16(b, at)) | static_cast<std::uint32_t>(le16(b, at + 2)) << 16;
}

// `size` counts the bytes stored in the file, which can be fewer than the section takes in memory.
struct Section {
  std::uint32_t rva = 0, size = 0, file_offset = 0;
};

struct DataDirectory {
  std::uint32_t rva = 0, size = 0;
};

// The image's bytes with its sections, read by address.
struct Image {
  // Only a view: the caller's bytes must outlive the Image and the spans taken from it.
  Bytes bytes;
  std::vector<Section> sections;
  std::uint32_t image_base = 0;

  // n bytes at an address; they must lie in one section's stored bytes (a section's zero-filled
  // tail is not in the file).
  Result<Bytes> at_rva(std::uint32_t rva, std::size_t n, std::string_view what) const {
    for (const Section& s : sections) {
      // The first test keeps the subtraction in the second from wrapping below zero.
      if (rva < s.rva || rva - s.rva >= s.size) continue;
      const std::uint32_t into = rva - s.rva;
      const std::size_t at = std::size_t{s.file_offset} + into;
      // The first section holding the address decides, so a range that doesn't fit there is an
      // error. For a section at 0x1000 with 0x200 bytes stored at 0x400, address 0x1010 gives file
      // offset 0x410 and at most 0x1F0 bytes.
      if (n > s.size - into || !fits(bytes, at, n)) break;
      return bytes.subspan(at, n);
    }
    return damaged(fmt::format("{} (address 0x{:x}, {} bytes) is not in the file", what, rva, n));
  }

  // A zero-terminated byte string at an address.
  Result<std::string> c_string(std::uint32_t rva, std::string_view what) const {
    auto first = at_rva(rva, 1, what);
    if (!first) return std::unexpected(first.error());
    // Turns the span back into a file position, from which the scan runs on to the zero. A text of
    // 4095 bytes is the longest accepted.
    const std::size_t start = static_cast<std::size_t>(first->data() - bytes.data());
    std::string out;
    for (std::size_t i = start; i < bytes.size() && out.size() < kLongestName; ++i) {
      if (bytes[i] == 0) return out;
      out.push_back(static_cast<char>(bytes[i]));
    }
    return damaged(fmt::format("{} is not terminated", what));
  }
};

Result<std::vector<PeExport>> read_exports(const Image& image, DataDirectory dir) {
  std::vector<PeExport> exports;
  if (dir.rva == 0) return exports;
  auto header = image.at_rva(dir.rva, 40, "the export directory");
  if (!header) return std::unexpected(header.error());
  const std::uint32_t base = le32(*header, 16), function_count = le32(*header, 20), name_count = le32(*header, 24);
  // Each entry takes at least two bytes of the file: no count can exceed half its size.
  if (function_count > image.bytes.size() / 2 || name_count > image.bytes.size() / 2) {
    return damaged("implausible export counts");
  }
  auto functions = image.at_rva(le32(*header, 28), std::size_t{function_count} * 4, "the export address table");
  if (!functions) return std::unexpected(functions.error());
  auto names = image.at_rva(le32(*header, 32), std::size_t{name_count} * 4, "the export name table");
  if (!names) return std::unexpected(names.error());
  auto ordinals = image.at_rva(le32(*header, 36), std::size_t{name_count} * 2, "the export ordinal table");
  if (!ordinals) return std::unexpected(ordinals.error());

  // Functions are indexed by their slot in the address table. Those without a name keep an empty
  // one and are known by ordinal alone.
  std::vector<std::string> name_of(function_count);
  for (std::uint32_t i = 0; i < name_count; ++i) {
    // The ordinal table holds slots of the address table, without the ordinal base added.
    const std::uint16_t index = le16(*ordinals, std::size_t{i} * 2);
    if (index >= function_count) return damaged(fmt::format("export name {} points past the address table", i));
    auto name = image.c_string(le32(*names, std::size_t{i} * 4), "an export name");
    if (!name) return std::unexpected(name.error());
    // A function exported under several names keeps the first that isn't empty.
    if (name_of[index].empty()) name_of[index] = std::move(*name);
  }
  for (std::uint32_t i = 0; i < function_count; ++i) {
    const std::uint32_t rva = le32(*functions, std::size_t{i} * 4);
    if (rva == 0) continue;  // an unused ordinal
    // Skipped slots still count: with base 1, slot 2 has ordinal 3 even if slot 1 is unused.
    PeExport e{std::move(name_of[i]), base + i, rva, {}};
    // An address inside the export directory is the text of a forwarder ("dll.name").
    if (rva >= dir.rva && rva - dir.rva < dir.size) {
      auto forwarder = image.c_string(rva, "an export forwarder");
      if (!forwarder) return std::unexpected(forwarder.error());
      e.forwarder = std::move(*forwarder);
      // The address pointed at text, not code, so it is cleared and the forwarder alone tells
      // where the function is.
      e.rva = 0;
    }
    exports.push_back(std::move(e));
  }
  return exports;
}

// The DLL names of the import directory (20-byte entries) or of the delay-load import directory
// (32-byte entries, whose names are addresses when bit 0 of the first word is set, else values
// based at the image's preferred base, as old linkers wrote them). Both end with an entry of zeros.
Result<std::vector<std::string>> read_import_names(const Image& image, DataDirectory dir, bool delay_load) {
  std::vector<std::string> dlls;
  if (dir.rva == 0) return dlls;
  const std::uint32_t entry_size = delay_load ? 32 : 20;
  for (std::uint32_t rva = dir.rva;; rva += entry_size) {
    // Addresses are 32 bits wide, so a step past the top would land below the start and could loop
    // forever.
    if (rva < dir.rva) return damaged("the import directory wraps around");
    auto entry = image.at_rva(rva, entry_size, "an import entry");
    if (!entry) return std::unexpected(entry.error());
    // The two entry formats keep the name and the thunk table's address at different offsets.
    std::uint32_t name = le32(*entry, delay_load ? 4 : 12);
    const std::uint32_t thunks = le32(*entry, delay_load ? 12 : 16);
    // Both words must be zero to end the list. The directory's declared size isn't used.
    if (name == 0 && thunks == 0) return dlls;
    // With an image base of 0x10000000, a stored 0x10002040 becomes the address 0x2040, which
    // c_string can look up.
    if (delay_load && (le32(*entry, 0) & 1) == 0) name -= image.image_base;
    auto text = image.c_string(name, "an imported DLL's name");
    if (!text) return std::unexpected(text.error());
    dlls.push_back(std::move(*text));
  }
}

// The data of the first resource of a type: the type's entry, then the first name, then the
// first language. Gives an empty span when there is none.
Result<Bytes> find_resource(const Image& image, DataDirectory dir, std::uint32_t type) {
  if (dir.rva == 0) return Bytes{};
  auto tree = image.at_rva(dir.rva, dir.size, "the resource directory");
  if (!tree) return std::unexpected(tree.error());
  // Offsets inside the tree are relative to its start, so every one is checked against it.
  std::size_t table = 0;
  // Levels 0, 1 and 2 are type, name and language. Only the type is matched; below it the first
  // entry is taken.
  for (int level = 0; level < 3; ++level) {
    if (!fits(*tree, table, 16)) return damaged("a resource table lies outside the resources");
    // A table counts its named entries and its numbered entries apart; both kinds take 8 bytes and
    // follow its 16-byte header.
    const std::size_t count = std::size_t{le16(*tree, table + 12)} + le16(*tree, table + 14);
    if (!fits(*tree, table + 16, count * 8)) return damaged("a resource table has more entries than fit");
    std::optional<std::uint32_t> next;
    for (std::size_t i = 0; i < count && !next; ++i) {
      const std::size_t entry = table + 16 + i * 8;
      if (level == 0 && le32(*tree, entry) != type) continue;
      next = le32(*tree, entry + 4);
    }
    // No entry of this type, or an empty table further down, means there is no such resource,
    // which isn't an error.
    if (!next) return Bytes{};
    // The high bit marks an offset to another table. It must be set on the first two levels and
    // clear on the third, where the offset leads to the data entry.
    const bool is_table = (*next & 0x80000000u) != 0;
    if (is_table != (level < 2)) return damaged("the resource tree is not three levels deep");
    table = *next & 0x7FFFFFFFu;
  }
  if (!fits(*tree, table, 16)) return damaged("a resource entry lies outside the resources");
  // Unlike the offsets in the tree, the data entry holds an image address, so it is looked up
  // through the sections.
  return image.at_rva(le32(*tree, table), le32(*tree, table + 4), "a resource's data");
}

// One block of a version resource: length, value length, type (1 text, 0 binary), key, value
// and child blocks, each part starting on a 4-byte boundary of the resource.
struct VersionBlock {
  std::string key;
  Bytes value;
  std::vector<VersionBlock> children;
};

// Rounds up to a multiple of 4: 38 gives 40, and 40 stays 40.
std::size_t align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// UTF-16 text up to its terminator or the end of the bytes.
std::string utf16_text(Bytes bytes) {
  std::u16string text;
  // An odd last byte is left out, as it can't form a whole unit.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(le16(bytes, i));
    if (c == 0) break;
    text.push_back(c);
  }
  return utf8_from_utf16(text);
}

// The block at `at`; `data` ends where the enclosing block ends.
Result<VersionBlock> read_version_block(Bytes data, std::size_t at, int depth) {
  // The root is depth 0, StringFileInfo 1, its tables 2 and their strings 3. The limit keeps
  // damaged input from recursing without end.
  if (depth > 4) return damaged("the version resource nests too deep");
  if (!fits(data, at, 6)) return damaged("a version block lies past the end");
  const std::size_t length = le16(data, at), value_length = le16(data, at + 2);
  const bool text = le16(data, at + 4) == 1;
  // The length includes the 6-byte header. Refusing anything shorter also makes the child loop
  // below move forward at each step.
  if (length < 6 || !fits(data, at, length)) return damaged("a version block's length does not fit");
  // Cuts only the end and keeps the front, so positions still count from the start of the
  // resource, which the 4-byte alignment relies on.
  const Bytes block_bytes = data.first(at + length);
  VersionBlock block;
  std::size_t pos = at + 6;
  std::size_t key_end = pos;
  while (true) {
    if (!fits(block_bytes, key_end, 2)) return damaged("a version block's key is not terminated");
    if (le16(block_bytes, key_end) == 0) break;
    key_end += 2;
  }
  block.key = utf16_text(block_bytes.subspan(pos, key_end - pos));
  // For the root, the 15 units of "VS_VERSION_INFO" end at 36 and the terminator at 38, so the
  // value starts at 40.
  pos = align4(key_end + 2);
  const std::size_t value_bytes = text ? value_length * 2 : value_length;
  if (!fits(block_bytes, pos, value_bytes)) return damaged(fmt::format("the value of \"{}\" does not fit", block.key));
  block.value = block_bytes.subspan(pos, value_bytes);
  for (pos = align4(pos + value_bytes); pos < block_bytes.size();) {
    auto child = read_version_block(block_bytes, pos, depth + 1);
    if (!child) return std::unexpected(child.error());
    // The child's length was checked by the call above. It doesn't cover the padding before the
    // next sibling, hence the rounding.
    pos = align4(pos + le16(block_bytes, pos));
    block.children.push_back(std::move(*child));
  }
  return block;
}

Result<PeVersionInfo> read_version_info(Bytes data) {
  auto root = read_version_block(data, 0, 0);
  if (!root) return std::unexpected(root.error());
  if (root->key != "VS_VERSION_INFO") return damaged("the version resource does not start with VS_VERSION_INFO");
  const Bytes fixed = root->value;
  // 52 bytes is the whole fixed part, so the reads up to offset 24 below stay inside it.
  if (fixed.size() < 52 || le32(fixed, 0) != kFixedFileInfoSignature) {
    return damaged("the version resource lacks its fixed file information");
  }
  PeVersionInfo info;
  info.file_version_ms = le32(fixed, 8);
  info.file_version_ls = le32(fixed, 12);
  info.product_version_ms = le32(fixed, 16);
  info.product_version_ls = le32(fixed, 20);
  for (const VersionBlock& group : root->children) {
    if (group.key != "StringFileInfo") continue;
    for (const VersionBlock& table : group.children) {
      // The tables of different languages fall into one map, where a later table replaces the
      // value of a key seen before.
      for (const VersionBlock& entry : table.children) info.strings[entry.key] = utf16_text(entry.value);
    }
  }
  return info;
}

}  // namespace

// The pointer leads into `exports` and holds only as long as that vector is alive and unchanged;
// null means no export has the name.
const PeExport* PeImage::find_export(std::string_view name) const {
  for (const PeExport& e : exports) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

std::expected<PeImage, std::string> read_pe_image(std::span<const std::uint8_t> bytes) {
  // 64 bytes cover the whole MZ header, including the PE header's offset at 0x3C read next.
  if (!fits(bytes, 0, 64) || bytes[0] != 'M' || bytes[1] != 'Z') return damaged("no MZ header");
  const std::size_t pe = le32(bytes, 0x3C);
  if (!fits(bytes, pe, 4) || le32(bytes, pe) != kPeSignature) return damaged("no PE signature");
  const std::size_t file_header = pe + 4, optional = file_header + kFileHeaderSize;
  // Two bytes here are enough for the magic, and they also prove that the file header before them
  // is present.
  if (!fits(bytes, optional, 2)) return damaged("the file header lies past the end");
  if (le16(bytes, optional) != kPe32Magic) {
    return std::unexpected(fmt::format("not a 32-bit PE image (optional header magic 0x{:x})", le16(bytes, optional)));
  }
  const std::size_t optional_size = le16(bytes, file_header + 16);
  if (optional_size < kPe32DirectoriesAt || !fits(bytes, optional, optional_size)) {
    return damaged("the optional header does not fit");
  }
  // Directories past the optional header's size or past the count it declares are absent.
  const std::size_t directory_count =
      std::min<std::size_t>(le32(bytes, optional + 92), (optional_size - kPe32DirectoriesAt) / 8);
  // An absent directory comes back as zeros, which the readers take as "none". An optional header
  // of 224 bytes has room for (224 - 96) / 8 = 16 directories, whatever larger count it declares.
  auto directory = [&](std::uint32_t index) {
    if (index >= directory_count) return DataDirectory{};
    const std::size_t at = optional + kPe32DirectoriesAt + std::size_t{index} * 8;
    return DataDirectory{le32(bytes, at), le32(bytes, at + 4)};
  };

  Image image{bytes, {}, le32(bytes, optional + 28)};
  const std::size_t section_count = le16(bytes, file_header + 2);
  // The section table follows the optional header at its declared size, not at a fixed place.
  const std::size_t table = optional + optional_size;
  if (!fits(bytes, table, section_count * kSectionHeaderSize)) return damaged("the section table lies past the end");
  for (std::size_t i = 0; i < section_count; ++i) {
    const std::size_t at = table + i * kSectionHeaderSize;
    const std::uint32_t virtual_size = le32(bytes, at + 8), raw_size = le32(bytes, at + 16);
    // The stored size may be padded beyond the section's real end, or fall short of its size in
    // memory, so the smaller one counts: 0x1234 in memory and 0x1400 stored gives 0x1234. A memory
    // size of 0 leaves the stored size to decide.
    const std::uint32_t stored = virtual_size != 0 ? std::min(virtual_size, raw_size) : raw_size;
    image.sections.push_back(Section{le32(bytes, at + 12), stored, le32(bytes, at + 20)});
  }

  PeImage out;
  out.machine = le16(bytes, file_header);
  out.characteristics = le16(bytes, file_header + 18);
  auto exports = read_exports(image, directory(kExportDirectory));
  if (!exports) return std::unexpected(exports.error());
  out.exports = std::move(*exports);
  // Ordinary imports come first, then the delay-loaded ones, in one list; a DLL named in both
  // appears twice.
  for (const auto& [index, delay_load] : {std::pair{kImportDirectory, false}, std::pair{kDelayImportDirectory, true}}) {
    auto dlls = read_import_names(image, directory(index), delay_load);
    if (!dlls) return std::unexpected(dlls.error());
    out.imported_dlls.insert(out.imported_dlls.end(), dlls->begin(), dlls->end());
  }
  auto version = find_resource(image, directory(kResourceDirectory), kRtVersion);
  if (!version) return std::unexpected(version.error());
  // Without a version resource `version` stays unset, while one that is present but damaged fails
  // the whole read.
  if (!version->empty()) {
    auto info = read_version_info(*version);
    if (!info) return std::unexpected(info.error());
    out.version = std::move(*info);
  }
  return out;
}

}  // namespace bs::testkit
