/*
 * Gathers what an outfit insertion needs before and during the fits: model names, the reference
 * mesh, material names, skin blocks and sheet pictures. Package bytes and bundle are only read,
 * and results are returned as copies, so they stay valid while the caller replaces its working
 * package. The materials collected from models that keep their skin come back as the leave-out
 * list when a model's sections are sorted. Models that don't read are passed over, while missing
 * or undecodable bundle entries come back as error texts.
 */
#include "dabesitz/sam_inputs.h"

#include <algorithm>
#include <fmt/format.h>
#include <set>

#include "bausatz/lookups.h"
#include "bild/png.h"
#include "dasam/target_surface.h"
#include "text/utf8.h"

namespace bs {

namespace {

constexpr std::string_view kRoundedSkin = "SamSpy03";
constexpr std::array<std::string_view, 3> kSheetChannels = {"d", "n", "s"};

// The models each suit replaces, suits A to D.
const std::array<std::vector<std::string_view>, 4>& sam_model_table() {
  // Must agree with the slot table in diving_suit.cpp. A model fitted there but absent here would
  // count as keeping its skin, so its own materials would be barred from being body materials.
  static const std::array<std::vector<std::string_view>, 4> table = {
      std::vector<std::string_view>{"SamA", "Sam_Naked"}, {"SamB"}, {"SamC"}, {"SamD"}};
  return table;
}

// An export's data, when it lies inside the package.
std::optional<std::span<const std::uint8_t>> serial_data(std::span<const std::uint8_t> bytes, const ExportEntry& e) {
  // Checked before the casts, since a negative value would turn into a huge unsigned one.
  if (e.serial_offset < 0 || e.serial_size < 0) return std::nullopt;
  const auto offset = static_cast<std::uint64_t>(e.serial_offset);
  const auto size = static_cast<std::uint64_t>(e.serial_size);
  // Subtracting avoids the overflow that offset + size could have. With 100 bytes, offset 90 and
  // size 20, 20 exceeds the remaining 10 and the export is refused.
  if (offset > bytes.size() || size > bytes.size() - offset) return std::nullopt;
  return bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
}

const AssetItem* bundle_entry(std::span<const AssetItem> bundle, std::string_view name) {
  const auto found = std::find_if(bundle.begin(), bundle.end(), [name](const AssetItem& a) { return a.name == name; });
  return found == bundle.end() ? nullptr : &*found;
}

std::span<const std::uint8_t> payload_of(const AssetItem& item) {
  if (!item.payload) return {};
  return *item.payload;
}

bool contains(std::span<const std::string> list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

std::vector<std::string> sam_models_for_outfits(std::span<const OutfitPair> outfits) {
  std::vector<std::string> models;
  for (const OutfitPair& outfit : outfits) {
    // A suit past D adds no models and is no error here.
    if (outfit.suit >= sam_model_table().size()) continue;
    for (std::string_view model : sam_model_table()[outfit.suit]) {
      if (!contains(models, model)) models.emplace_back(model);
    }
  }
  return models;
}

std::optional<std::vector<std::uint8_t>> find_reference_mesh(std::span<const std::uint8_t> package_bytes,
                                                             const Package& package) {
  std::size_t cursor = 0;
  while (const ExportEntry* entry = find_sama_export(package.exports, cursor)) {
    if (entry->class_name != "SkeletalMesh") continue;
    auto data = serial_data(package_bytes, *entry);
    // A SamA mesh lying outside the package ends the search without a reference; only a SamA of
    // another class is skipped.
    if (!data) return std::nullopt;
    return std::vector<std::uint8_t>(data->begin(), data->end());
  }
  return std::nullopt;
}

std::vector<std::string> skeletal_mesh_materials(std::span<const std::uint8_t> package_bytes, const Package& package,
                                                 std::span<const std::string> pass_over) {
  // The set gives each name once, in sorted order, however many models share it.
  std::set<std::string> names;
  std::size_t cursor = 0;
  while (const ExportEntry* entry = find_skeletal_mesh_export(package.exports, cursor)) {
    if (contains(pass_over, entry->object_name)) continue;
    auto data = serial_data(package_bytes, *entry);
    if (!data) continue;
    auto mesh = read_lod_mesh(*data, package.names);
    if (!mesh) continue;
    for (std::int64_t reference : mesh->materials) {
      if (auto name = referenced_name(package, reference)) names.insert(std::move(*name));
    }
  }
  return {names.begin(), names.end()};
}

bool spy_rund_flag(const EnvLookup& env) {
  if (!env) return false;
  const std::optional<std::string> value = env("SPY_RUND");
  return value && *value == "1";
}

std::expected<ParsedHautblock, std::string> load_skin_block(std::span<const AssetItem> bundle, std::string_view skin,
                                                            const EnvLookup& env) {
  const std::string entry_name = fmt::format("haut/{}", skin);
  const AssetItem* entry = bundle_entry(bundle, entry_name);
  if (!entry) return std::unexpected(fmt::format("{} nicht im Buendel", entry_name));
  auto block = read_hautblock(payload_of(*entry));
  if (!block) return std::unexpected(block.error());
  // Set on every load, so the caller's environment decides: 1 only for SamSpy03 with SPY_RUND
  // exactly "1", otherwise 0.
  block->rounding = skin == kRoundedSkin && spy_rund_flag(env) ? 1 : 0;
  return block;
}

std::expected<std::array<RgbaImage, 3>, std::string> load_skin_sheet(std::span<const AssetItem> bundle,
                                                                     std::string_view skin) {
  std::array<RgbaImage, 3> sheets;
  for (std::size_t c = 0; c < kSheetChannels.size(); ++c) {
    const std::string own = fmt::format("hautblatt/{}_{}.png", skin, kSheetChannels[c]);
    const std::string shared = fmt::format("hautblatt/gemeinsam_{}.png", kSheetChannels[c]);
    const AssetItem* entry = bundle_entry(bundle, own);
    // The fallback works per channel, so an outfit can bring its own specular picture and still
    // take the shared diffuse and normal ones. If both are missing, the error names the outfit's
    // own entry.
    if (!entry) entry = bundle_entry(bundle, shared);
    if (!entry) return std::unexpected(fmt::format("{} nicht im Buendel", own));
    auto picture = decode_png(payload_of(*entry));
    if (!picture) return std::unexpected(fmt::format("{}: {}", entry->name, picture.error()));
    sheets[c] = std::move(*picture);
  }
  return sheets;
}

SectionMaterials section_material_names(std::span<const std::uint8_t> body, const LodMeshRecord& mesh,
                                        const Package& package, std::span<const std::string> leave_out) {
  std::set<std::string> body_names;
  std::set<std::string> glow_names;
  for (const SectionEntry& entry : section_entries(body, mesh, package)) {
    const std::string& name = entry.material;
    if (name.empty()) continue;
    const std::string lower = ascii_lower(name);
    // Glow is tested first and ignores the leave-out list, so a glow material shared with other
    // models is still returned. SamGoggleGlow lands here, SamDEye in neither list, and SamBBody
    // among the body names unless another model keeps using it.
    if (lower.contains("glow")) {
      glow_names.insert(name);
    } else if (!lower.contains("eye") && !lower.contains("hair") && !contains(leave_out, name)) {
      body_names.insert(name);
    }
  }
  return {{body_names.begin(), body_names.end()}, {glow_names.begin(), glow_names.end()}};
}

void collect_3d_prefixed(std::span<const std::string> texts, std::vector<std::string>& target) {
  for (const std::string& text : texts) {
    // Trimming serves the test only; the line is added with its leading blanks.
    if (trim_ascii(text).starts_with("3d:")) target.push_back(text);
  }
}

}  // namespace bs
