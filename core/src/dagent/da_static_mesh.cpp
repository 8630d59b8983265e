/*
 * Turns a StaticMesh export into a DaPart: vertices, indices and sections that carry a triangle
 * count and a material name. The export is found by name, its body goes through read_static_mesh,
 * and the block left at its end is decoded as a section table. Material names come from the
 * table's references first and from the mesh's property list where a reference gives none. A
 * section in the result has no start index, so only tables whose sections follow each other
 * without gaps and cover the index list exactly are accepted.
 */
#include "dagent/da_static_mesh.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

#include "dagent/da_input.h"
#include "material/material.h"
#include "props/properties.h"
#include "reader/byte_reader.h"
#include "upkg/package.h"

namespace bs {
namespace {

constexpr std::string_view kObjectPackage = "Ingredients_obj.usx";
constexpr std::int64_t kMaxSections = 64;
constexpr std::size_t kSectionFixedBytes = 18;  // the bytes in front of the material reference
constexpr std::size_t kSectionTrailBytes = 4;   // after it

constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kMaterialNames = {{
    {"FN2000a", "FN2000_SAM_FCS"},
    {"FN2000b", "FN2000_SAM_Scope_MK2"},
    {"FN57_SAM", "FN57_SAM"},
    {"FN2000new", "FN2000_SAM_Frame"},
    {"FN2000new2", "FN2000_SAM_Launcher"},
    {"FN2000new3", "FN2000_SAM_Sniper"},
    {"FN2000Glass", "FN2000_SAM_Reflex_Glass"},
    {"KnifeNew_SC4", "Knife_SAM"},
    {"SCX_Led_Red_T", "SCX_Led_Red_ON"},
    {"GlowWhite4_SC4", "FN57_SAM_Glow_ON"},
}};

struct TableSection {
  std::uint16_t first_index = 0;
  std::uint16_t triangles = 0;
  std::int64_t material = 0;
};

// Little-endian: bytes 34 12 (hex) give 0x1234. There is no bounds check, so the caller must have
// made sure that at + 1 lies inside the span.
std::uint16_t u16_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// The section table of a Double Agent tail block; errors are the bare messages.
std::expected<std::vector<TableSection>, std::string> read_section_table(std::span<const std::uint8_t> rest) {
  ByteReader reader(rest, 4);
  const auto count = reader.read_compact_index();
  if (rest.size() < 5 || !count) return std::unexpected(std::string("Sectionzahl fehlt"));
  if (*count < 1 || *count > kMaxSections) return std::unexpected(fmt::format("{} Sections sind nicht plausibel", *count));

  std::vector<TableSection> sections;
  std::size_t record = reader.pos;
  for (std::int64_t k = 0; k < *count; ++k) {
    // Testing record > size first keeps the unsigned subtraction from wrapping. record can lie
    // past the end because the four trailing bytes of the previous section are skipped unchecked;
    // those of the last section may therefore be missing.
    if (record > rest.size() || rest.size() - record < kSectionFixedBytes) {
      return std::unexpected(fmt::format("Section {}: Satz zu kurz", k));
    }
    const std::uint16_t triangles = u16_at(rest, record + 10);
    const std::uint16_t again = u16_at(rest, record + 12);
    if (triangles != again) return std::unexpected(fmt::format("Section {}: nt {} != {}", k, triangles, again));
    // The reference has a variable length, so the next record's start is known only after reading
    // it. With a one-byte count and one-byte references, records start at 5 and at 5 + 18 + 1 + 4
    // = 28.
    reader.pos = record + kSectionFixedBytes;
    const auto material = reader.read_compact_index();
    if (!material) return std::unexpected(std::string("Material fehlt"));
    sections.push_back({u16_at(rest, record + 4), triangles, *material});
    record = reader.pos + kSectionTrailBytes;
  }
  return sections;
}

std::optional<std::string> object_name_of(const Package& package, std::int64_t ref) {
  auto path = resolve_object_path(package, ref);
  if (!path || path->object_name.empty()) return std::nullopt;
  return std::move(path->object_name);
}

// The material names of the mesh's "Materials" list, one per element in order (nothing for an
// element without a "Material" object); the list ends at the first element that does not parse.
std::vector<std::optional<std::string>> fallback_material_names(const Package& package,
                                                                std::span<const std::uint8_t> props) {
  std::vector<std::optional<std::string>> names;
  const auto list = parse_properties(props, 0, package.names);
  // Whatever is wrong with the list yields fewer or no names, not an error: it matters only to
  // sections whose own reference names nothing, and the conversion reports those.
  if (!list) return names;
  const auto materials =
      std::find_if(list->tags.begin(), list->tags.end(), [](const PropertyTag& tag) { return tag.name == "Materials"; });
  if (materials == list->tags.end()) return names;
  const auto* raw = std::get_if<PropertyRaw>(&materials->value);
  if (!raw || raw->bytes.empty()) return names;

  // One byte holds the element count, and the elements follow as property lists back to back. The
  // end of one is the start of the next, so nothing after a broken element can be located.
  const std::size_t count = raw->bytes[0];
  std::size_t pos = 1;
  for (std::size_t i = 0; i < count; ++i) {
    const auto element = parse_properties(raw->bytes, pos, package.names);
    if (!element) break;
    pos = element->end;
    const auto material = object_property_value(element->tags, "Material");
    // A nameless element still takes a slot, since sections look up names by position.
    names.push_back(material ? object_name_of(package, *material) : std::nullopt);
  }
  return names;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> open_da_package(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> extracted;
  const auto opened = package_or_lin(bytes, kObjectPackage, extracted);
  if (!opened) return std::unexpected(opened.error());
  // An empty extracted means the input was the package itself and opened views the caller's bytes,
  // so they are copied. Either way the result owns its memory.
  std::vector<std::uint8_t> package = extracted.empty() ? std::vector<std::uint8_t>(opened->begin(), opened->end())
                                                        : std::move(extracted);
  if (auto parsed = parse_package(package); !parsed) {
    return std::unexpected(fmt::format("DA-Paket unlesbar: {}", debug_package_error(parsed.error())));
  }
  return package;
}

std::expected<DaPart, std::string> convert_da_static_mesh(std::span<const std::uint8_t> bytes,
                                                          std::string_view name) {
  const auto package = parse_package(bytes);
  if (!package) return std::unexpected(debug_package_error(package.error()));
  return convert_da_static_mesh(bytes, *package, name);
}

std::expected<DaPart, std::string> convert_da_static_mesh(std::span<const std::uint8_t> bytes,
                                                          const Package& package, std::string_view name) {
  const auto entry = std::find_if(package.exports.begin(), package.exports.end(),
                                  [&](const ExportEntry& e) { return e.object_name == name; });
  if (entry == package.exports.end()) return std::unexpected(fmt::format("{} fehlt im DA-Paket", name));
  const auto data = export_data(*entry, bytes);
  if (!data) return std::unexpected(fmt::format("{}: Daten ausserhalb", name));
  // Has to come before the mesh reader, which can read a run of zeros as a valid empty mesh and
  // would hide that the data is absent.
  if (not_delivered(*data)) {
    return std::unexpected(fmt::format("{} steckt nicht in Common.lin", name));
  }

  auto record = read_static_mesh(*data, package.names);
  if (!record) return std::unexpected(fmt::format("{}: {}", name, debug_mesh_error(record.error())));
  const auto table = read_section_table(record->rest);
  if (!table) return std::unexpected(fmt::format("{}: {}", name, table.error()));

  const auto fallback = fallback_material_names(package, record->props);
  DaPart part;
  std::uint64_t total = 0;
  for (std::size_t k = 0; k < table->size(); ++k) {
    const TableSection& section = (*table)[k];
    if (section.first_index != total) {
      return std::unexpected(
          fmt::format("{}: Section {} beginnt bei {}, erwartet {}", name, k, section.first_index, total));
    }
    // Two sections of 2 and 1 triangles must start at 0 and 6 and bring total to 9. Because the
    // start was just checked, this equals adding to the old total.
    total = section.first_index + 3ULL * section.triangles;
    auto material = object_name_of(package, section.material);
    if (!material && k < fallback.size()) material = fallback[k];
    if (!material) return std::unexpected(fmt::format("{}: Section {} ohne Material", name, k));
    part.sections.push_back({section.triangles, std::move(*material)});
  }
  if (total != record->indices.size()) {
    return std::unexpected(fmt::format("{}: Sections decken {} von {} Indizes", name, total, record->indices.size()));
  }
  part.vertices = std::move(record->vertices);
  part.indices = std::move(record->indices);
  return part;
}

std::optional<std::string_view> da_to_ct_name(std::string_view name) {
  for (const auto& [da, ct] : kMaterialNames) {
    if (da == name) return ct;
  }
  return std::nullopt;
}

}  // namespace bs
