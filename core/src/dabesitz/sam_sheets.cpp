#include "dabesitz/sam_sheets.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <optional>
#include <string_view>

#include "bausatz/error_texts.h"
#include "bausatz/lookups.h"
#include "bild/image_filters.h"
#include "material/material.h"
#include "props/properties.h"
#include "text/debug_text.h"
#include "textur/jump_marks.h"
#include "textur/mip_encode.h"
#include "textur/texture_body.h"
#include "upkg/package.h"
#include "upkg/package_edit.h"

namespace bs {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view kPackageName = "ESam_TEX.utx";
constexpr std::string_view kLinkedHiRes = "LinkedHiResTexture";

// The three channels in the order they are always handled: the material property that shows
// the channel, and the suffix of the new texture's name.
constexpr std::size_t kChannels = 3;
constexpr std::array<std::string_view, kChannels> kChannelProperties = {"Base", "Normal", "SpecularMask"};
constexpr std::array<std::string_view, kChannels> kChannelSuffixes = {"D", "N", "S"};
constexpr std::size_t kSpecular = 2;

// The new mip chains are halved down to this side: one DXT block.
constexpr std::uint32_t kLowestMipSide = 4;
// A specular sheet is never smaller than this.
constexpr std::uint32_t kSmallestSpecularSide = 64;

bool is_power_of_two(std::uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

std::string new_texture_name(const SuitSheetJob& job, std::size_t channel) {
  return fmt::format("{}_{}", job.texture_prefix, kChannelSuffixes[channel]);
}

// A quarter of the outfit's side, but at least 64: the specular sheet carries little detail.
std::uint32_t default_specular_side(std::uint32_t side) {
  const std::uint32_t quarter = side / 4;
  return quarter < kSmallestSpecularSide + 1 ? kSmallestSpecularSide : quarter;
}

std::optional<std::size_t> slot_of(const MaterialTextureSlots& slots, std::size_t channel) {
  switch (channel) {
    case 0:
      return slots.diffuse;
    case 1:
      return slots.normal;
    default:
      return slots.specular;
  }
}

// A picture whose pixels do not fill its sides cannot be scaled; resizing would read past them.
bool has_whole_pixels(const RgbaImage& picture) {
  return picture.width > 0 && picture.height > 0 &&
         picture.pixels.size() == std::size_t{picture.width} * picture.height * 4;
}

// The texture that the model material shows in one channel, which the new sheet copies.
struct Vorbild {
  std::size_t export_index = 0;
  std::span<const std::uint8_t> body;
  TextureRecord texture;
};

std::expected<Vorbild, std::string> read_vorbild(const Package& package, std::span<const std::uint8_t> bytes,
                                                 std::size_t export_index) {
  const ExportEntry& entry = package.exports[export_index];
  const auto body = export_data(entry, bytes);
  if (!body) return std::unexpected(std::string("Vorbild ausserhalb"));
  auto texture = read_texture(*body, package.names);
  if (!texture) return std::unexpected(named_read_error_text(entry.object_name, texture.error()));
  return Vorbild{export_index, *body, std::move(*texture)};
}

// One channel's new texture body in the Vorbild's format, and its report line.
std::expected<NewObject, std::string> new_sheet(const Package& package, const SuitSheetJob& job, std::size_t channel,
                                                const Vorbild& vorbild, std::vector<std::string>& report) {
  const std::string name = new_texture_name(job, channel);
  const RgbaImage& source = job.pictures[channel];
  if (!has_whole_pixels(source)) return std::unexpected(fmt::format("{}: Bild ohne Pixel", name));

  const std::uint32_t side =
      channel == kSpecular ? suit_specular_side(source.width, source.height, job.side) : job.side;
  const RgbaImage picture = resize_image(source, side, side);
  if (!is_power_of_two(picture.width) || !is_power_of_two(picture.height)) {
    return std::unexpected(fmt::format("{}x{} ist keine Zweierpotenz", picture.width, picture.height));
  }
  auto mips = build_mip_chain(picture, vorbild.texture.format, kLowestMipSide);
  if (!mips) return std::unexpected(std::move(mips.error()));

  TextureRecord record;
  record.mips = std::move(*mips);
  record.palette = 0;
  record.usize = static_cast<std::int32_t>(picture.width);
  record.vsize = static_cast<std::int32_t>(picture.height);
  record.format = vorbild.texture.format;
  // The high-resolution link would make the game show the old sheet in place of the new one.
  const std::array<std::string, 1> dropped = {std::string(kLinkedHiRes)};
  auto body = write_texture_body(vorbild.body, package.names, record, 0, dropped);
  if (!body) return std::unexpected(std::move(body.error()));

  report.push_back(fmt::format("{}: {}x{} {} nach Vorbild {}", name, picture.width, picture.height,
                               texture_format_name(record.format), package.exports[vorbild.export_index].object_name));
  return NewObject{name, std::move(*body)};
}

struct NewSheets {
  std::vector<NewObject> objects;
  std::size_t template_index = 0;
};

// Phase one: three new texture bodies per job, in job order and D, N, S within a job.
std::expected<NewSheets, std::string> make_new_sheets(const Package& package, std::span<const std::uint8_t> bytes,
                                                      std::span<const SuitSheetJob> jobs,
                                                      std::vector<std::string>& report) {
  NewSheets sheets;
  for (const SuitSheetJob& job : jobs) {
    if (job.pictures.size() != kChannels) return std::unexpected(std::string("brauche genau drei Blaetter (D, N, S)"));
    if (job.materials.empty()) return std::unexpected(std::string("kein Material genannt"));

    const std::string& model = job.materials.front();
    const auto model_index = first_export_named(package, model);
    if (!model_index) return std::unexpected(fmt::format("{} fehlt in {}", model, kPackageName));
    const MaterialTextureSlots slots = material_texture_slots(package, bytes, *model_index);

    for (std::size_t channel = 0; channel < kChannels; ++channel) {
      const auto slot = slot_of(slots, channel);
      if (!slot) return std::unexpected(fmt::format("{}: Kanal {} fehlt", model, kChannelProperties[channel]));
      auto vorbild = read_vorbild(package, bytes, *slot);
      if (!vorbild) return std::unexpected(std::move(vorbild.error()));
      auto object = new_sheet(package, job, channel, *vorbild, report);
      if (!object) return std::unexpected(std::move(object.error()));
      if (sheets.objects.empty()) sheets.template_index = *slot;
      sheets.objects.push_back(std::move(*object));
    }
  }
  if (jobs.empty()) return std::unexpected(std::string("keine Gruppe"));
  return sheets;
}

// Points the channels of one material at the job's new textures; only properties named exactly
// Base, Normal and SpecularMask are rewritten. `data` is the material's data as it stands.
std::expected<Bytes, std::string> retarget_material(const Package& package, std::span<const std::uint8_t> data,
                                                    const SuitSheetJob& job, const std::string& material,
                                                    std::vector<std::string>& report) {
  const auto props = parse_properties(data, 0, package.names);
  if (!props) return std::unexpected(read_error_text(props.error()));

  Bytes changed_data(data.begin(), data.end());
  std::vector<std::string_view> noted;
  for (std::size_t channel = 0; channel < kChannels; ++channel) {
    const std::string_view property = kChannelProperties[channel];
    if (!object_property_value(props->tags, property)) continue;
    const std::string texture = new_texture_name(job, channel);
    const auto target = first_texture_named(package, texture);
    if (!target) return std::unexpected(missing_after_append_text(texture));
    auto changed =
        set_object_property(changed_data, 0, package.names, property, static_cast<std::int64_t>(*target) + 1);
    if (!changed) {
      return std::unexpected(sam_channel_error_text(material, kChannelProperties, channel, changed.error()));
    }
    changed_data = std::move(*changed);
    noted.push_back(property);
  }
  if (noted.empty()) return std::unexpected(fmt::format("{} fuehrt keinen der drei Kanaele", material));
  report.push_back(fmt::format("{} -> {} ({})", material, new_texture_name(job, 0), fmt::join(noted, ", ")));
  return changed_data;
}

// The materials' new data, in job and list order, ready to be written as replacements.
struct Retargeting {
  std::deque<Bytes> data;  // stays in place while the edits borrow it
  std::vector<PackageEdit> edits;
  std::vector<std::string> report;
};

// Phase two worked out on `view`, the package as the append leaves it: every material of every
// job in order, each on its data as the materials before it left it. `data_of` gives an
// export's data (nothing when it lies outside the bytes); `check` is asked before each
// replacement with the growth of all so far. Replacing object data moves no name and no export,
// so the one view serves every material.
template <typename DataOf, typename Check>
std::expected<Retargeting, std::string> plan_retargeting(const Package& view, std::span<const SuitSheetJob> jobs,
                                                         DataOf data_of, Check check) {
  Retargeting plan;
  std::map<std::size_t, const Bytes*> latest;
  std::int64_t growth = 0;
  for (const SuitSheetJob& job : jobs) {
    for (const std::string& material : job.materials) {
      const auto index = first_export_named(view, material);
      if (!index) return std::unexpected(fmt::format("{} fehlt", material));
      std::span<const std::uint8_t> data;
      if (const auto edited = latest.find(*index); edited != latest.end()) {
        data = *edited->second;
      } else {
        const std::optional<std::span<const std::uint8_t>> stored = data_of(*index);
        if (!stored) return std::unexpected(fmt::format("{} ausserhalb", material));
        data = *stored;
      }
      auto changed = retarget_material(view, data, job, material, plan.report);
      if (!changed) return std::unexpected(std::move(changed.error()));

      growth += static_cast<std::int64_t>(changed->size()) - static_cast<std::int64_t>(data.size());
      if (auto checked = check(growth); !checked) {
        return std::unexpected(named_package_error_text(material, checked.error()));
      }
      const Bytes& kept = plan.data.emplace_back(std::move(*changed));
      latest[*index] = &kept;
      plan.edits.push_back(ReplaceObjectData{*index, kept});
    }
  }
  return plan;
}

// The package as append_objects leaves it, without making it: the new names after the old
// ones, and each new export a copy of the template under its new name.
Package appended_view(const Package& package, std::size_t template_index, std::span<const NewObject> objects) {
  Package view = package;
  for (const NewObject& object : objects) {
    ExportEntry entry = package.exports[template_index];
    entry.object_name = object.name;
    entry.name_index = static_cast<std::int64_t>(view.names.size());
    view.names.push_back(object.name);
    view.exports.push_back(std::move(entry));
  }
  return view;
}

// Phases one's append and two's retargeting with one copy of the package: the retargeting is
// worked out on the package as the append will leave it, and both are written by one edit pass.
// Nothing when any step fails; the caller then takes the steps one by one for their message.
std::optional<Bytes> append_and_retarget_at_once(const Package& package, std::span<const std::uint8_t> bytes,
                                                 const NewSheets& sheets, std::span<const SuitSheetJob> jobs,
                                                 std::vector<std::string>& report) {
  const Package view = appended_view(package, sheets.template_index, sheets.objects);
  const std::size_t old_count = package.exports.size();
  const auto data_of = [&](std::size_t index) -> std::optional<std::span<const std::uint8_t>> {
    if (index < old_count) return export_data(package.exports[index], bytes);
    return std::span<const std::uint8_t>(sheets.objects[index - old_count].data);
  };
  const auto unchecked = [](std::int64_t) -> std::expected<void, PackageError> { return {}; };
  auto plan = plan_retargeting(view, jobs, data_of, unchecked);
  if (!plan) return std::nullopt;

  std::vector<PackageEdit> edits = {AppendObjects{sheets.template_index, sheets.objects}};
  edits.insert(edits.end(), plan->edits.begin(), plan->edits.end());
  auto written = apply_package_edits(package, bytes, edits);
  if (!written) return std::nullopt;
  report.insert(report.end(), plan->report.begin(), plan->report.end());
  return std::move(*written);
}

// The same two phases one step after the other, each failing with its own message: the append,
// then the retargeting on the appended package.
std::expected<Bytes, std::string> append_then_retarget(const Package& package, std::span<const std::uint8_t> bytes,
                                                       const NewSheets& sheets, std::span<const SuitSheetJob> jobs,
                                                       std::vector<std::string>& report) {
  auto appended = append_objects(package, bytes, sheets.template_index, sheets.objects);
  if (!appended) return std::unexpected(append_error_text(appended.error()));
  auto view = parse_package(*appended);
  if (!view) return std::unexpected(display_package_error(view.error()));

  const auto data_of = [&](std::size_t index) { return export_data(view->exports[index], *appended); };
  const auto check = [&](std::int64_t growth) { return check_object_replacement(*view, *appended, growth); };
  auto plan = plan_retargeting(*view, jobs, data_of, check);
  if (!plan) return std::unexpected(std::move(plan.error()));
  auto rebuilt = apply_package_edits(*view, *appended, plan->edits);
  if (!rebuilt) return std::unexpected(display_package_error(rebuilt.error()));
  report.insert(report.end(), plan->report.begin(), plan->report.end());
  return std::move(*rebuilt);
}

// Phase three's read-back: every texture reads, no new one links a high-resolution texture and
// every jump mark is right. Gives the closing report line.
std::expected<std::string, std::string> check_result(std::size_t given_length, const Bytes& bytes,
                                                     std::span<const std::string> new_names) {
  auto package = parse_package(bytes);
  if (!package) return std::unexpected(display_package_error(package.error()));
  std::size_t readable = 0;
  std::size_t cursor = 0;
  while (const ExportEntry* entry = find_texture_class_entry(package->exports, cursor)) {
    const auto body = export_data(*entry, bytes);
    if (!body) return std::unexpected(fmt::format("{} ausserhalb", entry->object_name));
    if (auto texture = read_texture(*body, package->names); !texture) {
      return std::unexpected(named_read_error_text(entry->object_name, texture.error()));
    }
    ++readable;
    if (std::find(new_names.begin(), new_names.end(), entry->object_name) == new_names.end()) continue;
    const auto props = parse_properties(*body, 0, package->names);
    if (!props) return std::unexpected(read_error_text(props.error()));
    if (object_property_value(props->tags, kLinkedHiRes)) {
      return std::unexpected(fmt::format("{}: traegt noch {}", entry->object_name, kLinkedHiRes));
    }
  }
  auto marks = check_texture_jump_marks(bytes);
  if (!marks) return std::unexpected(std::move(marks.error()));
  if (!marks->wrong.empty()) {
    return std::unexpected(fmt::format("Sprungmarken daneben: {}", debug_text_list(marks->wrong)));
  }
  return fmt::format("{} {} -> {} B, {} Bilder lesbar, {} Marken stimmen", kPackageName, given_length, bytes.size(),
                     readable, marks->right);
}

}  // namespace

// The specular picture keeps its own size when that is already a usable sheet side.
std::uint32_t suit_specular_side(std::uint32_t picture_width, std::uint32_t picture_height, std::uint32_t side) {
  const std::uint32_t m = std::min(picture_width, picture_height);
  if (is_power_of_two(m) && m <= side && m >= kSmallestSpecularSide) return m;
  return default_specular_side(side);
}

std::expected<SamSheetsResult, std::string> build_sam_sheets(std::span<const std::uint8_t> esam_tex,
                                                             std::span<const SuitSheetJob> jobs) {
  auto package = parse_package(esam_tex);
  if (!package) return std::unexpected(fixed_name_package_error_text(kPackageName, package.error()));

  SamSheetsResult result;
  auto sheets = make_new_sheets(*package, esam_tex, jobs, result.report);
  if (!sheets) return std::unexpected(std::move(sheets.error()));
  std::vector<std::string> new_names;
  for (const NewObject& object : sheets->objects) new_names.push_back(object.name);

  Bytes bytes;
  if (auto at_once = append_and_retarget_at_once(*package, esam_tex, *sheets, jobs, result.report)) {
    bytes = std::move(*at_once);
  } else {
    auto in_turn = append_then_retarget(*package, esam_tex, *sheets, jobs, result.report);
    if (!in_turn) return std::unexpected(std::move(in_turn.error()));
    bytes = std::move(*in_turn);
  }
  sheets->objects.clear();

  auto refreshed = refresh_texture_jump_marks(bytes);
  if (!refreshed) return std::unexpected(std::move(refreshed.error()));
  result.report.push_back(fmt::format("{} Textur-Sprungmarken nachgezogen", *refreshed));

  auto closing = check_result(esam_tex.size(), bytes, new_names);
  if (!closing) return std::unexpected(std::move(closing.error()));
  result.report.push_back(std::move(*closing));
  result.bytes = std::move(bytes);
  return result;
}

}  // namespace bs
