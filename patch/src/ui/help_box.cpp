/*
 * Turns the state of a page into one explanation, paints it as wrapped lines and works out
 * beforehand how tall the box must be. help_text picks the subject and passes it to a helper for
 * settings, outfits, option choices or item choices, which pairs the text with a warning where one
 * is due. draw_help_box wraps both and adds the closing line about the content, while
 * help_box_height counts the same lines without painting. The two agree because they share the
 * pitch, characters_per_line and wrap_text, so a change to the wrapping or to the set of texts has
 * to reach both.
 */
#include "ui/help_box.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "auswahl/double_agent_needs.h"
#include "auswahl/selection_rules.h"
#include "bsini/settings_table.h"
#include "ui/availability.h"
#include "ui/colours.h"
#include "ui/item_tables.h"
#include "ui/text_fit.h"

namespace bs::ui {

namespace {

// The line pitch of the box, in design pixels.
constexpr std::int32_t kPitch = 16;

// The view points at a string literal, so it stays valid after the lookup has returned.
struct CommandText {
  ActionId id;
  std::string_view text;
};

// The commands that have a text of their own on every page.
constexpr std::array<CommandText, 10> kCommandTexts = {{
    {action::kWebsite, "Opens the maker's web page in your browser."},
    {action::kGetTrestle,
     "Opens the maker's web page about Trestle, a launcher of its own, in your browser. This program neither "
     "downloads nor installs it."},
    {action::kInstall,
     "Installs the spindle into the selected game, saves the settings (not applied by this version yet) and "
     "builds your selection. A file it "
     "replaces is backed up first; undoing an older SCCT Lanthorn install rewrites System\\dynamic-pc.umd. Run it "
     "again to apply changes or to repair an install."},
    {action::kUninstall, "Removes Brisca Spindle from the selected game. You are asked whether your settings stay."},
    {action::kPlay, "Starts the game."},
    {action::kLinkDoubleAgent,
     "Some content is converted from Splinter Cell: Double Agent, so it needs your own copy of that game. Select "
     "your SplinterCell4.exe once - it is only checked, never copied, and nothing leaves your computer."},
    {action::kModelGallery,
     "Steps through cards of Sam's models and suits, the originals next to their replacements, each from the "
     "front and the back. This version shows name cards, not pictures of the models."},
    {action::kShowOriginals,
     "Opens the gallery at the original A-D suits, so you can see which letter is which suit before you assign "
     "anything."},
    {action::kAllFourSuits,
     "On: one outfit replaces all four of Sam's suits, so he wears it in every mission. Off: you assign outfits "
     "to the suits A to D one by one."},
    {action::kViewToggle,
     "Switches all preview pictures between their real colours and the green of the console. It only changes how "
     "the pictures are shown - nothing in the game."},
}};

// Returned for whichever outfit is meant; just the warning above it varies.
constexpr std::string_view kOutfitText =
    "Full outfits from Double Agent. A-D are Sam's four Chaos Theory suits - the game picks one per mission. "
    "Example: tick COZUMEL under A and C, and those two suits become Cozumel in the game; B and D stay untouched. "
    "Faces stay fully animated.";
// The answer on the RENDERER page when the subject is no setting.
constexpr std::string_view kRendererText =
    "Point at a setting to read what it is for. Changes are saved with INSTALL or APPLY - at once if the spindle "
    "is already installed. This version of the spindle does not apply them in the game yet.";
// Said once under every text of the pages where content is chosen.
constexpr std::string_view kContentNotLoadedLine = "This version does not load the content into the game yet.";
constexpr std::string_view kEnhancedText =
    "Provided by Enhanced SCCT in this game. Change it in the game's own settings menu.";

// Warnings wrap like the texts: this one has 56 characters and takes two lines at 51 a line. A new
// warning also belongs in the list in help_box_height, or the box may turn out too short for it.
constexpr std::string_view kNeedsDoubleAgentWarning = "NEEDS YOUR DOUBLE AGENT - select your SplinterCell4.exe.";
constexpr std::string_view kComingSoonWarning = "COMING SOON - not part of this version yet.";
constexpr std::string_view kSamNeedsGogglesWarning = "NOT WITH SAM IN HIGH DETAIL - he is rebuilt with his goggles.";
// By the files a choice of the linked Double Agent lacks: Common.lin, CommonTex.lin, both.
constexpr std::array<std::string_view, 3> kMissingFileWarnings = {
    "NEEDS Common.lin OF YOUR DOUBLE AGENT - see DOUBLE AGENT on the START page.",
    "NEEDS CommonTex.lin OF YOUR DOUBLE AGENT - see DOUBLE AGENT on the START page.",
    "NEEDS Common.lin AND CommonTex.lin OF YOUR DOUBLE AGENT - see DOUBLE AGENT on the START page.",
};

// Expects at least one flag to be set. An empty set would be reported as CommonTex.lin lacking, so
// it is called only once the availability has come out as a missing file.
std::string_view missing_file_warning(const DaFileSet& missing) {
  if (missing.common_lin && missing.common_tex_lin) return kMissingFileWarnings[2];
  return missing.common_lin ? kMissingFileWarnings[0] : kMissingFileWarnings[1];
}

// Row and choice matter only for a missing file, where the lacking files are looked up again to
// name them. A reason without a case here would end in the empty view, which draws as no warning
// line.
std::string_view warning_for(const UiState& state, UnavailableReason reason, std::size_t row, std::size_t choice) {
  switch (reason) {
    case UnavailableReason::needs_double_agent:
      return kNeedsDoubleAgentWarning;
    case UnavailableReason::coming_soon:
      return kComingSoonWarning;
    case UnavailableReason::sam_needs_goggles:
      return kSamNeedsGogglesWarning;
    case UnavailableReason::double_agent_file_missing:
      return missing_file_warning(missing_double_agent_files(row, choice, state.double_agent_files));
    case UnavailableReason::available:
      break;
  }
  return {};
}

// Gives an empty view for an id outside the table, which help_text takes as the sign to look
// further. An entry with an empty text would be treated as if it were not there.
std::string_view command_text(ActionId id) {
  const auto found = std::find_if(kCommandTexts.begin(), kCommandTexts.end(),
                                  [&](const CommandText& entry) { return entry.id == id; });
  return found == kCommandTexts.end() ? std::string_view{} : found->text;
}

UnavailableReason availability(const UiState& state, std::size_t row, std::size_t choice) {
  return item_availability(state, row, choice);
}

// The operation in the id is not looked at, so a setting's arrows and its row give the same text.
// The warning stays empty, in line with help_box_height, which counts none for this page.
HelpText renderer_text(const UiState& state, ActionId subject) {
  if (const auto setting = as_setting(subject)) {
    if (enhanced_provides_setting(state, setting->setting)) return {{}, kEnhancedText};
    return {{}, setting_rows()[setting->setting].help};
  }
  return {{}, kRendererText};
}

// Choice numbers are one above outfit numbers, so outfit 3 is choice 4. The row of suit A is asked
// whichever suit is meant. Coming soon is tested first and shows whether or not the game is
// linked.
HelpText outfit_text(const UiState& state, OutfitRef outfit) {
  const std::size_t choice = outfit.outfit + 1;
  if (state.coming_soon.contains(kRowOutfitA, choice)) return {kComingSoonWarning, kOutfitText};
  const bool needs_double_agent =
      selection_rows()[kRowOutfitA].choices[choice].needs_double_agent && !state.double_agent;
  return {needs_double_agent ? kNeedsDoubleAgentWarning : std::string_view{}, kOutfitText};
}

// Two indexes are in play: ref.row finds the texts, option.selection_row the place in the
// selection and the availability rules. While the row does not apply, its note comes back without
// a warning, even for a choice that needs Double Agent.
HelpText option_text(const UiState& state, OptionChoiceRef ref) {
  const OptionRow& option = option_rows()[ref.row];
  const auto hint = selection_row_hint(state.selection, option.selection_row);
  if (hint && hint->kind == HintKind::DoesNotApply) return {{}, option.note};
  return {warning_for(state, availability(state, option.selection_row, ref.choice), option.selection_row, ref.choice),
          option.choices[ref.choice].description};
}

// The subject when it is an item choice, else the item last clicked, else the pistol's first.
HelpText item_text(const UiState& state, ActionId subject) {
  // A subject that is no item, such as a tab, does not end the search: the item last clicked is
  // tried next, then choice 0 of the pistol, so ref always has a value to look up.
  std::optional<ItemChoiceRef> item = as_item_choice(subject);
  if (!item) item = as_item_choice(state.selected_item);
  const ItemChoiceRef ref = item.value_or(ItemChoiceRef{kGroupPistol, 0});
  const ItemGroup& group = item_groups()[ref.group];
  return {warning_for(state, availability(state, group.selection_row, ref.choice), group.selection_row, ref.choice),
          group.choices[ref.choice].description};
}

// The characters a line of the box holds at that inner width.
std::int32_t characters_per_line(std::int32_t width, std::int32_t pitch, std::int32_t char_width) {
  // One pitch is taken off for the margins: 424 wide at pitch 16 and 8 pixels a character gives
  // (424 - 16) / 8 = 51. A character width of 0 becomes 1 so that the division is defined.
  return static_cast<std::int32_t>(line_characters((width - pitch) / std::max(char_width, 1)));
}

std::size_t line_count(std::string_view text, std::int32_t m) {
  return wrap_text(text, static_cast<std::size_t>(m)).size();
}

// Every text the box can show on a page, warnings aside.
std::vector<std::string_view> candidate_texts(bool renderer) {
  // Has to cover what help_text can return for the page, or a text left out could need more lines
  // than the box has. A command added to kCommandTexts goes into one of the two id lists as well:
  // the first counts for both kinds of page, the second for the option-group pages alone.
  std::vector<std::string_view> texts;
  for (const ActionId id : {action::kInstall, action::kUninstall, action::kPlay, action::kLinkDoubleAgent,
                            action::kWebsite, action::kGetTrestle}) {
    texts.push_back(command_text(id));
  }
  // A setting's own help and the Enhanced SCCT text both count, as the install status decides
  // which of them shows.
  if (renderer) {
    texts.push_back(kRendererText);
    texts.push_back(kEnhancedText);
    for (const SettingRow& row : setting_rows()) texts.push_back(row.help);
    return texts;
  }
  for (const ItemGroup& group : item_groups()) {
    for (const ItemChoice& choice : group.choices) texts.push_back(choice.description);
  }
  for (const OptionRow& row : option_rows()) {
    for (const ItemChoice& choice : row.choices) texts.push_back(choice.description);
    // The note stands in for the descriptions while the row does not apply, so it can be the
    // longest text too.
    texts.push_back(row.note);
  }
  texts.push_back(kOutfitText);
  for (const ActionId id : {action::kModelGallery, action::kViewToggle, action::kShowOriginals, action::kAllFourSuits}) {
    texts.push_back(command_text(id));
  }
  return texts;
}

}  // namespace

HelpText help_text(const UiState& state) {
  ActionId subject = state.hover;
  // A hovered button without a text still hides the focus; the focus counts only with nothing
  // hovered.
  if (subject == action::kNone && state.focus) subject = state.focus->id;

  if (const std::string_view text = command_text(subject); !text.empty()) {
    // The one command that can get a warning: it is checked as choice 1 of kRowOneOutfit.
    const bool waits = subject == action::kAllFourSuits && state.coming_soon.contains(kRowOneOutfit, 1);
    return {waits ? kComingSoonWarning : std::string_view{}, text};
  }
  // The tab is checked before the other kinds of id, so an item id such as 101 gives the general
  // text here.
  if (state.tab == kTabRenderer) return renderer_text(state, subject);
  if (const auto outfit = as_outfit(subject)) return outfit_text(state, *outfit);
  if (const auto option = as_option_choice(subject)) return option_text(state, *option);
  return item_text(state, subject);
}

void draw_help_box(const PaintContext& ctx, const UiState& state, const Rect& rect, std::string_view title) {
  draw_titled_frame(ctx, rect, title, colour::kDarkGreen);
  const std::int32_t pitch = ctx.px(kPitch);
  const std::int32_t m = characters_per_line(rect.right - rect.left, pitch, ctx.char_width >= 2 ? ctx.char_width : 1);

  const HelpText help = help_text(state);
  std::vector<TextLine> lines;
  // The order of these three blocks is the order on screen, and when room runs out the lines at
  // the end are lost first. An empty warning yields no lines, so the text then starts at the top.
  for (std::string& line : wrap_text(help.warning, static_cast<std::size_t>(m))) {
    lines.push_back({std::move(line), colour::kAmber});
  }
  for (std::string& line : wrap_text(help.text, static_cast<std::size_t>(m))) {
    lines.push_back({std::move(line), colour::kLightGreen});
  }
  if (state.tab != kTabRenderer) {
    for (std::string& line : wrap_text(kContentNotLoadedLine, static_cast<std::size_t>(m))) {
      lines.push_back({std::move(line), colour::kGreen});
    }
  }

  // Full lines fit between the margins: at the reference unit 51 characters take 408 of the 424 -
  // 8 - 6 = 410 pixels. Clipping is for what wrapping cannot break, such as a word longer than the
  // line.
  const std::int32_t x = rect.left + ctx.px(8);
  const std::int32_t last_bottom = rect.bottom - ctx.px(2);
  std::int32_t y = rect.top + ctx.px(10);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const TextLine& line = lines[i];
    // A line that ends exactly at last_bottom still fits. As y only grows, the first line that
    // does not fit settles the rest, so the whole tail from i is recorded and drawing stops.
    if (y + pitch > last_bottom) {
      record_dropped_lines(ctx.cuts, std::span(lines).subspan(i));
      return;
    }
    draw_text_clipped(ctx, x, y, line.text, line.colour, rect.right - ctx.px(6));
    y += pitch;
  }
}

std::int32_t help_box_height(std::int32_t char_width, std::int32_t ui_unit, bool renderer, std::int32_t box_width) {
  const std::int32_t pitch = design_px(kPitch, ui_unit);
  const std::int32_t m = characters_per_line(box_width, pitch, char_width);
  // The goggles' warning is left out of the count: it only comes with a text short enough to
  // leave it room.
  std::size_t warning_lines = 0;
  if (!renderer) {
    for (const std::string_view warning : {kNeedsDoubleAgentWarning, kComingSoonWarning, kMissingFileWarnings[0],
                                           kMissingFileWarnings[1], kMissingFileWarnings[2]}) {
      warning_lines = std::max(warning_lines, line_count(warning, m));
    }
  }
  // The longest text and the longest warning are added although they may not occur together, so
  // the height can exceed what a single subject needs.
  std::size_t text_lines = 0;
  for (const std::string_view text : candidate_texts(renderer)) text_lines = std::max(text_lines, line_count(text, m));
  const std::size_t note_lines = renderer ? 0 : line_count(kContentNotLoadedLine, m);
  // Of the 22 design pixels draw_help_box uses 10 above the lines and 2 below; the 10 left over
  // are less than a pitch.
  return static_cast<std::int32_t>(text_lines + warning_lines + note_lines) * pitch + design_px(22, ui_unit);
}

}  // namespace bs::ui
