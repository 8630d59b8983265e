#include "waffen/weapon_texture_atlas.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "bausatz/error_texts.h"
#include "bild/image_filters.h"
#include "text/debug_text.h"
#include "textur/jump_marks.h"
#include "textur/mip_encode.h"
#include "textur/texture_body.h"
#include "upkg/package.h"
#include "upkg/package_edit.h"

namespace bs {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The side the new chain goes down to when the texture has no levels to copy it from.
constexpr std::uint32_t kSmallestSideWithoutMips = 4;

bool is_power_of_two(std::uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

// The fixed names, then every other sheet name once, in the order of the sheets.
std::vector<std::string_view> processing_order(std::span<const Sheet> sheets) {
  std::vector<std::string_view> order(kWeaponSheetOrder.begin(), kWeaponSheetOrder.end());
  for (const Sheet& sheet : sheets) {
    if (std::find(order.begin(), order.end(), sheet.name) == order.end()) order.push_back(sheet.name);
  }
  return order;
}

const Sheet* first_sheet_named(std::span<const Sheet> sheets, std::string_view name) {
  const auto found = std::find_if(sheets.begin(), sheets.end(), [name](const Sheet& s) { return s.name == name; });
  return found == sheets.end() ? nullptr : &*found;
}

std::optional<std::size_t> texture_export(const Package& package, std::string_view name) {
  for (std::size_t i = 0; i < package.exports.size(); ++i) {
    const ExportEntry& e = package.exports[i];
    if (e.object_name == name && e.class_name == "Texture") return i;
  }
  return std::nullopt;
}

std::uint32_t smallest_side(const TextureRecord& texture) {
  if (texture.mips.empty()) return kSmallestSideWithoutMips;
  const TextureMip& last = texture.mips.back();
  return std::max<std::uint32_t>(1, std::min(last.usize, last.vsize));
}

// One texture's new body, made for the place where the body then stands.
struct TextureEdit {
  std::size_t export_index = 0;
  Bytes body;
};

// The new body of the sheet's texture in `package` (parsed from `bytes`) and its report line.
// `place` gives the absolute offset at which the body will be written, from the export entry.
template <typename Place>
std::expected<TextureEdit, std::string> texture_edit(const Package& package, std::span<const std::uint8_t> bytes,
                                                     const Sheet& sheet, Place place,
                                                     std::vector<std::string>& report) {
  const auto index = texture_export(package, sheet.name);
  if (!index)
    return std::unexpected(fmt::format("{}: Ersatzblatt gebaut, aber das Paket hat keinen Platz dafuer", sheet.name));
  const ExportEntry& entry = package.exports[*index];
  const auto body = export_data(entry, bytes);
  if (!body) return std::unexpected(fmt::format("{} liegt ausserhalb", sheet.name));
  auto texture = read_texture(*body, package.names);
  if (!texture) return std::unexpected(named_read_error_text(sheet.name, texture.error()));

  const RgbaImage& picture = sheet.image;
  if (!is_power_of_two(picture.width) || !is_power_of_two(picture.height)) {
    return std::unexpected(fmt::format("{}x{} ist keine Zweierpotenz", picture.width, picture.height));
  }
  std::expected<std::vector<TextureMip>, std::string> mips;
  if (sheet.name.ends_with("_N")) {
    RgbaImage normal = picture;
    renormalise_normal_map(normal);
    mips = build_mip_chain(normal, texture->format, smallest_side(*texture));
  } else {
    mips = build_mip_chain(picture, texture->format, smallest_side(*texture));
  }
  if (!mips) return std::unexpected(std::move(mips.error()));

  TextureRecord record = *texture;
  record.mips = std::move(*mips);
  record.usize = static_cast<std::int32_t>(picture.width);
  record.vsize = static_cast<std::int32_t>(picture.height);
  auto new_body = write_texture_body(*body, package.names, record, place(entry), {});
  if (!new_body) return std::unexpected(std::move(new_body.error()));

  report.push_back(fmt::format("{}: {}x{} -> {}x{} ({}, {}), {} -> {} Mipstufen", sheet.name, texture->usize,
                               texture->vsize, picture.width, picture.height, texture_format_name(texture->format),
                               "Atlas", texture->mips.size(), record.mips.size()));
  return TextureEdit{*index, std::move(*new_body)};
}

// Whether the objects' data lie one after another without overlapping: then replacing one moves
// exactly the objects behind it, and every texture's place can be worked out in advance.
bool data_in_separate_stretches(const Package& package) {
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  for (const ExportEntry& e : package.exports) {
    if (e.serial_size > 0) ranges.emplace_back(e.serial_offset, e.serial_size);
  }
  std::sort(ranges.begin(), ranges.end());
  for (std::size_t i = 1; i < ranges.size(); ++i) {
    if (ranges[i].first - ranges[i - 1].first < ranges[i - 1].second) return false;
  }
  return true;
}

// The sheets written one after another, the package rebuilt after each. Used for packages whose
// object data overlap, where only this order of edits says what the result is.
std::expected<Bytes, std::string> write_in_turn(const Package& input_package, std::span<const std::uint8_t> input,
                                                const std::vector<const Sheet*>& sheets,
                                                std::vector<std::string>& report) {
  Bytes working(input.begin(), input.end());
  Package package = input_package;
  for (std::size_t k = 0; k < sheets.size(); ++k) {
    if (k > 0) {
      auto parsed = parse_package(working);
      if (!parsed) return std::unexpected(debug_package_error(parsed.error()));
      package = std::move(*parsed);
    }
    auto edit = texture_edit(
        package, working, *sheets[k], [](const ExportEntry& e) { return static_cast<std::uint32_t>(e.serial_offset); },
        report);
    if (!edit) return std::unexpected(std::move(edit.error()));
    auto rebuilt = replace_object_data(package, working, edit->export_index, edit->body);
    if (!rebuilt) return std::unexpected(debug_package_error(rebuilt.error()));
    working = std::move(*rebuilt);
  }
  return working;
}

// The same result with the package copied once: each body is made for the place it has after
// the sheets before it (the objects in front of it that have already grown or shrunk), each
// replacement is checked as it would be on its own, and all are applied together.
std::expected<Bytes, std::string> write_at_once(const Package& package, std::span<const std::uint8_t> input,
                                                const std::vector<const Sheet*>& sheets,
                                                std::vector<std::string>& report) {
  std::vector<TextureEdit> done;
  done.reserve(sheets.size());
  std::int64_t growth = 0;
  for (const Sheet* sheet : sheets) {
    const auto place = [&](const ExportEntry& entry) {
      std::int64_t offset = entry.serial_offset;
      for (const TextureEdit& earlier : done) {
        const ExportEntry& e = package.exports[earlier.export_index];
        if (e.serial_offset < entry.serial_offset)
          offset += static_cast<std::int64_t>(earlier.body.size()) - e.serial_size;
      }
      return static_cast<std::uint32_t>(offset);
    };
    auto edit = texture_edit(package, input, *sheet, place, report);
    if (!edit) return std::unexpected(std::move(edit.error()));
    growth += static_cast<std::int64_t>(edit->body.size()) - package.exports[edit->export_index].serial_size;
    if (auto checked = check_object_replacement(package, input, growth); !checked) {
      return std::unexpected(debug_package_error(checked.error()));
    }
    done.push_back(std::move(*edit));
  }
  std::vector<PackageEdit> edits;
  for (const TextureEdit& edit : done) edits.push_back(ReplaceObjectData{edit.export_index, edit.body});
  auto rebuilt = apply_package_edits(package, input, edits);
  if (!rebuilt) return std::unexpected(debug_package_error(rebuilt.error()));
  return std::move(*rebuilt);
}

// Reads every texture of the finished package back and checks its jump marks; the closing line.
std::expected<std::string, std::string> check_result(std::span<const std::uint8_t> input, const Bytes& working) {
  auto package = parse_package(working);
  if (!package) return std::unexpected(debug_package_error(package.error()));
  std::size_t readable = 0;
  for (const ExportEntry& e : package->exports) {
    if (e.class_name != "Texture") continue;
    const auto body = export_data(e, working);
    if (!body) return std::unexpected(fmt::format("{} ausserhalb", e.object_name));
    auto texture = read_texture(*body, package->names);
    if (!texture) return std::unexpected(named_read_error_text(e.object_name, texture.error()));
    ++readable;
  }
  auto marks = check_texture_jump_marks(working);
  if (!marks) return std::unexpected(std::move(marks.error()));
  if (!marks->wrong.empty()) {
    return std::unexpected(fmt::format("Textur-Sprungmarken daneben: {}", debug_text_list(marks->wrong)));
  }
  return fmt::format("Texturpaket {} -> {} B, {} Bilder lesbar, {} Sprungmarken stimmen", input.size(), working.size(),
                     readable, marks->right);
}

}  // namespace

std::expected<AtlasResult, std::string> build_weapon_texture_atlas(std::span<const std::uint8_t> package,
                                                                   std::span<const Sheet> sheets) {
  if (sheets.empty()) return AtlasResult{Bytes(package.begin(), package.end()), {}};

  std::vector<const Sheet*> chosen;
  for (const std::string_view name : processing_order(sheets)) {
    if (const Sheet* sheet = first_sheet_named(sheets, name)) chosen.push_back(sheet);
  }
  auto parsed = parse_package(package);
  if (!parsed) return std::unexpected(debug_package_error(parsed.error()));

  AtlasResult result;
  auto written = data_in_separate_stretches(*parsed) ? write_at_once(*parsed, package, chosen, result.report)
                                                     : write_in_turn(*parsed, package, chosen, result.report);
  if (!written) return std::unexpected(std::move(written.error()));
  Bytes working = std::move(*written);

  auto refreshed = refresh_texture_jump_marks(working);
  if (!refreshed) return std::unexpected(std::move(refreshed.error()));
  if (*refreshed > 0) result.report.push_back(fmt::format("{} Textur-Sprungmarken nachgezogen", *refreshed));

  auto closing = check_result(package, working);
  if (!closing) return std::unexpected(std::move(closing.error()));
  result.report.push_back(std::move(*closing));
  result.package = std::move(working);
  return result;
}

}  // namespace bs
