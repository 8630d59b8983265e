// The START page: in the left column the game folder with BROWSE and a column of status lamps
// for what is known about that game, and under it the summary of the user's selection; in the
// right column the Double Agent link, which grows with its wrapped lines, and a short HOW IT
// WORKS. The summary and HOW IT WORKS end at one common bottom.
#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "enhanced/enhanced_scct.h"
#include "game/game_folder.h"
#include "spindel/commands.h"
#include "spindel/displaced_fixes.h"
#include "spindel/game_paths.h"
#include "spindel/install.h"
#include "spindel/manifest.h"
#include "spindel/spindle_verdict.h"
#include "auswahl/double_agent_objects.h"
#include "text/sentence.h"
#include "text/spoken_list.h"
#include "text/utf8.h"
#include "ui/colours.h"
#include "ui/pages.h"
#include "ui/painter.h"
#include "ui/selection_summary.h"
#include "ui/window_words.h"

namespace bs::ui {

namespace {

// One status lamp of the GAME frame. An unfilled lamp is outlined in its colour and its text is
// drawn in the plain green of a fact that needs nothing from the user.
struct LampRow {
  std::string text;
  Colour colour;
  bool filled;
};

// How many characters a line of `room` pixels holds.
std::size_t characters_in(const PaintContext& ctx, std::int32_t room) { return line_characters(room / ctx.char_width); }

// The first n characters of the text, without any mark that it was shortened.
std::string first_characters(std::string_view text, std::size_t n) {
  const std::u32string characters = utf32_from_utf8(text);
  return utf8_from_utf32(std::u32string_view(characters).substr(0, n));
}

// The game's own file that is missing, as the game folder names it.
std::string_view missing_game_file(const IncompleteGame& game) {
  return game.program ? "System\\splintercell3.exe" : "System\\dynamic-pc.umd";
}

LampRow game_row(const UiState& state) {
  if (!state.install_status && state.incomplete_game && state.incomplete_game->uninstalled) {
    return {"Game uninstalled, the tool's files are left", colour::kAmber, true};
  }
  if (!state.install_status && state.incomplete_game) {
    return {fmt::format("Game found, {} missing", state.incomplete_game->program ? "splintercell3.exe" : "dynamic-pc.umd"),
            colour::kAmber, true};
  }
  if (!state.install_status) return {"Splinter Cell Chaos Theory was not found", colour::kAmber, true};
  return {"Splinter Cell Chaos Theory found", colour::kLightGreen, true};
}

LampRow spindle_row(const UiState& state) {
  if (!state.install_status) return {"Spindle: -", colour::kGreen, false};
  const SpindleVerdict verdict = spindle_verdict(*state.install_status);
  if (verdict.attention) return {verdict.line, colour::kAmber, true};
  if (verdict.presence == SpindlePresence::installed) return {verdict.line, colour::kLightGreen, true};
  return {verdict.line, colour::kGreen, false};
}

// The step under the spindle's lamp where its state asks for one, in the window's words.
std::optional<std::string> spindle_step(const UiState& state) {
  if (!state.install_status) return std::nullopt;
  return spindle_verdict(*state.install_status).step;
}

// Installed content is not loaded by this version's in-game DLLs: the content lamp says so under
// its line in the install's own words.
bool content_installed(const UiState& state) {
  return state.install_status && !state.install_status->content.empty();
}

// The note wrapped to the GAME frame's text column, under a lamp. A path longer than the column
// (a plugin in System\scripts) is broken after its folders rather than cut.
std::vector<std::string> lamp_note_lines(const PaintContext& ctx, const UiState& state, std::string_view note) {
  const std::int32_t text_x = ctx.px(10) + ctx.px(kOuterMargin) + ctx.px(16);
  const std::int32_t right = ctx.px(416) + ctx.px(kOuterMargin) - ctx.px(10);
  return wrap_text_breaking(window_words(note, install_button(state)), characters_in(ctx, right - text_x));
}

// The lines under the content lamp: for content the game folder's path leaves out of reach, the
// step that brings it back; for installed content, that it is not loaded.
std::vector<std::string> content_note_lines(const PaintContext& ctx, const UiState& state) {
  if (state.install_status && !state.install_status->content_out_of_reach.empty()) {
    return lamp_note_lines(ctx, state,
                           fmt::format("The game folder's path is too long to read them: move the game to a folder "
                                       "whose path has at most {} characters (this one has {}).",
                                       state.install_status->room_for_content,
                                       path_length(state.install_status->root)));
  }
  if (!content_installed(state)) return {};
  return lamp_note_lines(ctx, state, kContentNotLoadedNote);
}

// Under the game's lamp, where one of the game's own files is missing: what brings it back, and
// the one job that works until then.
std::vector<std::string> game_note_lines(const PaintContext& ctx, const UiState& state) {
  if (state.install_status || !state.incomplete_game) return {};
  if (state.incomplete_game->uninstalled) {
    return lamp_note_lines(ctx, state, game_uninstalled_sentence(std::nullopt));
  }
  // Without an install manifest there is nothing a removal takes out of such a folder.
  const std::string_view until = state.incomplete_game->recorded
                                     ? "Until then only UNINSTALL works here: it removes the spindle without it."
                                     : "Until then the tool changes nothing here.";
  return lamp_note_lines(ctx, state,
                         fmt::format("{} is missing: bring it back with {}. {}", missing_game_file(*state.incomplete_game),
                                     store_repair_words(), until));
}

// Under the older tool's lamp, where its undo gives the known original back: what START says of
// the content is said of that original, and the lamp says so.
std::vector<std::string> older_tool_note_lines(const PaintContext& ctx, const UiState& state) {
  if (!state.original_after_undo || !state.install_status || state.install_status->legacy.empty()) return {};
  return lamp_note_lines(ctx, state,
                         fmt::format("{} takes it out first: System\\dynamic-pc.umd is the original then, and the "
                                     "content is built from it.",
                                     install_button(state)));
}

// Under the spindle's lamp: the step its state asks for, and the player's fixes it stands in place
// of, which the game runs without until UNINSTALL puts them back.
std::vector<std::string> spindle_note_lines(const PaintContext& ctx, const UiState& state) {
  std::vector<std::string> lines;
  if (const std::optional<std::string> step = spindle_step(state)) lines = lamp_note_lines(ctx, state, *step);
  if (!state.install_status) return lines;
  if (const auto& fixes = state.install_status->displaced_fixes; !fixes.empty()) {
    for (std::string& line : lamp_note_lines(ctx, state, displaced_fixes_plan(fixes))) lines.push_back(std::move(line));
  }
  return lines;
}

LampRow content_row(const UiState& state) {
  if (!state.install_status) return {"Content: -", colour::kGreen, false};
  const std::size_t files = state.install_status->content.size();
  const SpindleVerdict verdict = spindle_verdict(*state.install_status);
  // A tool folder copied from another game lists that game's content: none of it is installed here.
  if (verdict.presence == SpindlePresence::copied_record && files > 0) {
    return {fmt::format("Content: {} file(s) of the copied folder", files), colour::kGreen, false};
  }
  // Without a manifest of this game nothing records the content there may be.
  if (files == 0 && verdict.step && !spindle_recorded(verdict.presence)) {
    return {"Content: none recorded", colour::kGreen, false};
  }
  if (const std::size_t unread = state.install_status->content_out_of_reach.size(); unread > 0) {
    return {fmt::format("Content: {} file(s) out of reach", unread), colour::kAmber, true};
  }
  if (files == 0) return {"Content: none installed", colour::kGreen, false};
  return {fmt::format("Content: {} file(s) installed", files), colour::kLightGreen, true};
}

LampRow running_row(const UiState& state) {
  if (state.install_status && state.install_status->running) {
    return {"The game is running - close it first", colour::kAmber, true};
  }
  return {"Game is not running", colour::kGreen, false};
}

LampRow older_tool_row(const UiState& state) {
  if (state.install_status && !state.install_status->legacy.empty()) {
    return {"Older SCCT Lanthorn install found", colour::kAmber, true};
  }
  return {"No older SCCT Lanthorn install", colour::kGreen, false};
}

// Tried in this order: no game, no Enhanced SCCT, Enhanced SCCT removed, a plugin whose version
// could not be had, the spindle beside it (by the plugin's version), and the spindle displaced
// or overwritten by it.
LampRow enhanced_row(const UiState& state) {
  if (!state.install_status) {
    return {fmt::format("Made for Enhanced SCCT {}", kEnhancedScctMadeFor), colour::kGreen, false};
  }
  const InstallStatus& status = *state.install_status;
  const auto mode = static_cast<LoaderMode>(status.loader_mode);
  const LampRow not_here{fmt::format("Made for Enhanced SCCT {} - not in this game", kEnhancedScctMadeFor),
                         colour::kGreen, false};
  if (mode == LoaderMode::none) return not_here;
  if (mode == LoaderMode::removed) {
    return {"Enhanced SCCT was removed - APPLY repairs the spindle", colour::kAmber, true};
  }
  if (!status.enhanced_version) return not_here;
  if (mode == LoaderMode::beside) {
    const EnhancedVersionFact& version = *status.enhanced_version;
    if (version.kind == "supported") {
      return {fmt::format("Enhanced SCCT {} detected - supported", kEnhancedScctMadeFor), colour::kPale, true};
    }
    if (version.kind == "other") {
      return {fmt::format("Enhanced SCCT {} found - made for {}", first_characters(version.version, 10),
                          kEnhancedScctMadeFor),
              colour::kAmber, true};
    }
    return {fmt::format("Enhanced SCCT, unknown version - made for {}", kEnhancedScctMadeFor), colour::kAmber, true};
  }
  return {"Enhanced SCCT detected - APPLY makes both work", colour::kAmber, true};
}

constexpr std::size_t kGameLamp = 0;        // the lamp row the note on a missing game file stands under
constexpr std::size_t kSpindleLamp = 1;     // the lamp row the spindle's step stands under
constexpr std::size_t kContentLamp = 2;     // the lamp row the content note stands under
constexpr std::size_t kOlderToolLamp = 4;   // the lamp row the note on the older tool's undo stands under

std::array<LampRow, 6> lamp_rows(const UiState& state) {
  return {game_row(state),    spindle_row(state),    content_row(state),
          running_row(state), older_tool_row(state), enhanced_row(state)};
}

using AddLine = std::function<void(std::string_view, Colour)>;

constexpr std::string_view kNotUsedOnThisContainer =
    "Not used in this game: no content is built on its container (System\\dynamic-pc.umd is not the known original).";

// What was found of one of the linked Double Agent's files, and what stays closed without it.
// A found file may lack objects (`lacking`, a sentence) that the choices `closed_by_lacking`
// are made from.
void add_file_line(const AddLine& add, std::string_view name, DaFileState state, const std::filesystem::path& path,
                   std::string_view closed, std::string_view lacking = {}, std::string_view closed_by_lacking = {}) {
  switch (state) {
    case DaFileState::found:
      if (!lacking.empty()) {
        add(fmt::format("{}: found, but {} {}", name, lacking, capitalised(closed_by_lacking)), colour::kAmber);
        return;
      }
      add(fmt::format("{}: found", name), colour::kLightGreen);
      return;
    case DaFileState::missing:
      add(fmt::format("{}: not found - {}", name, closed), colour::kAmber);
      return;
    case DaFileState::unreadable:
      add(fmt::format("{}: {}; {}. {}.", name, unreadable_double_agent_file(name, path), mend_double_agent_file(),
                      capitalised(closed)),
          colour::kAmber);
      return;
  }
}

// The lines of the DOUBLE AGENT frame, each wrapped to m characters: what it is for, whether a
// program is linked, and what was found of the files beside it.
std::vector<TextLine> double_agent_lines(const UiState& state, std::size_t m) {
  std::vector<TextLine> lines;
  // Paths of the user's files can be longer than a line: they are broken rather than cut.
  const AddLine add = [&](std::string_view text, Colour colour) {
    for (std::string& line : wrap_text_breaking(text, m)) lines.push_back({std::move(line), colour});
  };
  add("Some content is converted from Splinter Cell: Double Agent, so it needs your own copy of that game. Select "
      "your SplinterCell4.exe once.",
      colour::kLightGreen);
  add("It is only checked - never copied, and nothing leaves your computer.", colour::kGreen);
  // On a container that builds no content, nothing of the user's Double Agent is used in this
  // game: that is said in place of the files found or the advice on the link.
  const bool container_builds_none = state.container_builds_none.has_value();
  if (!state.double_agent) {
    if (const auto& rejected = state.launcher.double_agent_rejected; rejected && !container_builds_none) {
      add(window_words(double_agent_link_problem_text(*rejected), install_button(state)), colour::kAmber);
    }
    add("not linked - that content stays closed", colour::kAmber);
    if (container_builds_none) add(kNotUsedOnThisContainer, colour::kAmber);
    return lines;
  }
  add(fmt::format("linked: {}", *state.double_agent), colour::kPale);
  if (container_builds_none) {
    add(kNotUsedOnThisContainer, colour::kAmber);
    return lines;
  }
  if (double_agent_files_checking(state)) {
    add("checking your Double Agent files...", colour::kGreen);
    return lines;
  }
  const DoubleAgentFiles& files = state.double_agent_files;
  // Each choice is named once: with neither file usable, the goggles go with CommonTex.lin only.
  const bool neither = files.common_lin != DaFileState::found && files.common_tex_lin != DaFileState::found;
  const std::vector<std::string> lacking = choices_missing_double_agent_objects(files);
  const std::string closed_by_lacking =
      lacking.empty() ? std::string()
                      : fmt::format("{} {} closed.", spoken_list(lacking), lacking.size() > 1 ? "stay" : "stays");
  add_file_line(add, "Common.lin", files.common_lin, files.common_lin_path,
                neither ? "the Double Agent pistol, rifle and knife stay closed"
                        : "the Double Agent pistol, rifle, knife and goggles stay closed",
                unread_double_agent_objects_text(files, files.common_lin_faults), closed_by_lacking);
  add_file_line(add, "CommonTex.lin", files.common_tex_lin, files.common_tex_lin_path,
                "the Double Agent goggles and rifle skins stay closed");
  if (files.common_lin == DaFileState::missing || files.common_tex_lin == DaFileState::missing) {
    add("They are looked for beside SplinterCell4.exe and in its System, SCDA-Offline and SCDA-Offline\\System "
        "folders.",
        colour::kGreen);
  }
  return lines;
}

// One item of HOW IT WORKS: a number (or the room of one) and its text, whose further lines
// stand under the text rather than under the number.
struct HowItem {
  std::string_view number;
  std::string_view text;
  Colour colour;
};

constexpr std::array<HowItem, 7> kHowItWorks = {{
    {"1  ", "check the game on the left, set up RENDERER", colour::kLightGreen},
    {"2  ", "pick models and textures on the other tabs", colour::kLightGreen},
    {"3  ", "INSTALL - what it replaces is backed up first", colour::kLightGreen},
    {"   ", "UNINSTALL takes everything out again", colour::kLightGreen},
    {"", "", colour::kLightGreen},
    {"", "Settings and content go into the game; this version does not apply or load them yet.", colour::kGreen},
    {"", "A tab with a * carries a choice of yours.", colour::kGreen},
}};

// The lines of HOW IT WORKS at m characters; an empty item is an empty line.
std::vector<TextLine> how_it_works_lines(std::size_t m) {
  std::vector<TextLine> lines;
  for (const HowItem& item : kHowItWorks) {
    if (item.text.empty()) {
      lines.push_back({"", item.colour});
      continue;
    }
    const std::size_t indent = item.number.size();
    const std::vector<std::string> wrapped = wrap_text(item.text, m > indent + 4 ? m - indent : 4);
    for (std::size_t i = 0; i < wrapped.size(); ++i) {
      const std::string lead = i == 0 ? std::string(item.number) : std::string(indent, ' ');
      lines.push_back({lead + wrapped[i], item.colour});
    }
  }
  return lines;
}

// Lines from `y` on, `pitch` apart, while a line ends at `last_bottom` at the latest; the first
// that does not fit ends the list, and it and every line after it are recorded. Gives the
// position after the last line drawn.
std::int32_t draw_lines(const PaintContext& ctx, std::span<const TextLine> lines, std::int32_t x, std::int32_t y,
                        std::int32_t pitch, std::int32_t last_bottom, std::int32_t right) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const TextLine& line = lines[i];
    if (y + pitch > last_bottom) {
      record_dropped_lines(ctx.cuts, lines.subspan(i));
      break;
    }
    if (!line.text.empty()) draw_text_clipped(ctx, x, y, line.text, line.colour, right);
    y += pitch;
  }
  return y;
}

class StartPage {
 public:
  StartPage(const PaintContext& ctx, UiState& state)
      : ctx_(ctx),
        state_(state),
        left_(ctx.px(kOuterMargin)),
        top_(ctx.px(kContentTop)),
        column_right_(ctx.px(416) + ctx.px(kOuterMargin)),
        text_x_(ctx.px(10) + ctx.px(kOuterMargin)),
        content_note_(content_note_lines(ctx, state)),
        spindle_note_(spindle_note_lines(ctx, state)),
        older_tool_note_(older_tool_note_lines(ctx, state)),
        game_note_(game_note_lines(ctx, state)),
        game_bottom_(top_ + ctx.px(20) + ctx.px(26) + ctx.px(6) + 6 * ctx.px(18) +
                     static_cast<std::int32_t>(content_note_.size() + spindle_note_.size() +
                                               older_tool_note_.size() + game_note_.size()) *
                         ctx.px(16)),
        right_left_(column_right_ + ctx.px(12)),
        right_(ctx.client_width - ctx.px(kOuterMargin)) {}

  void paint() {
    paint_game_frame();
    // The right column decides the common bottom, so it is laid out before the summary is drawn.
    const std::size_t m = characters_in(ctx_, right_ - ctx_.px(20) - right_left_);
    const std::vector<TextLine> da_lines = double_agent_lines(state_, m);
    const auto da_line_count = static_cast<std::int32_t>(da_lines.size());
    const std::int32_t da_bottom = top_ + ctx_.px(40) + ctx_.px(22) + da_line_count * ctx_.px(16);
    const std::int32_t how_top = da_bottom + ctx_.px(14);
    const std::vector<TextLine> how_lines = how_it_works_lines(m);
    const auto how_line_count = static_cast<std::int32_t>(how_lines.size());
    const std::int32_t common_bottom =
        std::min(std::max(how_top + ctx_.px(22) + how_line_count * ctx_.px(16),
                          game_bottom_ + ctx_.px(14) + ctx_.px(20) + 17 * ctx_.px(15)),
                 content_bottom_limit(ctx_));
    paint_selection(common_bottom);
    paint_double_agent(da_lines, da_bottom);
    paint_how_it_works(how_lines, how_top, common_bottom);
  }

 private:
  void paint_game_frame() {
    draw_titled_frame(ctx_, {left_, top_, column_right_, game_bottom_}, "GAME", colour::kDarkGreen);

    constexpr std::string_view kBrowse = "[ BROWSE ]";
    const std::int32_t button_right = column_right_ - ctx_.px(10);
    const Rect button{button_right - (ctx_.canvas.text_width(kBrowse) + ctx_.px(12)), top_ + ctx_.px(14),
                      button_right, top_ + ctx_.px(36)};
    draw_button(ctx_, state_, button, kBrowse, action::kBrowseGame, !state_.busy, colour::kLightGreen);

    const std::int32_t folder_y = (button.top + button.bottom - ctx_.line_height) / 2;
    if (state_.game_folder) {
      // The folder keeps its start and the end of its path; a shortened one is listed as cut like
      // every text that does not show whole.
      const std::size_t n = characters_in(ctx_, button.left - ctx_.px(10) - text_x_);
      const std::string folder = path_to_utf8(*state_.game_folder);
      const std::string shown = shorten_middle(folder, n);
      if (shown != folder) record_cut_text(ctx_.cuts, folder);
      ctx_.canvas.draw_text(text_x_, folder_y, shown, colour::kPale);
    } else {
      ctx_.canvas.draw_text(text_x_, folder_y, "no game folder selected", colour::kAmber);
    }

    const std::int32_t first_row = top_ + ctx_.px(36) + ctx_.px(10);
    std::int32_t y = first_row;
    const std::array<LampRow, 6> rows = lamp_rows(state_);
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const LampRow& row = rows[k];
      draw_lamp(ctx_, text_x_, y, row.colour, row.filled);
      draw_text_clipped(ctx_, text_x_ + ctx_.px(16), y, row.text, row.filled ? row.colour : colour::kGreen,
                        column_right_ - ctx_.px(10));
      y += ctx_.px(18);
      const std::vector<std::string>& note = k == kGameLamp        ? game_note_
                                             : k == kContentLamp   ? content_note_
                                             : k == kSpindleLamp   ? spindle_note_
                                             : k == kOlderToolLamp ? older_tool_note_
                                                                   : no_note_;
      for (const std::string& line : note) {
        draw_text_clipped(ctx_, text_x_ + ctx_.px(16), y - ctx_.px(2), line, colour::kAmber,
                          column_right_ - ctx_.px(10));
        y += ctx_.px(16);
      }
    }
  }

  void paint_selection(std::int32_t common_bottom) {
    const std::int32_t top = game_bottom_ + ctx_.px(14);
    const std::int32_t bottom = std::max(common_bottom, top);
    draw_titled_frame(ctx_, {left_, top, column_right_, bottom}, "YOUR SELECTION", colour::kDarkGreen);
    draw_lines(ctx_, selection_summary_lines(state_), text_x_, top + ctx_.px(12), ctx_.px(15), bottom - ctx_.px(4),
               column_right_ - ctx_.px(8));
  }

  void paint_double_agent(const std::vector<TextLine>& lines, std::int32_t bottom) {
    draw_titled_frame(ctx_, {right_left_, top_, right_, bottom}, "DOUBLE AGENT", colour::kDarkGreen);
    const std::int32_t x = right_left_ + ctx_.px(10);
    const std::int32_t after = draw_lines(ctx_, lines, x, top_ + ctx_.px(12), ctx_.px(16), bottom, right_ - ctx_.px(8));
    const std::string_view caption =
        state_.double_agent ? "[ SELECT ANOTHER SplinterCell4.exe ]" : "[ SELECT SplinterCell4.exe ]";
    // 310 design pixels, or as wide as the caption needs where the type is wider than the
    // design's, never beyond the frame's inner edge.
    const std::int32_t width = std::min(std::max(ctx_.px(310), ctx_.canvas.text_width(caption) + ctx_.px(12)),
                                        right_ - ctx_.px(10) - x);
    draw_button(ctx_, state_, {x, after + ctx_.px(8), x + width, after + ctx_.px(36)}, caption,
                action::kLinkDoubleAgent, !state_.busy, colour::kAmber);
  }

  void paint_how_it_works(const std::vector<TextLine>& lines, std::int32_t top, std::int32_t common_bottom) {
    const std::int32_t bottom = std::max(common_bottom, top);
    draw_titled_frame(ctx_, {right_left_, top, right_, bottom}, "HOW IT WORKS", colour::kDarkGreen);
    draw_lines(ctx_, lines, right_left_ + ctx_.px(10), top + ctx_.px(12), ctx_.px(16), bottom - ctx_.px(2),
               right_ - ctx_.px(8));
  }

  const PaintContext& ctx_;
  UiState& state_;
  const std::int32_t left_;          // left edge of the left column's frames
  const std::int32_t top_;           // content top: the GAME and DOUBLE AGENT frames start here
  const std::int32_t column_right_;  // right edge of the left column
  const std::int32_t text_x_;        // texts and lamps of the left column
  const std::vector<std::string> content_note_;  // under the content lamp: the game does not load it
  const std::vector<std::string> spindle_note_;  // under the spindle's lamp: the step its state asks for
  const std::vector<std::string> older_tool_note_;  // under the older tool's lamp: what its undo gives back
  const std::vector<std::string> game_note_;  // under the game's lamp: the repair of a missing game file
  const std::vector<std::string> no_note_;
  const std::int32_t game_bottom_;   // of the GAME frame, which holds the six lamp rows and that note
  const std::int32_t right_left_;    // left edge of the right column's frames
  const std::int32_t right_;         // right edge of the right column
};

}  // namespace

void paint_start_page(const PaintContext& ctx, UiState& state) { StartPage(ctx, state).paint(); }

}  // namespace bs::ui
