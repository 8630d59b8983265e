// The RENDERER page, the editor of the spindle's in-game settings: in the left column the
// SETTINGS frame with a button per settings page and a row per setting of the chosen page (its
// label, the step arrows and the value); in the right column the SPINDLE frame with the state of
// the spindle's files in the game, and under it the help box.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "bsini/setting_values.h"
#include "bsini/settings_table.h"
#include "platform/platform.h"
#include "game/game_folder.h"
#include "spindel/install.h"
#include "spindel/manifest.h"
#include "text/utf8.h"
#include "spindel/displaced_fixes.h"
#include "spindel/program_name.h"
#include "spindel/spindle_verdict.h"
#include "ui/availability.h"
#include "ui/colours.h"
#include "ui/help_box.h"
#include "ui/pages.h"
#include "ui/painter.h"

namespace bs::ui {

namespace {

constexpr std::array<std::string_view, 6> kPageLabels = {"DISPLAY", "GRAPHICS", "EFFECTS",
                                                         "INPUT",   "SOUND",    "GAMEPLAY"};

constexpr std::string_view kNotAppliedYet = "Saved for the game; not applied by this version yet.";

constexpr std::string_view kDown = "[<]";
constexpr std::string_view kEnhancedValue = "ENHANCED SCCT";
constexpr std::string_view kUp = "[>]";

// One line of the SPINDLE frame: a file (or what stands in for it) and what is at its place: the
// spindle's own file, another file (another program's, or the game's own original), or nothing.
enum class FileState : std::uint8_t { spindles, other, missing };

struct FileRow {
  std::string name;
  FileState state;
};

// What stands at a place of the spindle's files below System, where a file stands there: the
// spindle's only where the status knows it by its bytes, and as the file of that place.
FileState file_there(const InstallStatus& status, std::string_view below_system) {
  const std::string entry = fmt::format("System\\{}", below_system);
  const auto named = [&](const std::vector<std::string>& paths) {
    return std::ranges::any_of(paths, [&](const std::string& f) { return same_entry(f, entry); });
  };
  return named(status.spindle_files) && !named(status.listed_mixed_up) ? FileState::spindles : FileState::other;
}

// A folder or a link at the place stands in the file's way: it is no spindle's file, and not missing.
FileState state_at(const InstallStatus& status, std::string_view below_system) {
  const std::filesystem::path place = join_path(status.root, fmt::format("System\\{}", below_system));
  if (!platform::is_file(place) && !platform::is_folder(place) && !platform::is_link(place)) return FileState::missing;
  return file_there(status, below_system);
}

// Beside Enhanced SCCT the spindle is d3d9.dll and the plugin; Enhanced SCCT's ASI loader
// (dinput8.dll) and its sound DLL (dsound.dll) do the rest, each shown as it is found in the
// folder. Otherwise the status's own list of the spindle's DLLs.
std::vector<FileRow> file_rows(const InstallStatus& status) {
  std::vector<FileRow> rows;
  if (static_cast<LoaderMode>(status.loader_mode) == LoaderMode::beside) {
    const std::filesystem::path system = status.root / "System";
    const auto found = [](bool there) { return there ? FileState::spindles : FileState::missing; };
    rows.push_back({"d3d9.dll", state_at(status, "d3d9.dll")});
    rows.push_back({"BriscaSpindle.asi", state_at(status, "plugins\\BriscaSpindle.asi")});
    rows.push_back({"loader: Enhanced SCCT", found(platform::is_file(system / "dinput8.dll"))});
    rows.push_back({"sound: Enhanced SCCT", found(platform::is_file(system / "dsound.dll"))});
    return rows;
  }
  for (const auto& [name, present] : status.dlls) {
    rows.push_back({name, present ? file_there(status, name) : FileState::missing});
  }
  return rows;
}

constexpr std::size_t kSoundPage = 4;

bool names_place(std::string_view path, std::string_view name) {
  return iequals_ascii(path, fmt::format("System\\{}", name));
}

// Whether the player's DSOAL is what the install replaced at the sound places: its companion
// dsoal-aldrv.dll among those files, or a dsound.dll that names DSOAL in its version resource.
bool is_dsoal(std::string_view path, std::string_view program) {
  return names_place(path, "dsoal-aldrv.dll") ||
         (names_place(path, "dsound.dll") && ascii_lower(program).find("dsoal") != std::string::npos);
}

// What stands of the player's DSOAL, said on the SOUND page under its settings: DSOAL back over
// the spindle's dsound.dll (the game plays with it), or waiting in the backup folder while the
// spindle's files stand in its place (the game plays without EAX and 3D sound). Nothing where the
// install replaced no DSOAL.
std::optional<std::string> dsoal_stands(const InstallStatus& status, const SpindleVerdict& verdict) {
  std::vector<std::string> back;
  bool back_is_dsoal = false;
  for (std::size_t i = 0; i < verdict.original_back.size(); ++i) {
    const std::string& path = verdict.original_back[i];
    const std::string program = i < verdict.original_back_programs.size() ? verdict.original_back_programs[i] : "";
    back_is_dsoal = back_is_dsoal || is_dsoal(path, program);
    if (names_place(path, "dsound.dll") || names_place(path, "dsoal-aldrv.dll")) {
      back.push_back(path_with_program_name(path, program));
    }
  }
  std::vector<std::string> waiting;
  bool waiting_is_dsoal = false;
  for (const DisplacedFix& fix : status.displaced_fixes) {
    waiting_is_dsoal = waiting_is_dsoal || is_dsoal(fix.path, fix.program);
    if (names_place(fix.path, "dsound.dll") || names_place(fix.path, "dsoal-aldrv.dll")) {
      waiting.push_back(displaced_fix_words(fix));
    }
  }
  const bool dsound_back = std::ranges::any_of(verdict.original_back, [](const std::string& path) {
    return names_place(path, "dsound.dll");
  });
  if (dsound_back && (back_is_dsoal || waiting_is_dsoal)) {
    return fmt::format("The game plays with your DSOAL now: {} {} back over the spindle's files. APPLY puts the "
                       "spindle's files there again; UNINSTALL leaves DSOAL in place.",
                       fmt::join(back, ", "), back.size() == 1 ? "is" : "are");
  }
  if (waiting_is_dsoal && !waiting.empty()) {
    return fmt::format("The game plays without your DSOAL, and so without EAX and 3D sound, while this version of "
                       "the spindle is installed: {} {} in System\\BriscaSpindle\\backup, and UNINSTALL puts {} back.",
                       fmt::join(waiting, ", "), waiting.size() == 1 ? "waits" : "wait",
                       waiting.size() == 1 ? "it" : "them");
  }
  return std::nullopt;
}

// START's verdict in the few words the SPINDLE frame has room for under its rows; START's lamp
// and its step say it whole.
std::string short_verdict(const InstallStatus& status, const SpindleVerdict& verdict) {
  switch (verdict.presence) {
    case SpindlePresence::incomplete: {
      if (verdict.partly_removed) {
        return fmt::format("v{} partly removed: {} left", status.installed_version.value_or(""),
                           status.listed_files.size());
      }
      const std::size_t listed = status.listed_files.size();
      const std::size_t here = listed - verdict.taken.size() - verdict.missing.size();
      if (here == 0) return fmt::format("v{}: none of its files here", status.installed_version.value_or(""));
      return fmt::format("v{} incomplete: {} of {} files", status.installed_version.value_or(""), here, listed);
    }
    case SpindlePresence::without_record:
      return "its files are here without a record";
    case SpindlePresence::copied_record:
      return "copied tool folder, not installed";
    case SpindlePresence::refused_record:
      return "install manifest cannot be read";
    case SpindlePresence::installed:
      if (verdict.record_not_proven) return fmt::format("v{}, record not proven", verdict.version.value_or(""));
      break;
    case SpindlePresence::not_installed:
      break;
  }
  return verdict.line;
}

class RendererPage {
 public:
  RendererPage(const PaintContext& ctx, UiState& state)
      : ctx_(ctx),
        state_(state),
        top_(ctx.px(kContentTop)),
        column_right_(ctx.px(kOuterMargin) + ctx.px(500)),
        band_top_(ctx.px(kOuterMargin) + ctx.px(kContentTop)),
        settings_bottom_(ctx.px(10) + ctx.px(18) + (band_top_ + ctx.px(24) + ctx.px(10)) + 12 * ctx.px(21) +
                         ctx.px(10)),
        right_left_(column_right_ + ctx.px(12)),
        right_(ctx.client_width - ctx.px(kOuterMargin)) {}

  void paint() {
    draw_titled_frame(ctx_, {ctx_.px(kOuterMargin), top_, column_right_, settings_bottom_}, "SETTINGS",
                      colour::kDarkGreen);
    paint_page_buttons();
    std::int32_t y = band_top_ + ctx_.px(24) + ctx_.px(10);
    const auto rows = setting_rows();
    for (std::size_t s = 0; s < rows.size(); ++s) {
      if (rows[s].page != state_.settings_page) continue;
      paint_setting_row(s, y);
      y += ctx_.px(21);
    }
    if (state_.settings_page == kSoundPage) paint_sound_stands(y + ctx_.px(6));
    // The in-game DLLs of this version hand every call on to the system's own and read none of
    // these settings: the page says so once, under the rows, where every settings page shows it.
    draw_text_clipped(ctx_, ctx_.px(10) + ctx_.px(kOuterMargin), settings_bottom_ - ctx_.px(10) - ctx_.line_height,
                      kNotAppliedYet, colour::kAmber, column_right_ - ctx_.px(8));
    const std::int32_t spindle_bottom = paint_spindle_frame();
    paint_help(spindle_bottom + ctx_.px(14));
  }

 private:
  // The page buttons keep their regions while a job runs: the page action itself is refused then.
  void paint_page_buttons() {
    std::int32_t x = ctx_.px(10) + ctx_.px(kOuterMargin);
    for (std::size_t page = 0; page < kPageLabels.size(); ++page) {
      const std::string_view label = kPageLabels[page];
      const ActionId id = page_id(page);
      const Rect button{x, band_top_, x + ctx_.canvas.text_width(label) + ctx_.px(14), band_top_ + ctx_.px(24)};
      state_.regions.push_back({button, id});
      Colour text = colour::kGreen;
      if (page == state_.settings_page) {
        ctx_.canvas.fill_rect(button, colour::kFillSelected);
        draw_rect_outline(ctx_.canvas, button, colour::kAmber);
        text = colour::kPale;
      } else {
        if (state_.hover == id) {
          ctx_.canvas.fill_rect(button, colour::kFillHover);
          text = colour::kLightGreen;
        }
        draw_rect_outline(ctx_.canvas, button, colour::kDarkGreen);
      }
      draw_text_centered(ctx_, button, label, text);
      x = button.right + ctx_.px(6);
    }
  }

  // Hot while the mouse is on its arrows or the row, or, with nothing under the mouse, while
  // the row holds the keyboard focus.
  bool row_is_hot(std::size_t s) const {
    if (state_.hover == setting_id(s, SettingOp::down) || state_.hover == setting_id(s, SettingOp::up)) return true;
    ActionId pointed = state_.hover;
    if (pointed == action::kNone && state_.focus) pointed = state_.focus->id;
    return pointed == setting_id(s, SettingOp::row);
  }

  void paint_setting_row(std::size_t s, std::int32_t y) {
    const std::int32_t arrow_width = ctx_.canvas.text_width(kDown);
    const std::int32_t up_x = column_right_ - arrow_width - ctx_.px(10);
    // The box holds the longest value of any setting whole (and "ENHANCED SCCT").
    const auto box_characters =
        static_cast<std::int32_t>(std::max(longest_setting_value_text(), kEnhancedValue.size()));
    const std::int32_t box_left = up_x - box_characters * ctx_.char_width - ctx_.px(6);
    const std::int32_t down_x = box_left - arrow_width - ctx_.px(6);
    const std::int32_t text_y = y + (ctx_.px(19) - ctx_.line_height) / 2;
    const Rect row{ctx_.px(6) + ctx_.px(kOuterMargin), y, column_right_ - ctx_.px(6), y + ctx_.px(19)};
    const Rect box{box_left, y, up_x - ctx_.px(6), y + ctx_.px(19)};
    const bool hot = row_is_hot(s);
    const bool enhanced = enhanced_provides_setting(state_, s);
    if (hot) ctx_.canvas.fill_rect(row, colour::kFillHover);

    // A setting Enhanced SCCT provides is changed in the game's own menu: its row only explains
    // that, and keeps its region (while busy too) so the help box can say it.
    if (enhanced || state_.busy) {
      ctx_.canvas.draw_text(down_x, text_y, kDown, colour::kDarkGreen);
      ctx_.canvas.draw_text(up_x, text_y, kUp, colour::kDarkGreen);
      if (enhanced) state_.regions.push_back({row, setting_id(s, SettingOp::row)});
    } else {
      draw_link_text(ctx_, state_, down_x, text_y, kDown, setting_id(s, SettingOp::down));
      draw_link_text(ctx_, state_, up_x, text_y, kUp, setting_id(s, SettingOp::up));
      state_.regions.push_back({row, setting_id(s, SettingOp::row)});
    }

    const SettingRow& setting = setting_rows()[s];
    Colour label = hot ? colour::kPale : colour::kLightGreen;
    if (enhanced) label = colour::kGreen;
    draw_text_clipped(ctx_, ctx_.px(6) + ctx_.px(kOuterMargin) + ctx_.px(4), text_y, setting.label, label,
                      down_x - ctx_.px(8));
    if (enhanced) {
      draw_text_centered(ctx_, box, kEnhancedValue, colour::kGreen);
    } else {
      const bool on_default = state_.settings[s] == setting.default_value;
      draw_text_centered(ctx_, box, setting_value_text(state_.settings, s),
                         on_default ? colour::kGreen : colour::kPale);
    }
  }

  // Under the SOUND page's rows, what stands of the player's DSOAL: its setting there is the
  // spindle's, which this version does not apply, while the game plays with DSOAL or without it.
  void paint_sound_stands(std::int32_t y) {
    if (!state_.install_status) return;
    const std::optional<std::string> stands = dsoal_stands(*state_.install_status, spindle_verdict(*state_.install_status));
    if (!stands) return;
    const std::int32_t x = ctx_.px(10) + ctx_.px(kOuterMargin);
    const std::int32_t right = column_right_ - ctx_.px(8);
    // The page's own note stands under the last line room there is.
    const std::int32_t last_bottom = settings_bottom_ - ctx_.px(10) - ctx_.line_height - ctx_.px(4);
    const std::vector<std::string> lines =
        wrap_text(*stands, line_characters((right - x) / ctx_.char_width));
    for (const std::string& line : lines) {
      if (y + ctx_.px(16) > last_bottom) {
        record_dropped_line(ctx_.cuts, line);
        break;
      }
      draw_text_clipped(ctx_, x, y, line, colour::kAmber, right);
      y += ctx_.px(16);
    }
  }

  // The SPINDLE frame; gives its bottom.
  std::int32_t paint_spindle_frame() {
    const std::int32_t bottom = band_top_ + ctx_.px(8) + ctx_.px(6) + 5 * ctx_.px(18);
    draw_titled_frame(ctx_, {right_left_, top_, right_, bottom}, "SPINDLE", colour::kDarkGreen);
    const std::int32_t x = right_left_ + ctx_.px(10);
    const std::int32_t text_right = right_ - ctx_.px(10);
    if (!state_.install_status && state_.incomplete_game) {
      draw_text_clipped(ctx_, x, band_top_,
                        state_.incomplete_game->uninstalled ? "the game was uninstalled"
                        : state_.incomplete_game->program   ? "the game's program is missing"
                                                            : "the game's container is missing",
                        colour::kAmber, text_right);
      draw_text_clipped(ctx_, x, band_top_ + ctx_.px(18), "START says what brings it back", colour::kGreen,
                        text_right);
      return bottom;
    }
    if (!state_.install_status) {
      draw_text_clipped(ctx_, x, band_top_, "no game selected", colour::kAmber, text_right);
      draw_text_clipped(ctx_, x, band_top_ + ctx_.px(18), "BROWSE on the START tab", colour::kGreen, text_right);
      return bottom;
    }
    const InstallStatus& status = *state_.install_status;
    // START's verdict: a place where the spindle is not whole is marked as START names it.
    const SpindleVerdict verdict = spindle_verdict(status);
    const auto named = [](const std::vector<std::string>& places, std::string_view name) {
      return std::ranges::any_of(places, [&](const std::string& p) {
        return p.size() > name.size() && iequals_ascii(std::string_view(p).substr(p.size() - name.size()), name) &&
               p[p.size() - name.size() - 1] == '\\';
      });
    };
    std::int32_t y = band_top_;
    for (const FileRow& row : file_rows(status)) {
      const bool spindles = row.state == FileState::spindles;
      const bool gap = named(row.state == FileState::other ? verdict.taken : verdict.missing, row.name);
      const Colour colour = spindles ? colour::kLightGreen : gap ? colour::kAmber : colour::kGreen;
      draw_lamp(ctx_, x, y, colour, spindles || gap);
      ctx_.canvas.draw_text(x + ctx_.px(16), y, row.name, colour);
      const std::string_view word = spindles                         ? "present"
                                    : row.state == FileState::other ? "not the spindle's"
                                                                    : "missing";
      ctx_.canvas.draw_text(text_right - ctx_.canvas.text_width(word), y, word, colour);
      y += ctx_.px(18);
    }
    y += ctx_.px(6);
    if (verdict.presence == SpindlePresence::installed && !verdict.step) {
      draw_text_clipped(ctx_, x, y, fmt::format("installed version: v{}", verdict.version.value_or("")),
                        colour::kPale, text_right);
    } else if (verdict.step) {
      draw_text_clipped(ctx_, x, y, short_verdict(status, verdict), colour::kAmber, text_right);
    } else {
      draw_text_clipped(ctx_, x, y, "not installed in this game", colour::kGreen, text_right);
    }
    return bottom;
  }

  // WHAT IT DOES reaches at least the SETTINGS frame's bottom and never below the page's limit.
  void paint_help(std::int32_t top) {
    const std::int32_t wanted =
        top + help_box_height(ctx_.char_width, ctx_.ui_unit, true, right_ - right_left_);
    const std::int32_t bottom = std::max(std::min(std::max(wanted, settings_bottom_), content_bottom_limit(ctx_)), top);
    draw_help_box(ctx_, state_, {right_left_, top, right_, bottom}, "WHAT IT DOES");
  }

  const PaintContext& ctx_;
  UiState& state_;
  const std::int32_t top_;              // content top: both columns' frames start here
  const std::int32_t column_right_;     // right edge of the SETTINGS frame
  const std::int32_t band_top_;         // the page buttons and the SPINDLE frame's first row
  const std::int32_t settings_bottom_;  // of the SETTINGS frame, which holds 12 rows
  const std::int32_t right_left_;       // left edge of the right column's frames
  const std::int32_t right_;            // right edge of the right column
};

}  // namespace

void paint_renderer_page(const PaintContext& ctx, UiState& state) { RendererPage(ctx, state).paint(); }

}  // namespace bs::ui
