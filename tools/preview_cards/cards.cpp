/*
 * Turns the name of a picture into the texts, colours and size of a card, and paints such cards
 * along with two fixed pictures, a header band and an emblem. describe_card tries a table of whole
 * names, then the finish prefixes, then three name families whose parts are split at underscores;
 * a name that fits none gives no card. draw_card needs only the resulting CardText, so the two
 * halves share no state beyond the constant tables. Within each drawing the order of the calls is
 * the layering, as later shapes cover earlier ones.
 */
#include "cards.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>

namespace bs::cards {

namespace {

// The window's palette, and one colour per group of items.
constexpr Colour kBackground = 0x060A07;
constexpr Colour kScanline = 0x0A140D;
constexpr Colour kDarkGreen = 0x1A4E2C;
constexpr Colour kMutedGreen = 0x2E6842;
constexpr Colour kGreen = 0x4A8C5C;
constexpr Colour kLightGreen = 0x78DC8C;
constexpr Colour kPale = 0xBEFFC8;
constexpr Colour kAmber = 0xFFBE3C;

constexpr Colour kPistolColour = 0xFFBE3C;
constexpr Colour kRifleColour = 0x5AC8E6;
constexpr Colour kKnifeColour = 0xD8DCE0;
constexpr Colour kSamColour = 0x78DC8C;
constexpr Colour kGogglesColour = 0x9CE65A;
constexpr Colour kOutfitColour = 0xC88CFF;
constexpr Colour kGalleryColour = 0xBEFFC8;
// Doubles as a mark: describe_card gives every item of kItems with this colour the wide format, so
// using it for another item there changes that card's size too.
constexpr Colour kScreensColour = 0xFF8C50;

// A card known by its whole name; group becomes the heading and label the large text in the
// middle.
struct Item {
  std::string_view name;
  std::string_view group;
  std::string_view label;
  Colour colour;
};

// Searched before any prefix is tried, so "gewehr_da" is found here while "gewehr_da_mk2_lang"
// goes on to the rifle's own function.
constexpr Item kItems[] = {
    {"pistole_original", "PISTOL", "STANDARD", kPistolColour},
    {"pistole_neu", "PISTOL", "HIGH DETAIL", kPistolColour},
    {"pistole_fiveseven", "PISTOL", "CUSTOM HIGH POLY", kPistolColour},
    {"pistole_da", "PISTOL", "DOUBLE AGENT", kPistolColour},
    {"gewehr_original", "RIFLE", "STANDARD", kRifleColour},
    {"gewehr_hd", "RIFLE", "HIGH DETAIL", kRifleColour},
    {"gewehr_da", "RIFLE", "DOUBLE AGENT", kRifleColour},
    {"messer_original", "KNIFE", "STANDARD", kKnifeColour},
    {"messer_neu", "KNIFE", "HIGH DETAIL", kKnifeColour},
    {"messer_da", "KNIFE", "DOUBLE AGENT", kKnifeColour},
    {"sicht_reflex", "DOUBLE AGENT RIFLE: SIGHT SLOT", "REFLEX", kRifleColour},
    {"sicht_mk2", "DOUBLE AGENT RIFLE: SIGHT SLOT", "SCOPE MK2", kRifleColour},
    {"mag_lang", "DOUBLE AGENT RIFLE: MAGAZINE", "STANDARD", kRifleColour},
    {"mag_kurz", "DOUBLE AGENT RIFLE: MAGAZINE", "SHORT", kRifleColour},
    {"daempfer_ohne", "DOUBLE AGENT RIFLE: SILENCER", "NONE", kRifleColour},
    {"daempfer_mit", "DOUBLE AGENT RIFLE: SILENCER", "SUPPRESSOR", kRifleColour},
    {"gh_ohne_daempfer", "HIGH DETAIL RIFLE: SILENCER", "FLASH HIDER", kRifleColour},
    {"gh_mag_kurz", "HIGH DETAIL RIFLE: MAGAZINE", "SHORT", kRifleColour},
    {"gh_sicht_reflex", "HIGH DETAIL RIFLE: SIGHT SLOT", "REFLEX", kRifleColour},
    {"gh_sicht_scope", "HIGH DETAIL RIFLE: SIGHT SLOT", "SCOPE", kRifleColour},
    {"gh_sicht_leer", "HIGH DETAIL RIFLE: SIGHT SLOT", "NONE", kRifleColour},
    {"hud_original", "HUD", "ORIGINAL", kScreensColour},
    {"hud_modern", "HUD", "MODERNIZED", kScreensColour},
    {"maps_original", "MAP IMAGES", "ORIGINAL", kScreensColour},
    {"maps_verbessert", "MAP IMAGES", "IMPROVED", kScreensColour},
    {"genload_original", "LOADING SCREENS", "ORIGINAL", kScreensColour},
    {"genload_verbessert", "LOADING SCREENS", "IMPROVED", kScreensColour},
};

// The key is both the last part of the picture's name and, in capitals, the label on the card; the
// three colours become its swatches.
struct Finish {
  std::string_view key;
  std::array<Colour, 3> colours;
};

// One table serves all the groups in kFinishGroups, so a key added here is accepted after each of
// their prefixes.
constexpr Finish kFinishes[] = {
    {"standard", {0x2A2C2A, 0x3A3C38, 0x1E201E}}, {"camo", {0x4A5A2A, 0x2E3A1E, 0x7A6A40}},
    {"woodland", {0x4A5A2A, 0x2E3A1E, 0x7A6A40}}, {"arctic", {0xE8ECEE, 0x9AA4AA, 0xC8D0D4}},
    {"white", {0xF0F0EC, 0xDCDCD6, 0xFFFFFF}},    {"grey", {0x5A5E60, 0x484C4E, 0x6A6E70}},
    {"sand", {0xC8B080, 0xB09868, 0xD8C498}},     {"original", {0xC8CCD0, 0x3A3A3C, 0xE0E4E8}},
    {"stonewash", {0xA8ACB0, 0xC0C4C8, 0x90949A}}, {"black", {0x1C1C1E, 0x2A2A2C, 0xE0E4E8}},
};

struct FinishGroup {
  std::string_view prefix;
  std::string_view group;
  Colour colour;
};

constexpr FinishGroup kFinishGroups[] = {
    {"blatt_", "DOUBLE AGENT RIFLE: RIFLE SKIN", kRifleColour},
    {"gh_lack_", "HIGH DETAIL RIFLE: FINISH", kRifleColour},
    {"pn_lack_", "HIGH DETAIL PISTOL: FINISH", kPistolColour},
    {"mn_", "HIGH DETAIL KNIFE: FINISH", kKnifeColour},
};

// Maps a part of a name to the text shown for it. The keys must be unique within a table, since
// find_key stops at the first match.
struct Word {
  std::string_view key;
  std::string_view text;
};

// The texts are lists separated by '|': heading, label, then any further lines. describe_sam reads
// the first two without a check, so each entry needs at least one '|'. A heading of "SAM" also
// selects the card's colour.
constexpr Word kSamSets[] = {
    {"orig", "SAM|ORIGINAL"},          {"mod", "SAM|HIGH DETAIL|WITH HIGH DETAIL GOGGLES"},
    {"brhd", "GOGGLES|HIGH DETAIL|ORIGINAL SAM"}, {"brda", "GOGGLES|DOUBLE AGENT|ORIGINAL SAM"},
    {"modda", "GOGGLES|DOUBLE AGENT|HIGH DETAIL SAM"},
};
constexpr Word kOutfits[] = {{"taucher", "LIGHT"},   {"taucher_dark", "DARK"}, {"swat", "SWAT"},
                             {"shanghai", "SHANGHAI"}, {"cozumel", "COZUMEL"}, {"spy03", "SPY 03"}};
constexpr Word kGalleryModels[] = {{"suit_light", "DA LIGHT SUIT"},   {"suit_dark", "DA DARK SUIT"},
                                   {"suit_swat", "DA SWAT"},          {"suit_shanghai", "DA SHANGHAI"},
                                   {"suit_cozumel", "DA COZUMEL"}};
constexpr Word kGalleryViews[] = {{"ov", "UPPER BODY, FRONT"}, {"oh", "UPPER BODY, BACK"},
                                  {"gv", "FULL MODEL, FRONT"}, {"gh", "FULL MODEL, BACK"}};
constexpr Word kSuitViews[] = {{"v", "FRONT"}, {"h", "BACK"}};

// Returns a pointer into the table, or null if the key is missing. Callers name T themselves,
// because it cannot be deduced from a plain array passed as a span.
template <class T>
const T* find_key(std::span<const T> table, std::string_view key) {
  for (const T& entry : table) {
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Keeps empty parts, and an empty text gives one empty part, so the result is never empty. For the
// last part end is npos, and substr cuts the oversized length down to what is left.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Splits "<head>_<tail>" at the last underscore.
std::pair<std::string_view, std::string_view> split_last(std::string_view text) {
  const std::size_t cut = text.rfind('_');
  if (cut == std::string_view::npos) return {text, {}};
  return {text.substr(0, cut), text.substr(cut + 1)};
}

// Reads the name from its end: "brhd_B_h" gives the view "h", then the suit "B" and the set
// "brhd". The card gets the heading GOGGLES, the label HIGH DETAIL and the lines ORIGINAL SAM and
// SUIT B - BACK.
std::optional<CardText> describe_sam(std::string_view rest) {
  const auto [body, view_key] = split_last(rest);
  const Word* view = find_key<Word>(kSuitViews, view_key);
  if (view == nullptr) return std::nullopt;
  CardText card;
  card.width = 360;
  card.height = 540;
  // The outfits must be tried before the second split, because an outfit key may hold an
  // underscore itself: "taucher_dark" would fall apart into "taucher" and "dark".
  if (const Word* outfit = find_key<Word>(kOutfits, body)) {
    card.group = "OUTFIT";
    card.label = outfit->text;
    card.lines = {std::string(view->text)};
    card.colour = kOutfitColour;
    return card;
  }
  const auto [set_key, suit] = split_last(body);
  const Word* set = find_key<Word>(kSamSets, set_key);
  // Only the single capitals A to D count as suits; anything else makes the whole name unknown.
  if (set == nullptr || suit.size() != 1 || suit[0] < 'A' || suit[0] > 'D') return std::nullopt;
  std::vector<std::string> parts = split(set->text, '|');
  card.group = parts[0];
  card.label = parts[1];
  // Whatever follows heading and label, which may be nothing, goes above the suit line.
  card.lines.assign(parts.begin() + 2, parts.end());
  card.lines.push_back("SUIT " + std::string(suit) + " - " + std::string(view->text));
  card.colour = parts[0] == "SAM" ? kSamColour : kGogglesColour;
  return card;
}

// The view is the part after the last underscore, so "suit_light_ov" leaves "suit_light" and
// "orig_A_gv" leaves "orig_A".
std::optional<CardText> describe_gallery(std::string_view rest) {
  const auto [model_key, view_key] = split_last(rest);
  const Word* view = find_key<Word>(kGalleryViews, view_key);
  if (view == nullptr) return std::nullopt;
  CardText card;
  card.width = 1024;
  card.height = 768;
  card.group = "MODEL GALLERY";
  card.colour = kGalleryColour;
  card.lines = {std::string(view->text)};
  const auto [kind, suit] = split_last(model_key);
  // The table is asked for the undivided key, since "suit_light" has an underscore of its own.
  // Only the "orig" and "mod" forms use the split, and there any single character is taken as the
  // suit.
  if (const Word* model = find_key<Word>(kGalleryModels, model_key)) {
    card.label = model->text;
  } else if (kind == "orig" && suit.size() == 1) {
    card.label = "ORIGINAL SAM " + std::string(suit);
  } else if (kind == "mod" && suit.size() == 1) {
    card.label = "HIGH DETAIL SAM " + std::string(suit);
  } else {
    return std::nullopt;
  }
  return card;
}

// Expects "<sight>_<magazine>", such as "mk2_kurz", and accepts the four combinations of the two
// sights and two magazines. The size is not set, so the card keeps the one CardText starts with.
std::optional<CardText> describe_double_agent_rifle(std::string_view rest) {
  const auto [sight, magazine] = split_last(rest);
  if ((sight != "reflex" && sight != "mk2") || (magazine != "lang" && magazine != "kurz")) return std::nullopt;
  // Named as the window names the rifle and its two option rows.
  CardText card;
  card.group = "RIFLE";
  card.label = "DOUBLE AGENT";
  card.lines = {sight == "reflex" ? "SIGHT SLOT: REFLEX" : "SIGHT SLOT: SCOPE MK2",
                magazine == "lang" ? "MAGAZINE: STANDARD" : "MAGAZINE: SHORT"};
  card.colour = kRifleColour;
  return card;
}

// The largest font scale up to `most` at which the text fits the width.
std::int32_t fitting_scale(std::string_view text, std::int32_t most, std::int32_t width) {
  // Never goes below 1, so a text too long even at that scale still runs past the width. "HIGH
  // DETAIL" has 11 characters and is 65 font pixels wide: from scale 6 and a width of 300 it goes
  // through 390 and 325 down to 260, at scale 4.
  std::int32_t scale = std::max(most, 1);
  while (scale > 1 && text_width(text, scale) > width) --scale;
  return scale;
}

}  // namespace

// Gives nothing for a name that no table or family covers, so the caller must test the result
// before drawing.
std::optional<CardText> describe_card(std::string_view name) {
  for (const Item& item : kItems) {
    if (item.name != name) continue;
    CardText card{std::string(item.group), std::string(item.label), {}, item.colour, {}};
    // The game's screens are wide pictures.
    if (item.colour == kScreensColour) card.width = 1024, card.height = 576;
    return card;
  }
  // The first matching prefix decides: if the rest is not a known finish, the name is given up and
  // the families below are not tried.
  for (const FinishGroup& group : kFinishGroups) {
    if (!name.starts_with(group.prefix)) continue;
    const Finish* finish = find_key<Finish>(kFinishes, name.substr(group.prefix.size()));
    if (finish == nullptr) return std::nullopt;
    return CardText{std::string(group.group), upper(finish->key), {}, group.colour,
                    {finish->colours.begin(), finish->colours.end()}};
  }
  // The numbers are the lengths of the prefixes and must change along with them.
  if (name.starts_with("gewehr_da_")) return describe_double_agent_rifle(name.substr(10));
  if (name.starts_with("sam_")) return describe_sam(name.substr(4));
  if (name.starts_with("gal_")) return describe_gallery(name.substr(4));
  return std::nullopt;
}

// Places everything relative to the card's size, so one layout serves upright and wide cards. Both
// versions differ only in the footer, where the colour version has another word and an additional
// bar.
RgbaImage draw_card(const CardText& card, bool colour_version) {
  const auto w = static_cast<std::int32_t>(card.width);
  const auto h = static_cast<std::int32_t>(card.height);
  const std::int32_t unit = std::min(w, h);
  // Lengths are given for a card whose shorter side is 480 pixels and scaled from there, with at
  // least 1 so that no rule vanishes. On a 360 x 540 card px(8) is 6 and px(2) is 1.
  const auto px = [unit](std::int32_t k) { return std::max(k * unit / 480, 1); };
  CardCanvas canvas(card.width, card.height, kBackground);
  // Comes first so that the frame, header and texts cover the stripes.
  canvas.scanlines(1, 3, kScanline);

  // Frame: a bold outline in the group's colour, a thin inner rule, corner brackets.
  const std::int32_t edge = px(8);
  const std::int32_t inner = px(16);
  canvas.outline(edge, edge, w - edge, h - edge, std::max(px(2), 2), card.colour);
  canvas.outline(inner, inner, w - inner, h - inner, 1, kDarkGreen);
  const std::int32_t arm = px(30);
  const std::int32_t bold = std::max(px(3), 2);
  // Each entry is a corner of the inner rule and the direction from there into the card: 1 is
  // right or down, -1 left or up.
  for (const auto& [x, y, dx, dy] : {std::array{inner, inner, 1, 1}, std::array{w - inner, inner, -1, 1},
                                     std::array{inner, h - inner, 1, -1}, std::array{w - inner, h - inner, -1, -1}}) {
    const std::int32_t x0 = dx > 0 ? x + px(6) : x - px(6) - bold;
    const std::int32_t y0 = dy > 0 ? y + px(6) : y - px(6) - bold;
    // An arm may lead left or up from its corner, and fill paints nothing when the edges are
    // swapped, so min and max put them in order. At the top right of a 360 x 540 card x0 is 342
    // and arm is 22, which gives the columns from 320 up to 344.
    canvas.fill(std::min(x0, x0 + dx * arm), y0, std::max(x0 + bold, x0 + dx * arm), y0 + bold, card.colour);
    canvas.fill(x0, std::min(y0, y0 + dy * arm), x0 + bold, std::max(y0 + bold, y0 + dy * arm), card.colour);
  }

  // Header strip with the group's title, and the program's name where there is room.
  const std::int32_t header_bottom = inner + px(48);
  // Starts one pixel inside the inner rule so that the rule stays visible. 48 of 256 parts tint
  // the dark ground with the group's colour.
  canvas.fill(inner + 1, inner + 1, w - inner - 1, header_bottom, mix(kBackground, card.colour, 48));
  canvas.fill(inner + 1, header_bottom, w - inner - 1, header_bottom + 1, card.colour);
  const std::int32_t title_scale = fitting_scale(card.group, px(3), w - 2 * inner - px(40));
  const std::int32_t title_y = inner + (px(48) - text_height(title_scale)) / 2;
  canvas.text(inner + px(16), title_y, card.group, title_scale, card.colour);
  constexpr std::string_view kProgram = "BRISCA SPINDLE";
  const std::int32_t tag_scale = std::max(px(2), 1);
  const std::int32_t tag_width = text_width(kProgram, tag_scale);
  // px(64) stands for the px(16) margin on either side and a gap of about px(32) between the two
  // texts. When a long heading leaves less than that, the name is left out rather than shrunk.
  if (text_width(card.group, title_scale) + tag_width + px(64) < w - 2 * inner) {
    canvas.text(w - inner - px(16) - tag_width, inner + (px(48) - text_height(tag_scale)) / 2, kProgram, tag_scale,
                kGreen);
  }

  // A reticle behind the texts: a ring with four ticks.
  const std::int32_t cx = w / 2;
  // Halfway between the header and the inner rule, not the middle of the card: on a 360 x 540 card
  // (48 + 540 - 12) / 2 = 288.
  const std::int32_t cy = (header_bottom + h - inner) / 2;
  const std::int32_t radius = std::min(w - 2 * inner, h - header_bottom - inner) * 2 / 5;
  canvas.ring(cx, cy, radius - px(3), radius, mix(kBackground, card.colour, 72));
  const Colour tick = mix(kBackground, card.colour, 120);
  // Each tick crosses the ring, from px(24) outside it to px(8) inside.
  canvas.fill(cx - px(1), cy - radius - px(24), cx + px(2), cy - radius + px(8), tick);
  canvas.fill(cx - px(1), cy + radius - px(8), cx + px(2), cy + radius + px(24), tick);
  canvas.fill(cx - radius - px(24), cy - px(1), cx - radius + px(8), cy + px(2), tick);
  canvas.fill(cx + radius - px(8), cy - px(1), cx + radius + px(24), cy + px(2), tick);

  // The item, large, and its further lines, centred on the reticle.
  const std::int32_t room = w - 2 * inner - px(48);
  const std::int32_t label_scale = fitting_scale(card.label, px(6), room);
  // Measured on a sample line, so that ordinary lines share one size on every card of the same
  // width. The limit keeps them from being larger than the label.
  const std::int32_t line_scale = std::min(fitting_scale("SUIT A - FRONT", px(3), room), label_scale);
  const std::int32_t gap = px(14);
  std::int32_t block = text_height(label_scale);
  // Has to add the same heights by which y advances below, or the texts are no longer centred. On
  // a 360 x 540 card with a label at scale 4 and two lines at scale 2 the block is 28 + 2 * (10 +
  // 14) = 76 high and starts 38 above the centre.
  for (std::size_t i = 0; i < card.lines.size(); ++i) block += gap + text_height(line_scale);
  std::int32_t y = cy - block / 2;
  canvas.text(cx - text_width(card.label, label_scale) / 2, y, card.label, label_scale, kPale);
  y += text_height(label_scale);
  for (const std::string& line : card.lines) {
    y += gap;
    // A line too long for the common scale shrinks alone, but y still advances by the common
    // height, so the lines after it do not move.
    const std::int32_t scale = fitting_scale(line, line_scale, room);
    canvas.text(cx - text_width(line, scale) / 2, y, line, scale, card.colour);
    y += text_height(line_scale);
  }

  // Swatches of a skin's or finish's colours under the texts.
  if (!card.swatches.empty()) {
    const std::int32_t size = px(40);
    const auto count = static_cast<std::int32_t>(card.swatches.size());
    // Centres the whole row with its gaps: three swatches on a card with a shorter side of 480
    // take 3 * 40 + 2 * 10 = 140 pixels and start 70 left of the centre.
    std::int32_t x = cx - (count * size + (count - 1) * px(10)) / 2;
    const std::int32_t top = y + px(28);
    for (Colour swatch : card.swatches) {
      canvas.fill(x, top, x + size, top + size, swatch);
      // Two pixels out and one thick, the border leaves a one-pixel gap around the swatch, which
      // sets dark colours off from the ground.
      canvas.outline(x - 2, top - 2, x + size + 2, top + size + 2, 1, kMutedGreen);
      x += size + px(10);
    }
  }

  // Footer: what kind of card this is. The picture's own name is the program's, not the user's,
  // and stays off the card.
  const std::int32_t foot_scale = std::max(px(2), 1);
  // Measured up from the inner rule, which keeps the word clear of the bar drawn below it.
  const std::int32_t foot_y = h - inner - px(20) - text_height(foot_scale);
  const std::string_view kind = colour_version ? "COLOR" : "PREVIEW";
  canvas.text(w - inner - px(20) - text_width(kind, foot_scale), foot_y, kind, foot_scale, kAmber);
  if (colour_version) {
    // A bar running from the group's colour into the pale green.
    const std::int32_t left = inner + 1;
    const std::int32_t right = w - inner - 1;
    for (std::int32_t x = left; x < right; ++x) {
      // Runs from 0 at the left edge to just under 256: with 334 columns the last one gets 333 *
      // 256 / 334 = 255.
      const auto amount = static_cast<std::uint32_t>((x - left) * 256 / std::max(right - left, 1));
      canvas.fill(x, h - inner - px(6), x + 1, h - inner - 1, mix(card.colour, kLightGreen, amount));
    }
  }
  return canvas.take();
}

// The size and positions are fixed pixel numbers, unlike those in draw_card, so a change of w or h
// means checking the trace and the texts again.
RgbaImage draw_header_band() {
  constexpr std::int32_t w = 1760;
  constexpr std::int32_t h = 152;
  CardCanvas canvas(w, h, kBackground);
  // A glow that rises towards the right, where no text of the window stands.
  for (std::int32_t x = w * 2 / 5; x < w; ++x) {
    // Rises from 0 at column 704 to 149 at the last column, so the glow starts without an edge and
    // stays well below its full colour.
    const auto amount = static_cast<std::uint32_t>((x - w * 2 / 5) * 150 / (w - w * 2 / 5));
    canvas.fill(x, 0, x + 1, h, mix(kBackground, 0x0E2E1A, amount));
  }
  // A measuring grid, a ruler along the bottom, and a trace across it.
  for (std::int32_t x = w / 2; x < w; x += 44) canvas.fill(x, 0, x + 1, h - 16, mix(kBackground, kDarkGreen, 160));
  for (std::int32_t y = 22; y < h - 16; y += 22) canvas.fill(w / 2, y, w, y + 1, mix(kBackground, kDarkGreen, 110));
  canvas.fill(0, h - 16, w, h - 15, kDarkGreen);
  for (std::int32_t x = 0; x < w; x += 22) {
    // Every fifth mark is long, since the marks are 22 apart and 5 * 22 = 110.
    const std::int32_t length = x % 110 == 0 ? 12 : 5;
    canvas.fill(x, h - 15, x + 1, h - 15 + length, kMutedGreen);
  }
  constexpr std::int32_t kTrace[] = {70, 62, 80, 48, 96, 58, 74, 40, 88, 66, 52, 84, 60, 72, 44, 90, 56, 78, 64, 70};
  std::int32_t previous = kTrace[0];
  for (std::int32_t i = 1; i < static_cast<std::int32_t>(std::size(kTrace)); ++i) {
    // Twenty values make 19 segments of 46 columns, from 880 to 1754, just within the width. The
    // 30 added to the values puts the trace between rows 70 and 126, above the ruler at 136.
    const std::int32_t x0 = w / 2 + (i - 1) * 46;
    canvas.line(x0, previous + 30, x0 + 46, kTrace[i] + 30, 2, kGreen);
    previous = kTrace[i];
  }
  constexpr std::string_view kName = "BRISCA SPINDLE";
  canvas.text(w - 40 - text_width(kName, 8), 30, kName, 8, kMutedGreen);
  canvas.text(w - 40 - text_width("2.01", 3), 30 + text_height(8) + 12, "2.01", 3, kAmber);
  // Must come last: in the background colour, these rows cut through the grid, the trace and the
  // letters alike, whereas in draw_card the stripes lie beneath everything.
  canvas.scanlines(0, 3, kBackground);
  return canvas.take();
}

// All parts are placed around the centre c = 116, so the outer ring with radius 113 ends 3 pixels
// short of the edge.
RgbaImage draw_emblem() {
  constexpr std::int32_t size = 232;
  constexpr std::int32_t c = size / 2;
  CardCanvas canvas(size, size, kBackground);
  canvas.ring(c, c, 108, 113, kGreen);
  canvas.ring(c, c, 98, 100, kDarkGreen);
  canvas.fill(c - 1, 10, c + 2, 30, kLightGreen);
  canvas.fill(c - 1, size - 30, c + 2, size - 10, kLightGreen);
  canvas.fill(10, c - 1, 30, c + 2, kLightGreen);
  canvas.fill(size - 30, c - 1, size - 10, c + 2, kLightGreen);
  // The spindle: a lens around its axis, wound with thread.
  constexpr std::int32_t half_height = 64;
  constexpr std::int32_t half_width = 36;
  for (std::int32_t y = c - half_height + 12; y <= c + half_height - 12; y += 9) {
    // The lens narrows evenly from half_width at its middle to nothing at its tips, and the 4
    // keeps the thread off the outline. The first row, 52 above the centre, gets 36 * 12 / 64 - 4
    // = 2. The loop leaves out 12 rows at each tip, where the reach would soon turn negative.
    const std::int32_t reach = half_width * (half_height - std::abs(y - c)) / half_height - 4;
    canvas.fill(c - reach, y, c + reach + 1, y + 3, kMutedGreen);
  }
  // Four lines form the lens, each starting where the one before ended, so the outline closes.
  canvas.line(c, c - half_height, c + half_width, c, 4, kLightGreen);
  canvas.line(c + half_width, c, c, c + half_height, 4, kLightGreen);
  canvas.line(c, c + half_height, c - half_width, c, 4, kLightGreen);
  canvas.line(c - half_width, c, c, c - half_height, 4, kLightGreen);
  // Drawn after the lens, so the axis covers its two tips and the middle of the thread.
  canvas.fill(c - 1, c - half_height - 22, c + 3, c + half_height + 24, kPale);
  // With an inner radius of 0 this is a solid knob, and as the last shape it hides the upper end
  // of the axis.
  canvas.ring(c + 1, c - half_height - 26, 0, 7, kAmber);
  return canvas.take();
}

}  // namespace bs::cards
