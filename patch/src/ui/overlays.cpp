// The model gallery, drawn in place of the page, and the two modal overlays drawn over the whole
// window: INSTALL, which lists what an install is about to do, and UNINSTALL, which explains the
// removal and offers to keep the settings.
#include "ui/overlays.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <tuple>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "auswahl/selection_rules.h"
#include "spindel/commands.h"
#include "spindel/displaced_fixes.h"
#include "spindel/install.h"
#include "spindel/manifest.h"
#include "spindel/spindle_verdict.h"
#include "text/utf8.h"
#include "ui/colours.h"
#include "ui/item_tables.h"
#include "ui/job_plan.h"
#include "ui/pages.h"
#include "ui/painter.h"
#include "ui/painter_bars.h"
#include "ui/preview_pictures.h"
#include "ui/result_text.h"
#include "ui/selection_summary.h"
#include "ui/window_words.h"

namespace bs::ui {

namespace {

struct GalleryModel {
  std::string_view stem;  // the picture names' common start
  std::string_view text;
  std::size_t row;     // the selection row and choice the model stands for; choice 0: the game's own
  std::size_t choice;
};

// Thirteen models in table order, each shown in the four views below.
constexpr std::array<GalleryModel, 13> kGalleryModels = {{
    {"gal_orig_A", "ORIGINAL SAM A", kRowSam, 0},
    {"gal_orig_B", "ORIGINAL SAM B", kRowSam, 0},
    {"gal_orig_C", "ORIGINAL SAM C", kRowSam, 0},
    {"gal_orig_D", "ORIGINAL SAM D", kRowSam, 0},
    {"gal_mod_A", "HIGH DETAIL SAM A", kRowSam, 1},
    {"gal_mod_B", "HIGH DETAIL SAM B", kRowSam, 1},
    {"gal_mod_C", "HIGH DETAIL SAM C", kRowSam, 1},
    {"gal_mod_D", "HIGH DETAIL SAM D", kRowSam, 1},
    {"gal_suit_light", "DA LIGHT SUIT", kRowOutfitA, 1},
    {"gal_suit_dark", "DA DARK SUIT", kRowOutfitA, 2},
    {"gal_suit_swat", "DA SWAT", kRowOutfitA, 3},
    {"gal_suit_shanghai", "DA SHANGHAI", kRowOutfitA, 4},
    {"gal_suit_cozumel", "DA COZUMEL", kRowOutfitA, 5},
}};

struct GalleryView {
  std::string_view suffix;
  std::string_view text;
};

constexpr std::array<GalleryView, 4> kGalleryViews = {{
    {"ov", "upper body, front"},
    {"oh", "upper body, back"},
    {"gv", "full model, front"},
    {"gh", "full model, back"},
}};

static_assert(kGalleryModels.size() * kGalleryViews.size() == kGalleryCount);

constexpr std::string_view kEmDash = "\u2014";

// The message view is wider than the install overlay: long paths read better whole.
constexpr std::int32_t kMessageWidth = 820;

// The one line about administrator rights that both overlays end with.
constexpr std::string_view kNeedsAdmin = "This game folder needs administrator rights. Windows will ask once.";

class Lines {
 public:
  // `install_button`: the install button's caption now, by which the plan's texts name --install.
  Lines(std::size_t m, std::string_view install_button) : m_(m), install_button_(install_button) {}

  void add(std::string text, Colour colour) { lines_.push_back({std::move(text), colour}); }

  // Long paths are broken across lines, as the message view breaks them, rather than cut. The
  // plan's texts are the job's own: the command line's steps are named by the window's buttons.
  void add_wrapped(std::string_view text, Colour colour) {
    for (std::string& line : wrap_text_breaking(window_words(text, install_button_), m_)) add(std::move(line), colour);
  }

  // A path after its lead ("> GAME ... "), broken across lines where it is longer than one: a
  // path is shown whole, and as it is.
  void add_path(std::string_view lead, std::string_view path, Colour colour) {
    if (path.empty()) {
      add(std::string(lead), colour);
      return;
    }
    for (std::string& line : wrap_text_breaking(fmt::format("{}{}", lead, path), m_)) add(std::move(line), colour);
  }

  std::vector<TextLine> take() { return std::move(lines_); }

 private:
  std::size_t m_;
  std::string_view install_button_;
  std::vector<TextLine> lines_;
};

std::string game_folder_text(const UiState& state) {
  return state.game_folder ? path_to_utf8(*state.game_folder) : std::string();
}

std::string spindle_line(const UiState& state) {
  // The spindle counts as installed as START says it is: a manifest copied from another game is
  // none, and one whose files are not all there is made whole.
  const std::optional<SpindleVerdict> verdict =
      state.install_status ? std::optional(spindle_verdict(*state.install_status)) : std::nullopt;
  const std::optional<std::string> installed = verdict ? verdict->version : std::nullopt;
  std::string what;
  if (verdict && verdict->presence == SpindlePresence::incomplete) {
    what = fmt::format("made whole again, v{}", kToolVersion);
  } else if (!installed) {
    what = fmt::format("will be installed, v{}", kToolVersion);
  } else if (*installed == kToolVersion) {
    what = fmt::format("stays installed, v{}", kToolVersion);
  } else {
    what = fmt::format("will be renewed: v{} becomes v{}", *installed, kToolVersion);
  }
  return fmt::format("> SPINDLE ......... {}", what);
}

void add_enhanced_lines(Lines& lines, const UiState& state, const Selection& effective) {
  const std::uint8_t mode = state.install_status ? state.install_status->loader_mode : 0;
  if (mode == 4) {
    lines.add_wrapped("Enhanced SCCT was removed from this game; the spindle goes back to its own place.",
                      colour::kAmber);
    return;
  }
  if (mode < 1 || mode > 3) return;
  const InstallStatus& status = *state.install_status;
  lines.add("> ENHANCED SCCT ... detected - compatible mode", colour::kPale);
  lines.add_wrapped(
      "Brisca Spindle's files go in beside Enhanced SCCT's, the ASI way; Enhanced SCCT's files are not changed.",
      colour::kLightGreen);
  // Only a version that was read can be called another one.
  if (status.enhanced_version && status.enhanced_version->kind == "other") {
    lines.add_wrapped(
        "This Enhanced SCCT is another version than the one Brisca Spindle was made for. It may need an update "
        "of Brisca Spindle.",
        colour::kAmber);
  } else if (status.enhanced_version && status.enhanced_version->kind == "unknown") {
    lines.add_wrapped(
        "The version of this Enhanced SCCT could not be read, so whether Brisca Spindle was made for it is not "
        "known.",
        colour::kAmber);
  }
  if (effective[kRowHud] != 0) {
    lines.add_wrapped(
        "HUD skin: drawn in Enhanced SCCT's widescreen HUD and menus. Apply again after an Enhanced SCCT update.",
        colour::kLightGreen);
  }
  if (status.hud_layouts_stale) {
    lines.add_wrapped("Enhanced SCCT was updated; the HUD skin is fitted to its new layouts.", colour::kAmber);
  }
}

// The plan of a job that stops before it changes anything: the message it then gives, and
// whether Windows asks.
std::vector<TextLine> refused_plan(Lines& lines, const UiState& state, std::string_view lead,
                                   std::string_view message) {
  lines.add_wrapped(lead, colour::kAmber);
  lines.add_wrapped(message, colour::kAmber);
  if (state.needs_admin) lines.add_wrapped(kNeedsAdmin, colour::kAmber);
  return lines.take();
}

// The plan while its facts are worked out off the window's thread.
std::vector<TextLine> plan_on_its_way(Lines& lines, const UiState& state, std::string_view job) {
  lines.add_wrapped(fmt::format("Checking what the {} does on this game ...", job), colour::kLightGreen);
  if (state.needs_admin) lines.add_wrapped(kNeedsAdmin, colour::kAmber);
  return lines.take();
}

// Where the plan builds nothing: whether nothing is chosen, or what is chosen is not built (the
// notes under the line say why).
std::string_view none_to_build(const UiState& state) {
  return selection_asks_for_content(state.selection) ? "none built" : "none chosen";
}

// The content an install builds, as the plan has it: none where the job builds none on this
// container (said once: not again where the older tool's line says why), else what is chosen.
void add_content_lines(Lines& lines, const UiState& state, const ContentPlan& plan, const JobPlanFacts& facts) {
  const std::size_t installed = state.install_status ? state.install_status->content.size() : 0;
  if (plan.no_content) {
    lines.add("> CONTENT ......... none - not built on this container", colour::kAmber);
    if (plan.no_content != facts.older_tool) lines.add_wrapped(*plan.no_content, colour::kAmber);
    // A build that stops leaves the content of the one before, and says so; a job that runs no
    // build leaves it without a word.
    if (installed > 0 && !plan.build_skipped) lines.add_wrapped(earlier_content_kept_note(installed), colour::kAmber);
  } else if (plan.asks_for_content) {
    for (TextLine& line : selection_summary_lines(state)) lines.add(std::move(line.text), line.colour);
    lines.add_wrapped(kContentNotLoadedNote, colour::kAmber);
  } else if (installed > 0 && !plan.build_skipped) {
    // Nothing to build while content is installed: the install takes that content out.
    lines.add_wrapped(fmt::format("> CONTENT ......... {} - the {} content file(s) installed before are "
                                  "removed, and the game's own models stay",
                                  none_to_build(state), installed),
                      colour::kAmber);
  } else if (installed > 0) {
    lines.add_wrapped(fmt::format("> CONTENT ......... {} - the {} content file(s) installed before stay",
                                  none_to_build(state), installed),
                      colour::kAmber);
  } else if (selection_asks_for_content(state.selection)) {
    lines.add("> CONTENT ......... none built - the game's own models", colour::kAmber);
  } else {
    lines.add("> CONTENT ......... none - the game's own models", colour::kGreen);
  }
}

// The characters of the normal font across an overlay of that design width less its margins.
std::size_t overlay_chars(const PaintContext& ctx, std::int32_t design_width) {
  return line_characters((ctx.px(design_width) - ctx.px(36)) / ctx.char_width);
}

// A modal box of the design width, as high as the fixed part plus its lines allow, centred in
// the client area and never closer than 10 design pixels to its edges.
Rect overlay_box(const PaintContext& ctx, std::int32_t design_width, std::int32_t fixed_height, std::size_t lines) {
  const std::int32_t w = std::min(ctx.client_width - ctx.px(20), ctx.px(design_width));
  const std::int32_t h = std::min(ctx.client_height - ctx.px(20),
                                  fixed_height + static_cast<std::int32_t>(lines) * ctx.px(16));
  const std::int32_t left = (ctx.client_width - w) / 2;
  const std::int32_t top = (ctx.client_height - h) / 2;
  return {left, top, left + w, top + h};
}

// The backdrop a little larger than the box and its amber frame.
void draw_overlay_frame(const PaintContext& ctx, const Rect& box, std::string_view title) {
  ctx.canvas.fill_rect({box.left - ctx.px(6), box.top - ctx.px(10), box.right + ctx.px(6), box.bottom + ctx.px(6)},
                       colour::kBackground);
  draw_titled_frame(ctx, box, title, colour::kAmber);
}

// The lines from y down, 16 design pixels apart, while each keeps clear of the buttons. Where
// they do not all fit, the last row of that room holds UP and DOWN with the lines shown and the
// overlay scrolls (`overlay_scroll`, never past its last page); nothing is left out.
void draw_overlay_lines(const PaintContext& ctx, UiState& state, const Rect& box, std::int32_t y,
                        const std::vector<TextLine>& lines) {
  const std::int32_t step = ctx.px(16);
  const std::int32_t x = box.left + ctx.px(18);
  const std::int32_t right = box.right - ctx.px(18);
  const std::int32_t room = box.bottom - ctx.px(60) - y;
  const std::size_t rows = room < step ? 1 : static_cast<std::size_t>(room / step);
  const std::size_t total = lines.size();
  const bool scrolls = total > rows;
  const std::size_t visible = scrolls ? std::max<std::size_t>(rows - 1, 1) : total;
  const std::size_t last_first = total - visible;
  state.overlay_scroll = std::min(state.overlay_scroll, last_first);
  state.overlay_page = scrolls ? visible : 0;
  for (std::size_t i = 0; i < visible; ++i) {
    const TextLine& line = lines[state.overlay_scroll + i];
    draw_text_clipped(ctx, x, y + static_cast<std::int32_t>(i) * step, line.text, line.colour, right);
  }
  if (!scrolls) return;
  // The scroll row: a control that cannot move is drawn dim and takes no click.
  std::int32_t left = x;
  const std::int32_t row_y = y + static_cast<std::int32_t>(visible) * step;
  for (const auto& [caption, id, enabled] :
       {std::tuple{std::string_view("[ UP ]"), action::kOverlayUp, state.overlay_scroll > 0},
        std::tuple{std::string_view("[ DOWN ]"), action::kOverlayDown, state.overlay_scroll < last_first}}) {
    if (enabled) {
      draw_link_text(ctx, state, left, row_y, caption, id);
    } else {
      ctx.canvas.draw_text(left, row_y, caption, colour::kDarkGreen);
    }
    left += ctx.canvas.text_width(caption) + ctx.px(14);
  }
  const std::string where = fmt::format("lines {}-{} of {}", state.overlay_scroll + 1, state.overlay_scroll + visible,
                                        total);
  draw_text_clipped(ctx, left, row_y, where, colour::kGreen, right);
}

// The row of buttons at the bottom of an overlay: from its top and bottom edges.
struct ButtonRow {
  std::int32_t top;
  std::int32_t bottom;
};

ButtonRow button_row(const PaintContext& ctx, const Rect& box) {
  return {box.bottom - ctx.px(50), box.bottom - ctx.px(18)};
}

}  // namespace

GalleryEntry gallery_entry(std::size_t index) {
  index = std::min(index, kGalleryCount - 1);
  const GalleryModel& model = kGalleryModels[index / kGalleryViews.size()];
  const GalleryView& view = kGalleryViews[index % kGalleryViews.size()];
  return {fmt::format("{}_{}", model.stem, view.suffix), fmt::format("{} {} {}", model.text, kEmDash, view.text)};
}

bool gallery_model_coming_soon(const UiState& state, std::size_t index) {
  const GalleryModel& model = kGalleryModels[std::min(index, kGalleryCount - 1) / kGalleryViews.size()];
  return model.choice != 0 && state.coming_soon.contains(model.row, model.choice);
}

std::vector<TextLine> install_overlay_lines(const UiState& state, std::size_t m) {
  Lines lines(m, install_button(state));
  lines.add_path("> GAME ............ ", game_folder_text(state), colour::kLightGreen);
  if (double_agent_files_checking(state)) {
    // The plan rests on the check's verdict (it decides what of the selection is built): it is
    // worked out once the verdict comes, and CONTINUE waits for both.
    lines.add("> CONTENT ......... checking your Double Agent files...", colour::kAmber);
    lines.add_wrapped("CONTINUE waits until they are checked; a large Common.lin takes a moment.", colour::kGreen);
    return lines.take();
  }
  if (!state.plan_facts) return plan_on_its_way(lines, state, "install");
  const JobPlanFacts& facts = *state.plan_facts;
  if (facts.refusal) {
    // The install stops before it writes anything: nothing else of the plan happens, and a spindle
    // that is in the game stays as it is.
    const bool recorded = state.install_status && spindle_recorded(spindle_verdict(*state.install_status).presence);
    return refused_plan(lines, state,
                        recorded ? "> SPINDLE ......... stays as it is: CONTINUE stops with this message"
                                 : "> SPINDLE ......... not installed: CONTINUE stops with this message",
                        *facts.refusal);
  }
  const ContentPlan plan = content_plan_of(state);
  lines.add(spindle_line(state), colour::kLightGreen);
  lines.add_wrapped("> SETTINGS ........ saved to BriscaSpindle.ini, not applied yet", colour::kLightGreen);
  add_enhanced_lines(lines, state, effective_selection(state));
  // The player's fixes whose place the spindle takes, each named: the game runs without them
  // until UNINSTALL puts them back.
  if (!facts.displaced_fixes.empty()) {
    lines.add_wrapped(fmt::format("> REPLACED ........ {}", displaced_fixes_plan(facts.displaced_fixes)),
                      colour::kAmber);
  }
  if (facts.older_tool) lines.add_wrapped(*facts.older_tool, colour::kAmber);
  for (const std::string& words : facts.without_manifest) lines.add_wrapped(words, colour::kAmber);
  lines.add("", colour::kGreen);
  add_content_lines(lines, state, plan, facts);
  // Each stored choice that is not built, with why; it stays chosen in the game's launcher.ini.
  for (const std::string& note : plan.not_built) lines.add_wrapped(note, colour::kAmber);
  if (!plan.not_built.empty()) {
    lines.add_wrapped("Choices not built stay chosen in the game's launcher.ini.", colour::kGreen);
  }
  lines.add("", colour::kGreen);
  // The closing line follows the plan: the container changes only where the undo puts the
  // original back, not wherever the older tool's traces are.
  // It names what is replaced, another program's DLL too: that is out of the game until the
  // removal puts it back.
  // (The fixes named above are those files.)
  const std::string replaced = facts.replaced_files.empty() || !facts.displaced_fixes.empty()
                                   ? ""
                                   : fmt::format(" Replaced: {}.", fmt::join(facts.replaced_files, ", "));
  lines.add_wrapped(fmt::format("{}{}",
                                facts.undo_restores_container
                                    ? "Apart from the older tool's undo, the game's container is not changed; what is "
                                      "replaced is backed up."
                                    : "The game's container is not changed; what is replaced is backed up.",
                                replaced),
                    colour::kGreen);
  if (state.needs_admin) lines.add_wrapped(kNeedsAdmin, colour::kAmber);
  return lines.take();
}

// What the two removal buttons do with the settings: the per-user launcher.ini is shared by every
// copy of the game on this PC, and the removal's plan says whether it goes with this game's.
std::string remove_everything_words(const JobPlanFacts& facts) {
  constexpr std::string_view kKeep = "KEEP MY SETTINGS leaves your settings for the next install.";
  // The link is named only where the per-user file holds one.
  const std::string kStays = fmt::format("REMOVE EVERYTHING removes them from this game; your launcher.ini on this PC "
                                         "{}stays, since",
                                         facts.user_settings_double_agent ? "(with the Double Agent link) " : "");
  if (facts.removal_touches_nothing) {
    return "While a file of the game is missing (below), nothing in this folder is touched: the settings in this "
           "game and your launcher.ini on this PC stay either way.";
  }
  switch (facts.user_settings) {
    case UserSettingsFate::other_copy:
      return fmt::format("{} {} another copy of the game has the spindle.", kKeep, kStays);
    case UserSettingsFate::names_other_game:
      return fmt::format("{} {} it names another game folder ({}), whose settings it holds.", kKeep, kStays,
                         facts.user_settings_named);
    case UserSettingsFate::other_copy_kept:
      return fmt::format("{} {} another copy of the game ({}) holds the settings you kept.", kKeep, kStays,
                         facts.user_settings_named);
    case UserSettingsFate::named_out_of_reach:
      return fmt::format("{} {} it names another game folder ({}), on a drive that cannot be reached now.", kKeep,
                         kStays, facts.user_settings_named);
    case UserSettingsFate::no_install_here:
      return fmt::format("{} {} it names no game folder and the spindle is not installed in this game.", kKeep,
                         kStays);
    case UserSettingsFate::nothing_taken:
      return fmt::format("{} {} this removal takes nothing of the tool's from this game.", kKeep, kStays);
    case UserSettingsFate::none:
    case UserSettingsFate::goes:
      break;
  }
  return fmt::format("{} REMOVE EVERYTHING leaves nothing behind, on this PC as well.", kKeep);
}

namespace {

// What the removal takes out beyond the spindle and its content, as the removal then says it.
void add_removal_goes(Lines& lines, const JobPlanFacts& facts) {
  for (const std::string& goes : facts.removal_goes) lines.add_wrapped(fmt::format("- {}", goes), colour::kLightGreen);
}

// The originals whose backup no longer holds them, as the removal then says it: what stood there
// before does not come back (or the player's file takes its place).
void add_removal_lost(Lines& lines, const JobPlanFacts& facts) {
  if (facts.removal_lost.empty()) return;
  lines.add_wrapped("These do not come back as the install kept them; the removal then says:", colour::kAmber);
  for (const std::string& lost : facts.removal_lost) lines.add_wrapped(fmt::format("- {}", lost), colour::kAmber);
}

// What the removal leaves in the game as it is not the tool's, as the removal then says it.
void add_removal_stays(Lines& lines, const JobPlanFacts& facts) {
  if (facts.removal_stays.empty()) return;
  lines.add_wrapped("These stay in the game, since they are not the tool's:", colour::kAmber);
  for (const std::string& stays : facts.removal_stays) lines.add_wrapped(fmt::format("- {}", stays), colour::kAmber);
}

}  // namespace

std::vector<TextLine> remove_overlay_lines(const UiState& state, std::size_t m) {
  Lines lines(m, install_button(state));
  lines.add("Remove Brisca Spindle from this game?", colour::kPale);
  lines.add_path("", game_folder_text(state), colour::kGreen);
  lines.add("", colour::kLightGreen);
  if (!state.plan_facts) return plan_on_its_way(lines, state, "removal");
  const JobPlanFacts& facts = *state.plan_facts;
  if (facts.refusal) {
    // The removal stops before it changes anything: nothing else of the plan happens.
    return refused_plan(lines, state, "A removal changes nothing here; it stops with this message:", *facts.refusal);
  }
  if (facts.finishes_cut_short) {
    lines.add_wrapped(fmt::format("{}. The game's own save games are never touched.", *facts.finishes_cut_short),
                      colour::kLightGreen);
  } else if (facts.nothing_installed) {
    // The removal's own words for a game without a manifest: it has nothing to take out or put back.
    lines.add_wrapped("Nothing was installed by this tool in this game: there is no spindle and no content to take "
                      "out. The game's own save games are never touched.",
                      colour::kLightGreen);
  } else if (facts.foreign_record && facts.removal_left.empty()) {
    // A tool folder copied from another game: nothing of its install is here, and nothing of this
    // game's is touched.
    lines.add_wrapped(fmt::format("{} The game's own save games are never touched.", *facts.foreign_record),
                      colour::kLightGreen);
  } else if (facts.removal_left.empty()) {
    lines.add_wrapped(facts.removal_lost.empty()
                          ? "The spindle and the content it installed are taken out; files that were there before "
                            "come back. The game's own save games are never touched."
                          : "The spindle and the content it installed are taken out; files that were there before "
                            "come back, but for those named below. The game's own save games are never touched.",
                      colour::kLightGreen);
  } else {
    // The removal will stop short: it says so before the click, with each thing it leaves and the
    // step it then names, and that the settings wait for a removal that finishes.
    const std::string what = facts.removal_entries_left == 0
                                 ? std::string("it finds what it cannot take out yet")
                                 : fmt::format("at {} of the spindle's places something stands in its way",
                                               facts.removal_entries_left);
    lines.add_wrapped(fmt::format("The removal takes out what it can, then stops short: {}, each below with the step "
                                  "the removal names then. Your settings stay until a later UNINSTALL finishes. The "
                                  "game's own save games are never touched.",
                                  what),
                      colour::kAmber);
    for (const std::string& left : facts.removal_left) lines.add_wrapped(fmt::format("- {}", left), colour::kAmber);
    add_removal_lost(lines, facts);
    add_removal_goes(lines, facts);
    add_removal_stays(lines, facts);
    if (facts.missing_game_file) lines.add_wrapped(*facts.missing_game_file, colour::kAmber);
    if (facts.older_tool) lines.add_wrapped(*facts.older_tool, colour::kAmber);
    if (state.needs_admin) lines.add_wrapped(kNeedsAdmin, colour::kAmber);
    return lines.take();
  }
  add_removal_lost(lines, facts);
  add_removal_goes(lines, facts);
  add_removal_stays(lines, facts);
  lines.add_wrapped(remove_everything_words(facts), colour::kLightGreen);
  if (facts.missing_game_file) lines.add_wrapped(*facts.missing_game_file, colour::kAmber);
  if (facts.older_tool) lines.add_wrapped(*facts.older_tool, colour::kAmber);
  if (state.needs_admin) lines.add_wrapped(kNeedsAdmin, colour::kAmber);
  return lines.take();
}

void paint_gallery(const PaintContext& ctx, UiState& state) {
  const GalleryEntry entry = gallery_entry(state.gallery.value_or(0));
  const std::size_t index = std::min(state.gallery.value_or(0), kGalleryCount - 1);
  const std::int32_t left = ctx.px(kOuterMargin);
  const std::int32_t top = ctx.px(kContentTop);
  const std::int32_t right = ctx.client_width - ctx.px(kOuterMargin);
  const std::int32_t bottom = ctx.client_height - ctx.px(30);
  const std::int32_t y1 = bottom - ctx.px(10) - ctx.line_height;  // the lowest text line

  draw_titled_frame(ctx, {left, top, right, bottom}, "MODEL GALLERY", colour::kDarkGreen);
  draw_view_toggle(ctx, state, right - ctx.px(10), top);
  draw_picture_fitted(ctx.canvas, state, entry.picture,
                      {left + ctx.px(8), top + ctx.px(12), right - ctx.px(8), y1 - ctx.px(8)});
  const std::int32_t caption_right =
      draw_viewer_frame(ctx, state, right - ctx.px(12), y1, index, kGalleryCount, action::kGalleryPrevious,
                        action::kGalleryNext, action::kGalleryClose);
  draw_text_clipped(ctx, ctx.px(10) + ctx.px(14), y1, entry.caption, colour::kLightGreen, caption_right);
  // A model this version cannot build is marked as its row is on the page.
  if (gallery_model_coming_soon(state, index)) {
    constexpr std::string_view kComingSoon = "COMING SOON";
    const std::int32_t x = left + ctx.px(18);
    const std::int32_t y = top + ctx.px(20);
    const Rect badge{x - ctx.px(6), y - ctx.px(4), x + ctx.canvas.text_width(kComingSoon) + ctx.px(6),
                     y + ctx.line_height + ctx.px(4)};
    ctx.canvas.fill_rect(badge, colour::kBackground);
    draw_rect_outline(ctx.canvas, badge, colour::kMutedGreen);
    ctx.canvas.draw_text(x, y, kComingSoon, colour::kMutedGreen);
  }
}

namespace {

// The install overlay is 620 design pixels wide where its lines fit the window's height at that
// width; where they do not, it grows in steps of 100 into the width the window has, as far as
// it takes for every line to show without scrolling. Where no width lets them all show, a window
// at least twice as wide as the overlay gives it all of its width (fewer lines to scroll), a
// narrower one keeps it at 620 and scrolls.
std::int32_t install_overlay_width(const PaintContext& ctx, const UiState& state) {
  constexpr std::int32_t kNarrow = 620;
  const std::int32_t widest = (ctx.client_width - ctx.px(40)) * 96 / std::max(ctx.ui_unit, 1);
  const auto fits = [&](std::int32_t width) {
    const auto lines = static_cast<std::int32_t>(install_overlay_lines(state, overlay_chars(ctx, width)).size());
    return ctx.px(48) + ctx.px(66) + lines * ctx.px(16) <= ctx.client_height - ctx.px(20);
  };
  if (widest <= kNarrow || fits(kNarrow)) return kNarrow;
  for (std::int32_t width = kNarrow + 100; width < widest; width += 100) {
    if (fits(width)) return width;
  }
  return fits(widest) || widest >= 2 * kNarrow ? widest : kNarrow;
}

}  // namespace

void paint_install_overlay(const PaintContext& ctx, UiState& state) {
  const std::int32_t width = install_overlay_width(ctx, state);
  const std::vector<TextLine> lines = install_overlay_lines(state, overlay_chars(ctx, width));
  const Rect box = overlay_box(ctx, width, ctx.px(48) + ctx.px(66), lines.size());
  // Titled by the button that opened it.
  draw_overlay_frame(ctx, box, install_button(state));
  ctx.canvas.draw_text(box.left + ctx.px(18), box.top + ctx.px(18), "This is what happens now:", colour::kLightGreen);

  const ButtonRow row = button_row(ctx, box);
  const std::int32_t button_width = (box.width() - ctx.px(12) - ctx.px(36)) / 2;
  const std::int32_t continue_left = box.left + ctx.px(18);
  const std::int32_t cancel_right = box.right - ctx.px(18);
  // The job starts only once the overlay says what it will do, with the Double Agent files checked.
  const bool planned = job_plan_ready(state, JobMode::install);
  draw_button(ctx, state, {continue_left, row.top, continue_left + button_width, row.bottom}, "[ CONTINUE ]",
              action::kInstallContinue, planned, colour::kAmber);
  draw_button(ctx, state, {cancel_right - button_width, row.top, cancel_right, row.bottom}, "[ CANCEL ]",
              action::kInstallCancel, true, colour::kLightGreen);
  // After the buttons, so that Tab reaches CONTINUE and CANCEL first.
  draw_overlay_lines(ctx, state, box, box.top + ctx.px(44), lines);
}

void paint_remove_overlay(const PaintContext& ctx, UiState& state) {
  const std::vector<TextLine> lines = remove_overlay_lines(state, overlay_chars(ctx, 660));
  const Rect box = overlay_box(ctx, 660, ctx.px(26) + ctx.px(70), lines.size());
  draw_overlay_frame(ctx, box, "UNINSTALL");

  // The room for the three buttons is shared in proportion to their captions' lengths, 28, 21
  // and 10 characters; the last takes what is left up to the margin.
  const ButtonRow row = button_row(ctx, box);
  const std::int32_t gap = ctx.px(10);
  const std::int32_t room = box.width() - ctx.px(36) - 2 * gap;
  const std::int32_t keep_left = box.left + ctx.px(18);
  const std::int32_t keep_right = keep_left + room * 28 / 59;
  const std::int32_t everything_right = keep_right + gap + room * 21 / 59;
  const bool planned = job_plan_ready(state, JobMode::remove_keep_settings);
  draw_button(ctx, state, {keep_left, row.top, keep_right, row.bottom}, "[ REMOVE, KEEP MY SETTINGS ]",
              action::kRemoveKeepSettings, planned, colour::kAmber);
  draw_button(ctx, state, {keep_right + gap, row.top, everything_right, row.bottom}, "[ REMOVE EVERYTHING ]",
              action::kRemoveEverything, planned, colour::kLightGreen);
  draw_button(ctx, state, {everything_right + gap, row.top, box.right - ctx.px(18), row.bottom}, "[ CANCEL ]",
              action::kRemoveCancel, true, colour::kLightGreen);
  draw_overlay_lines(ctx, state, box, box.top + ctx.px(20), lines);
}

void paint_message_view(const PaintContext& ctx, UiState& state) {
  const std::vector<std::string> lines = message_lines(state.status, overlay_chars(ctx, kMessageWidth));
  const std::size_t total = lines.size();
  const Rect box = overlay_box(ctx, kMessageWidth, ctx.px(20) + ctx.px(70), total);
  const std::int32_t step = ctx.px(16);
  const std::int32_t first_y = box.top + ctx.px(20);
  // As many lines as keep clear of the buttons; the rest is reached by scrolling, and the view
  // never scrolls past its last page.
  const std::int32_t room = box.bottom - ctx.px(60) - first_y;
  const std::size_t visible = room < step ? 1 : static_cast<std::size_t>(room / step);
  const std::size_t last_first = total > visible ? total - visible : 0;
  state.message_scroll = std::min(state.message_scroll, last_first);
  state.message_page = visible;
  draw_overlay_frame(ctx, box, "MESSAGE");
  const Colour colour = status_colour(state.status_kind);
  const std::int32_t x = box.left + ctx.px(18);
  for (std::size_t i = 0; i < visible && state.message_scroll + i < total; ++i) {
    draw_text_clipped(ctx, x, first_y + static_cast<std::int32_t>(i) * step, lines[state.message_scroll + i], colour,
                      box.right - ctx.px(18));
  }

  const ButtonRow row = button_row(ctx, box);
  const std::int32_t right = box.right - ctx.px(18);
  const std::int32_t close_width = ctx.canvas.text_width("[ CLOSE ]") + ctx.px(24);
  draw_button(ctx, state, {right - close_width, row.top, right, row.bottom}, "[ CLOSE ]", action::kMessageClose, true,
              colour::kAmber);
  if (total <= visible) return;
  std::int32_t left = x;
  for (const auto& [caption, id, enabled] :
       {std::tuple{std::string_view("[ UP ]"), action::kMessageUp, state.message_scroll > 0},
        std::tuple{std::string_view("[ DOWN ]"), action::kMessageDown, state.message_scroll < last_first}}) {
    const std::int32_t width = ctx.canvas.text_width(caption) + ctx.px(24);
    draw_button(ctx, state, {left, row.top, left + width, row.bottom}, caption, id, enabled, colour::kLightGreen);
    left += width + ctx.px(10);
  }
  const std::string where = fmt::format("lines {}-{} of {}", state.message_scroll + 1,
                                        std::min(state.message_scroll + visible, total), total);
  if (left + ctx.canvas.text_width(where) < right - close_width - ctx.px(10)) {
    ctx.canvas.draw_text(left, (row.top + row.bottom - ctx.line_height) / 2, where, colour::kGreen);
  }
}

}  // namespace bs::ui
