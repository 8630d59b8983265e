/*
 * Builds the list of picture names for each table and answers whether a name is in one.
 * make_png_previews puts the full list together from fixed names and combined parts, and
 * make_colour_jpegs filters that list by prefix, so a colour name is always a preview name too.
 * picture_names builds the lists on its first call and hands out views of them, which
 * is_png_preview and has_colour_jpeg search.
 */
#include "ui/picture_tables.h"

#include <algorithm>
#include <array>
#include <vector>

namespace bs::ui {

namespace {

constexpr std::string_view kSuits[] = {"A", "B", "C", "D"};
constexpr std::string_view kViews[] = {"_v", "_h"};
constexpr std::string_view kGalleryViews[] = {"_ov", "_oh", "_gv", "_gh"};
constexpr std::string_view kFinishes[] = {"standard", "grey", "sand", "arctic", "woodland"};

// Every combination of the parts, the earlier parts varying slowest.
void append_combinations(std::vector<std::string>& names, std::string_view prefix,
                         std::span<const std::string_view> first, std::span<const std::string_view> second) {
  for (std::string_view a : first) {
    for (std::string_view b : second) names.push_back(std::string(prefix) + std::string(a) + std::string(b));
  }
}

void append(std::vector<std::string>& names, std::initializer_list<std::string_view> list) {
  for (std::string_view name : list) names.emplace_back(name);
}

std::vector<std::string> make_png_previews() {
  std::vector<std::string> names;
  append(names, {"pistole_original", "pistole_neu", "pistole_fiveseven", "pistole_da", "gewehr_original", "gewehr_da",
                 "messer_original", "messer_da", "sicht_reflex", "sicht_mk2", "mag_lang", "mag_kurz"});
  // Four suits times two views give eight names per set: sam_orig_A_v, sam_orig_A_h, sam_orig_B_v
  // and so on to sam_orig_D_h.
  for (std::string_view set : {"sam_orig_", "sam_mod_", "sam_brhd_", "sam_brda_", "sam_modda_"}) {
    append_combinations(names, set, kSuits, kViews);
  }
  append(names, {"sam_taucher_v", "sam_taucher_h", "sam_taucher_dark_v", "sam_taucher_dark_h", "sam_swat_v",
                 "sam_swat_h", "sam_shanghai_v", "sam_shanghai_h", "sam_cozumel_v", "sam_cozumel_h", "sam_spy03_v",
                 "sam_spy03_h"});
  append_combinations(names, "gal_orig_", kSuits, kGalleryViews);
  append_combinations(names, "gal_mod_", kSuits, kGalleryViews);
  constexpr std::string_view kGallerySuits[] = {"light", "dark", "swat", "shanghai", "cozumel"};
  // Five suits times four views: 20 names, from gal_suit_light_ov to gal_suit_cozumel_gh.
  append_combinations(names, "gal_suit_", kGallerySuits, kGalleryViews);
  append(names, {"gewehr_da_reflex_lang", "gewehr_da_reflex_kurz", "gewehr_da_mk2_lang", "gewehr_da_mk2_kurz"});
  append(names, {"blatt_standard", "blatt_camo", "blatt_arctic", "blatt_white"});
  append(names, {"hud_original", "hud_modern", "maps_original", "maps_verbessert", "genload_original",
                 "genload_verbessert"});
  append(names, {"daempfer_ohne", "daempfer_mit", "gewehr_hd", "gh_ohne_daempfer", "gh_mag_kurz", "gh_sicht_reflex",
                 "gh_sicht_scope", "gh_sicht_leer"});
  // One element makes the inner loop run once per finish, so each call adds five names; an empty
  // list would add none.
  constexpr std::string_view kNone[] = {""};
  append_combinations(names, "gh_lack_", kFinishes, kNone);
  append_combinations(names, "pn_lack_", kFinishes, kNone);
  append(names, {"messer_neu", "mn_original", "mn_stonewash", "mn_black"});
  return names;
}

// The previews that are pictures of whole models get a colour JPEG; the gallery, the skins and
// finishes (shown in their own colours anyway) and the game's screens do not.
bool is_colour_model_name(std::string_view name) {
  // A new preview name gets a colour JPEG unless it starts with one of these. gh_lack_ is given in
  // full because other gh_ names, such as gh_mag_kurz, must pass.
  constexpr std::string_view kWithout[] = {"gal_", "blatt_", "hud_", "maps_", "genload_", "gh_lack_", "pn_lack_", "mn_"};
  return std::none_of(std::begin(kWithout), std::end(kWithout),
                      [&](std::string_view prefix) { return name.starts_with(prefix); });
}

std::vector<std::string> make_colour_jpegs(std::span<const std::string> png_previews) {
  std::vector<std::string> names;
  for (const std::string& name : png_previews) {
    if (is_colour_model_name(name)) names.push_back(name);
  }
  return names;
}

// Linear search for an exact, case-sensitive match.
bool contains(std::span<const std::string> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::span<const std::string> picture_names(PictureTable table) {
  // Function statics are built once, in this order, even when several threads call. colour_jpegs
  // is made from png_previews and so must follow it. Nothing changes the lists afterwards, so the
  // returned spans stay valid until the statics are destroyed at exit.
  static const std::vector<std::string> png_previews = make_png_previews();
  static const std::vector<std::string> colour_jpegs = make_colour_jpegs(png_previews);
  static const std::array<std::string, 2> singles = {std::string(kHeaderBandPicture), std::string(kEmblemPicture)};
  switch (table) {
    case PictureTable::png_previews:
      return png_previews;
    case PictureTable::colour_jpegs:
      return colour_jpegs;
    case PictureTable::singles:
      return singles;
  }
  // Reached only by a value outside the cases above; a search in the empty span finds nothing.
  return {};
}

bool is_png_preview(std::string_view name) { return contains(picture_names(PictureTable::png_previews), name); }

bool has_colour_jpeg(std::string_view name) { return contains(picture_names(PictureTable::colour_jpegs), name); }

}  // namespace bs::ui
