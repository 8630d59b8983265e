/*
 * Supplies weapon sheets as lists of named pictures, in two independent ways. One builds the
 * pistol's three sheets anew, from the service pictures together with the package's current sheets
 * or from the FiveSeven's files, as the context's variant decides. The other decodes the PNG
 * entries of a bundle, plain sheets first and then those of the chosen skin on top. Both stop at
 * the first error and return its text instead of a partial list.
 */
#include "einbau/weapon_sheet_sources.h"

#include <algorithm>
#include <array>

#include "bausatz/error_texts.h"
#include "bild/png.h"
#include "bild/uv_raster.h"
#include "einbau/sheet_sources.h"
#include "neuwaffen/fiveseven_geometry.h"
#include "neuwaffen/fiveseven_sheets.h"
#include "neuwaffen/service_textures.h"
#include "upkg/package.h"

namespace bs {
namespace {

constexpr std::uint8_t kVariantFiveSeven = 4;
constexpr std::uint32_t kBaseSheetEdge = 2048;
constexpr std::array<std::string_view, 3> kPistolSheets = {"FN57_SAM_D", "FN57_SAM_N", "FN57_SAM_S"};
// The order is fixed by skin_word, which indexes the first three with skin - 1. "standard" belongs
// to no skin number but is still recognised as a variant word, so an entry with it is loaded
// neither as a plain sheet nor as a skin.
constexpr std::array<std::string_view, 4> kVariantWords = {"camo", "arctic", "white", "standard"};

// Takes the pictures by value and moves them out, which avoids copying the pixels. Names and
// pictures must stay paired in the order d, n, s.
std::vector<Sheet> pistol_sheets(PictureSheets sheets) {
  std::vector<Sheet> out;
  out.push_back({std::string(kPistolSheets[0]), std::move(sheets.d)});
  out.push_back({std::string(kPistolSheets[1]), std::move(sheets.n)});
  out.push_back({std::string(kPistolSheets[2]), std::move(sheets.s)});
  return out;
}

std::expected<std::vector<Sheet>, std::string> service_pistol_sheets(const BuildContext& context,
                                                                     std::span<const std::uint8_t> texture_package) {
  if (!context.service_ordner) return std::unexpected("Neuentwurf braucht service_ordner (PBR-Bilder)");
  auto package = parse_package(texture_package);
  if (!package) return std::unexpected(debug_package_error(package.error()));
  std::array<RgbaImage, 3> current;
  // Loads in the order of kPistolSheets, so `current` holds the D, N and S sheets in the order in
  // which they are passed on below.
  for (std::size_t i = 0; i < current.size(); ++i) {
    auto image = load_sheet_image(context, texture_package, *package, kPistolSheets[i]);
    if (!image) return std::unexpected(std::move(image.error()));
    current[i] = std::move(*image);
  }
  auto sheets = build_service_textures(*context.service_ordner, current[0], current[1], current[2]);
  if (!sheets) return std::unexpected(std::move(sheets.error()));
  return pistol_sheets(std::move(*sheets));
}

std::expected<std::vector<Sheet>, std::string> fiveseven_sheets(const BuildContext& context) {
  // The files built into the program win over a folder the user named.
  FileSource source;
  if (context.fiveseven_files) {
    source = embedded_file_source(*context.fiveseven_files);
  } else if (context.service_ordner) {
    source = folder_file_source(*context.service_ordner);
  } else {
    return std::unexpected("FiveSeven braucht service_ordner oder eingebettete Daten");
  }
  // The size setting counts steps of 2048 above the base: 0 gives an edge of 2048, 1 gives 4096.
  const std::uint32_t edge = kBaseSheetEdge * (1u + context.fiveseven_sheet_size);
  auto sheets =
      build_fiveseven_sheets(source, edge, context.fiveseven_grey_frame != 0, context.fiveseven_dark_suppressor != 0);
  if (!sheets) return std::unexpected(std::move(sheets.error()));
  if (context.fiveseven_marking != 0) {
    // The geometry is built just for the marking, from the same file source as the sheets. The
    // painting goes into the d sheet, so it has to happen before the sheets are moved out.
    auto geometry = build_fiveseven_geometry(source, fassung_of(context.fiveseven_fassung));
    if (!geometry) return std::unexpected(std::move(geometry.error()));
    paint_red_marking(geometry->frame, sheets->d);
  }
  return pistol_sheets(std::move(*sheets));
}

// The stem of a sheet picture entry "blatt/<stem>.png".
std::optional<std::string_view> sheet_stem(std::string_view entry) {
  constexpr std::string_view prefix = "blatt/";
  constexpr std::string_view suffix = ".png";
  // "blatt/FN57_SAM_D.png" yields "FN57_SAM_D", and "blatt/.png" yields an empty stem, not
  // nullopt. The result is a view into `entry` and must not outlive it.
  if (entry.size() < prefix.size() + suffix.size() || !entry.starts_with(prefix) || !entry.ends_with(suffix)) {
    return std::nullopt;
  }
  return entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size());
}

struct WeaponFilter {
  bool rifle;
  bool pistol;
  bool knife;

  bool wants(std::string_view sheet) const {
    if (sheet.starts_with("FN57")) return pistol;
    if (sheet.starts_with("FN2000")) return rifle;
    if (sheet.starts_with("Knife")) return knife;
    // Sheets with none of the three prefixes belong to no switchable weapon and are taken whatever
    // the flags say.
    return true;
  }
};

std::expected<RgbaImage, std::string> decode_entry(const AssetItem& entry) {
  // An entry without a payload goes to the decoder as an empty span, so the pointer is never
  // dereferenced when null.
  const std::span<const std::uint8_t> bytes =
      entry.payload ? std::span<const std::uint8_t>(*entry.payload) : std::span<const std::uint8_t>();
  return decode_png(bytes);
}

std::optional<std::string_view> skin_word(std::uint8_t skin) {
  // 1 is camo, 2 arctic and 3 white; 0 and anything above 3 mean no skin.
  if (skin >= 1 && skin <= 3) return kVariantWords[skin - 1];
  return std::nullopt;
}

}  // namespace

std::expected<std::vector<Sheet>, std::string> build_new_design_sheets(const BuildContext& context,
                                                                       std::span<const std::uint8_t> texture_package) {
  // Every other variant value takes the service pistol's path. The texture package is needed only
  // there.
  if (context.variant == kVariantFiveSeven) return fiveseven_sheets(context);
  return service_pistol_sheets(context, texture_package);
}

std::expected<std::vector<Sheet>, std::string> load_bundle_weapon_sheets(std::span<const AssetItem> bundle, bool rifle,
                                                                         bool pistol, bool knife, std::uint8_t skin) {
  const WeaponFilter filter{rifle, pistol, knife};
  std::vector<Sheet> sheets;
  for (const AssetItem& entry : bundle) {
    const auto stem = sheet_stem(entry.name);
    // Entries with a variant word wait for the second pass. The filter comes before decoding, so a
    // damaged picture of an unwanted weapon causes no error.
    if (!stem || split_extension(*stem) || !filter.wants(*stem)) continue;
    auto image = decode_entry(entry);
    if (!image) return std::unexpected(std::move(image.error()));
    sheets.push_back({std::string(*stem), std::move(*image)});
  }

  // The skin needs a pass of its own after the plain sheets. In a single pass a plain sheet
  // standing later in the bundle would be added beside its skin version.
  const auto word = skin_word(skin);
  if (!word) return sheets;
  for (const AssetItem& entry : bundle) {
    const auto stem = sheet_stem(entry.name);
    if (!stem) continue;
    const auto split = split_extension(*stem);
    if (!split || split->second != *word || !filter.wants(split->first)) continue;
    auto image = decode_entry(entry);
    if (!image) return std::unexpected(std::move(image.error()));
    const auto base = split->first;
    // With skin 1, "FN57_SAM_D.camo" replaces the picture of "FN57_SAM_D" and keeps its place in
    // the list. Without a plain sheet of that name it is appended under the base name.
    const auto same = std::find_if(sheets.begin(), sheets.end(), [base](const Sheet& s) { return s.name == base; });
    if (same != sheets.end()) {
      same->image = std::move(*image);
    } else {
      sheets.push_back({std::string(base), std::move(*image)});
    }
  }
  return sheets;
}

std::optional<std::pair<std::string_view, std::string_view>> split_extension(std::string_view stem) {
  // Splits at the last dot and accepts known variant words only: "FN57_SAM_D.camo" gives
  // "FN57_SAM_D" and "camo", while a stem with another ending counts as plain. Both parts are
  // views into `stem`, whose text must outlive them.
  const auto dot = stem.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view word = stem.substr(dot + 1);
  if (std::find(kVariantWords.begin(), kVariantWords.end(), word) == kVariantWords.end()) return std::nullopt;
  return std::pair{stem.substr(0, dot), word};
}

}  // namespace bs
