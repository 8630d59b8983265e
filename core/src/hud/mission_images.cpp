/*
 * Turns a set of pictures into replacement files for the container, driven by a table of rows
 * rather than by the set. All names in the set are checked against the table first; then the rows
 * of the wanted folders are walked in table order, and a row with a picture has its old file read,
 * its picture decoded and checked, and a new file encoded. The first failure ends the run and
 * drops what was gathered, so a caller gets a complete result or an error text.
 */
#include "hud/mission_images.h"

#include <algorithm>

#include <fmt/format.h>

namespace bs {
namespace {

using Failure = std::unexpected<std::string>;

// 18 missions with two pictures each and 11 maps in three groups give 36 + 33 = 69 rows. Row order
// decides the order of lines and replacements, so merging the three map loops would interleave the
// groups in the report.
std::vector<MissionImage> make_table() {
  constexpr std::string_view kMissions[] = {
      "00_training_COOP", "01_Lighthouse", "01_Panama",  "02_CargoShip", "02_seoulthree",   "03_ChemBunker",
      "03_bank",          "04_gcs",        "04_penthouse", "05_NuclearPlant", "05_displace01", "06_hokkaido",
      "07_UNhq",          "07_battery",    "08_SeoulOne", "09_SeoulTwo",  "10_Bathhouse",    "11_KokuboSosho"};
  constexpr std::string_view kMaps[] = {"bank",     "bathhouse",   "battery",    "cargo",     "displace", "hokkaido",
                                        "kokubososho", "lighthouse", "penthouse", "seoul1",   "seoul2"};
  std::vector<MissionImage> table;
  for (const std::string_view mission : kMissions) {
    table.push_back({fmt::format("{}_loading_1", mission), "GenLoadings", 1024, 1024});
    table.push_back({fmt::format("{}_loading_2", mission), "GenLoadings", 256, 1024});
  }
  for (const std::string_view map : kMaps) table.push_back({fmt::format("load_map_{}", map), "Maps", 512, 512});
  for (const std::string_view map : kMaps) table.push_back({fmt::format("loadings_map_{}", map), "Maps", 512, 512});
  for (const std::string_view map : kMaps) table.push_back({fmt::format("map_{}", map), "Maps", 512, 256});
  return table;
}

// Compares names exactly, case included, and ignores the row's folder, so a run for one folder
// accepts pictures meant for another. The build walks rows, not pictures; without this check a
// misspelt picture would be passed over without a word.
std::expected<void, std::string> check_picture_names(std::span<const AssetItem> pictures,
                                                     std::span<const MissionImage> table) {
  for (const AssetItem& picture : pictures) {
    const auto base = picture_base_name(picture.name, "maps/");
    if (!base) return Failure(fmt::format("{}: so heisst kein Missionsbild (maps/<name>.png)", picture.name));
    const bool listed =
        std::any_of(table.begin(), table.end(), [&base](const MissionImage& row) { return row.name == *base; });
    if (!listed) {
      return Failure(
          fmt::format("{} liegt im Buendel, steht aber nicht in maps::ERSETZT -- es wuerde nie eingebaut", *base));
    }
  }
  return {};
}

// Appends to result only after the last step that can fail, one element to each of its three
// lists, so lines, replacements and originals keep matching indices.
std::expected<void, std::string> replace_picture(const UmdArchive& archive, const MissionImage& row,
                                                 const AssetItem& picture, SheetInstallResult& result) {
  const std::string entry_name = fmt::format("Data\\Magma\\DataPC\\Textures\\{}\\{}.dds", row.folder, row.name);
  auto old = read_old_sheet(archive, entry_name, row.name);
  if (!old) return Failure(old.error());
  auto image = decode_picture_of_size(picture, row.name, row.width, row.height, "Bild");
  if (!image) return Failure(image.error());
  // In 64 bits: sides up to 2^32 - 1 cannot make the products wrap and pass by accident.
  if (std::uint64_t{image->width} * old->height() != std::uint64_t{image->height} * old->width()) {
    // Cross-multiplying compares the ratios without division: 8x4 against 16x8 gives 64 on both
    // sides, while 4x16 against 8x8 gives 32 and 128 and ends here.
    return Failure(fmt::format("{}: {}x{} hat ein anderes Verhaeltnis als das Original {}x{}", row.name,
                               image->width, image->height, old->width(), old->height()));
  }
  if (auto pow2 = check_power_of_two(row.name, image->width, image->height); !pow2) return Failure(pow2.error());
  auto sheet = encode_like_old_sheet(*image, *old, std::max(image->width, image->height), row.name);
  if (!sheet) return Failure(sheet.error());

  const std::string format = texture_format_name(old->dds.format);
  // Built before the two pushes below, because they move both byte buffers away and the sizes
  // could no longer be read.
  result.lines.push_back(fmt::format("  {}: {}x{} {} -> {}x{} {}, {} -> {} B", row.name, old->width(), old->height(),
                                     format, image->width, image->height, format, old->bytes.size(),
                                     sheet->bytes.size()));
  // The entry name is not moved here, since the next line still needs it; swapping the two pushes
  // would leave this one a moved-from name.
  result.replacements.push_back({old->entry, std::move(sheet->bytes)});
  result.originals.push_back({std::move(old->entry), std::move(old->bytes)});
  return {};
}

}  // namespace

const std::vector<MissionImage>& maps::ERSETZT() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<MissionImage> table = make_table();
  return table;
}

std::expected<SheetInstallResult, std::string> build_mission_images_from(const UmdArchive& archive,
                                                                         std::span<const AssetItem> pictures,
                                                                         std::span<const std::string_view> folders,
                                                                         std::span<const MissionImage> table) {
  if (auto names = check_picture_names(pictures, table); !names) return Failure(names.error());
  SheetInstallResult result;
  for (const MissionImage& row : table) {
    // Folder names are compared exactly: "maps" would select no row of "Maps". An empty folder
    // list gives an empty result.
    if (std::find(folders.begin(), folders.end(), row.folder) == folders.end()) continue;
    const AssetItem* picture = find_picture(pictures, fmt::format("maps/{}.png", row.name));
    if (picture == nullptr) continue;
    if (auto replaced = replace_picture(archive, row, *picture, result); !replaced) return Failure(replaced.error());
  }
  return result;
}

std::expected<SheetInstallResult, std::string> build_mission_images(const UmdArchive& archive,
                                                                    std::span<const AssetItem> pictures,
                                                                    std::span<const std::string_view> folders) {
  return build_mission_images_from(archive, pictures, folders, maps::ERSETZT());
}

}  // namespace bs
