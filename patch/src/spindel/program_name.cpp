#include "spindel/program_name.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "reader/byte_reader.h"
#include "text/utf8.h"

namespace bs {

namespace {

// A bounded view of the image's bytes: every read says whether it fits.
class PeBytes {
 public:
  explicit PeBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t size() const { return bytes_.size(); }

  bool fits(std::size_t at, std::size_t count) const { return at <= bytes_.size() && bytes_.size() - at >= count; }

  // The little-endian value at `at`, read by the project's bounded reader.
  std::optional<std::uint16_t> u16(std::size_t at) const {
    const auto value = ByteReader(bytes_, at).read_u16();
    return value ? std::optional(*value) : std::nullopt;
  }

  std::optional<std::uint32_t> u32(std::size_t at) const {
    const auto value = ByteReader(bytes_, at).read_u32();
    return value ? std::optional(*value) : std::nullopt;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

constexpr std::uint32_t kPeResourceTypeVersion = 16;  // RT_VERSION
constexpr std::size_t kPeMostSections = 96;
constexpr std::size_t kPeMostEntries = 4096;
constexpr std::size_t kPeMostNameCharacters = 60;

struct PeSectionSpan {
  std::uint32_t address;  // in memory
  std::uint32_t size;     // in memory
  std::uint32_t raw_offset;
  std::uint32_t raw_size;
};

// Where in the file the image's address lies, within one section's bytes.
std::optional<std::size_t> pe_file_offset(const std::vector<PeSectionSpan>& sections, std::uint32_t rva, std::size_t count) {
  for (const PeSectionSpan& section : sections) {
    const std::uint32_t extent = std::max(section.size, section.raw_size);
    if (rva < section.address || rva - section.address >= extent) continue;
    const std::uint32_t into = rva - section.address;
    if (into > section.raw_size || section.raw_size - into < count) return std::nullopt;
    return static_cast<std::size_t>(section.raw_offset) + into;
  }
  return std::nullopt;
}

// The headers' facts the resource needs: the sections and the resource directory's address.
struct PeResourceLayout {
  std::vector<PeSectionSpan> sections;
  std::uint32_t resource_rva = 0;
  std::uint32_t resource_size = 0;
};

std::optional<PeResourceLayout> pe_resource_layout(const PeBytes& image) {
  if (image.u16(0) != 0x5A4D) return std::nullopt;  // "MZ"
  const auto pe = image.u32(0x3C);
  if (!pe || image.u32(*pe) != 0x00004550) return std::nullopt;  // "PE\0\0"
  const auto section_count = image.u16(*pe + 6);
  const auto optional_size = image.u16(*pe + 20);
  if (!section_count || !optional_size || *section_count > kPeMostSections) return std::nullopt;
  const std::size_t optional_header = std::size_t{*pe} + 24;
  const auto magic = image.u16(optional_header);
  // The data directories follow the fixed part of the optional header, which is longer for PE32+.
  std::size_t directories = 0;
  if (magic == 0x10B) {
    directories = optional_header + 96;
  } else if (magic == 0x20B) {
    directories = optional_header + 112;
  } else {
    return std::nullopt;
  }
  const auto directory_count = image.u32(directories - 4);
  if (!directory_count || *directory_count < 3 || directories + 3 * 8 > optional_header + *optional_size) {
    return std::nullopt;
  }
  PeResourceLayout layout;
  const auto rva = image.u32(directories + 2 * 8);
  const auto size = image.u32(directories + 2 * 8 + 4);
  if (!rva || !size || *rva == 0 || *size == 0) return std::nullopt;
  layout.resource_rva = *rva;
  layout.resource_size = *size;
  const std::size_t table = optional_header + *optional_size;
  for (std::size_t i = 0; i < *section_count; ++i) {
    const std::size_t at = table + i * 40;
    const auto virtual_size = image.u32(at + 8);
    const auto address = image.u32(at + 12);
    const auto raw_size = image.u32(at + 16);
    const auto raw_offset = image.u32(at + 20);
    if (!virtual_size || !address || !raw_size || !raw_offset) return std::nullopt;
    // A section's raw bytes beyond the file's end are cut to what is there.
    if (!image.fits(*raw_offset, 0)) continue;
    const auto raw = static_cast<std::uint32_t>(std::min<std::size_t>(*raw_size, image.size() - *raw_offset));
    layout.sections.push_back({*address, *virtual_size, *raw_offset, raw});
  }
  return layout;
}

// One entry of a resource directory: its id (or name offset) and where it leads, relative to the
// resource directory's start; `directory` for a further level.
struct PeResourceEntry {
  std::uint32_t id;
  std::uint32_t offset;
  bool directory;
};

std::optional<std::vector<PeResourceEntry>> pe_directory_entries(const PeBytes& image, std::size_t resource,
                                                             std::uint32_t resource_size, std::uint32_t offset) {
  if (offset > resource_size || resource_size - offset < 16) return std::nullopt;
  const auto named = image.u16(resource + offset + 12);
  const auto ids = image.u16(resource + offset + 14);
  if (!named || !ids) return std::nullopt;
  const std::size_t count = std::size_t{*named} + *ids;
  if (count > kPeMostEntries || (resource_size - offset - 16) / 8 < count) return std::nullopt;
  std::vector<PeResourceEntry> entries;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = resource + offset + 16 + i * 8;
    const auto id = image.u32(at);
    const auto target = image.u32(at + 4);
    if (!id || !target) return std::nullopt;
    entries.push_back({*id, *target & 0x7FFFFFFF, (*target & 0x80000000) != 0});
  }
  return entries;
}

// The version resource's bytes: the first language of the first name of type RT_VERSION.
std::optional<std::span<const std::uint8_t>> pe_version_resource(std::span<const std::uint8_t> bytes) {
  const PeBytes image(bytes);
  const auto layout = pe_resource_layout(image);
  if (!layout) return std::nullopt;
  const auto resource = pe_file_offset(layout->sections, layout->resource_rva, 16);
  if (!resource) return std::nullopt;
  // The directory cannot reach past its section's bytes.
  std::uint32_t size = layout->resource_size;
  while (size > 16 && !pe_file_offset(layout->sections, layout->resource_rva, size)) size /= 2;
  const auto types = pe_directory_entries(image, *resource, size, 0);
  if (!types) return std::nullopt;
  const auto version = std::ranges::find_if(*types, [](const PeResourceEntry& entry) {
    return (entry.id & 0x80000000) == 0 && entry.id == kPeResourceTypeVersion && entry.directory;
  });
  if (version == types->end()) return std::nullopt;
  // Two more levels, the name and the language; the first of each is taken.
  PeResourceEntry entry = *version;
  for (int level = 0; level < 2; ++level) {
    if (!entry.directory) return std::nullopt;
    const auto below = pe_directory_entries(image, *resource, size, entry.offset);
    if (!below || below->empty()) return std::nullopt;
    entry = below->front();
  }
  if (entry.directory || entry.offset > size || size - entry.offset < 16) return std::nullopt;
  const auto data_rva = image.u32(*resource + entry.offset);
  const auto data_size = image.u32(*resource + entry.offset + 4);
  if (!data_rva || !data_size || *data_size < 6) return std::nullopt;
  const auto data = pe_file_offset(layout->sections, *data_rva, *data_size);
  if (!data) return std::nullopt;
  return bytes.subspan(*data, *data_size);
}

// One block of the version resource (VS_VERSIONINFO, StringFileInfo, a string table, a string):
// its key, its value's bytes and its children's bytes.
struct PeVersionBlock {
  std::u16string key;
  std::size_t value_at = 0;
  std::size_t value_end = 0;
  std::size_t children_at = 0;
  std::size_t end = 0;
};

std::size_t pe_aligned4(std::size_t at) { return (at + 3) & ~std::size_t{3}; }

// The block at `at` in the resource, within `limit`; nothing where its lengths do not fit.
std::optional<PeVersionBlock> pe_version_block(std::span<const std::uint8_t> data, std::size_t at, std::size_t limit) {
  const PeBytes image(data);
  const auto length = image.u16(at);
  const auto value_length = image.u16(at + 2);
  const auto type = image.u16(at + 4);
  if (!length || !value_length || !type || *length < 6 || *length > limit - at) return std::nullopt;
  PeVersionBlock block;
  block.end = at + *length;
  std::size_t p = at + 6;
  for (;; p += 2) {
    const auto unit = image.u16(p);
    if (!unit || p + 2 > block.end) return std::nullopt;
    if (*unit == 0) break;
    block.key.push_back(static_cast<char16_t>(*unit));
  }
  block.value_at = std::min(pe_aligned4(p + 2), block.end);
  // A text value's length counts characters (some writers count bytes; the text ends at its NUL).
  const std::size_t value_bytes = *type == 1 ? std::size_t{*value_length} * 2 : *value_length;
  block.value_end = std::min(block.value_at + value_bytes, block.end);
  block.children_at = std::min(pe_aligned4(block.value_end), block.end);
  return block;
}

// The children of a block, in order; those after a damaged one are not read.
std::vector<PeVersionBlock> pe_children_of(std::span<const std::uint8_t> data, const PeVersionBlock& parent) {
  std::vector<PeVersionBlock> children;
  for (std::size_t at = parent.children_at; at + 6 <= parent.end && children.size() < kPeMostEntries;) {
    auto child = pe_version_block(data, at, parent.end);
    if (!child) break;
    at = pe_aligned4(child->end);
    children.push_back(std::move(*child));
  }
  return children;
}

// Characters that do not show as themselves on one line: controls (line breaks among them), the
// line and paragraph separators, white space, and the invisible format characters (soft hyphen,
// zero-width characters, the marks and overrides of writing direction, the byte-order mark).
bool pe_blank_in_name(char16_t unit) {
  return unit < 0x20 || (unit >= 0x7F && unit <= 0xA0) || unit == 0xAD || unit == 0x1680 ||
         (unit >= 0x2000 && unit <= 0x200F) || (unit >= 0x2028 && unit <= 0x202F) ||
         (unit >= 0x205F && unit <= 0x206F) || unit == 0x3000 || unit == 0xFEFF || (unit >= 0xFFF9 && unit <= 0xFFFB);
}

// A string's value as the name shows it: up to its NUL, on one line of printable characters
// (each run of blanks one space), trimmed, at most the longest name. A double quote becomes an
// apostrophe and a backslash a slash, so that the name, which the words set in double quotes,
// can neither end early nor read as more of a reply around it.
std::string pe_string_value(std::span<const std::uint8_t> data, const PeVersionBlock& block) {
  const PeBytes image(data);
  std::u16string units;
  for (std::size_t p = block.value_at; p + 2 <= block.end; p += 2) {
    const auto unit = image.u16(p);
    if (!unit || *unit == 0) break;
    char16_t shown = static_cast<char16_t>(*unit);
    if (pe_blank_in_name(shown)) shown = u' ';
    if (shown == u'"') shown = u'\'';
    if (shown == u'\\') shown = u'/';
    if (shown == u' ' && (units.empty() || units.back() == u' ')) continue;
    units.push_back(shown);
  }
  if (!is_valid_utf16(units)) return {};
  const std::string whole = utf8_from_utf16(units);
  std::string text(trim_ascii(whole));
  const std::u32string trimmed = utf32_from_utf8(text);
  if (trimmed.size() > kPeMostNameCharacters) {
    const std::string kept = utf8_from_utf32(std::u32string_view(trimmed).substr(0, kPeMostNameCharacters));
    text = std::string(trim_ascii(kept));
  }
  return text;
}

}  // namespace

std::optional<std::string> program_name_in(std::span<const std::uint8_t> bytes) {
  const auto data = pe_version_resource(bytes);
  if (!data) return std::nullopt;
  const auto root = pe_version_block(*data, 0, data->size());
  if (!root || root->key != u"VS_VERSION_INFO") return std::nullopt;
  std::string product;
  std::string description;
  for (const PeVersionBlock& info : pe_children_of(*data, *root)) {
    if (info.key != u"StringFileInfo") continue;
    for (const PeVersionBlock& table : pe_children_of(*data, info)) {
      for (const PeVersionBlock& string : pe_children_of(*data, table)) {
        if (product.empty() && string.key == u"ProductName") product = pe_string_value(*data, string);
        if (description.empty() && string.key == u"FileDescription") description = pe_string_value(*data, string);
      }
    }
  }
  if (!product.empty()) return product;
  if (!description.empty()) return description;
  return std::nullopt;
}

std::optional<std::string> program_name_of(const std::filesystem::path& path) {
  const auto bytes = platform::read_file(path);
  if (!bytes) return std::nullopt;
  return program_name_in(*bytes);
}

std::string path_with_program_name(std::string_view path, std::string_view program) {
  if (program.empty()) return std::string(path);
  return fmt::format("{} (calls itself \"{}\")", path, program);
}

}  // namespace bs
