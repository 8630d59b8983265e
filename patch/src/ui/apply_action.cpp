#include "ui/apply_action.h"

#include "auswahl/selection_rules.h"
#include "bsini/setting_values.h"
#include "spindel/spindle_verdict.h"
#include "ui/availability.h"
#include "ui/item_tables.h"
#include "ui/job_plan.h"
#include "ui/preview_items.h"

namespace bs::ui {

namespace {

bool double_agent_linked(const UiState& state) { return state.double_agent.has_value(); }

UnavailableReason availability(const UiState& state, std::size_t row, std::size_t choice) {
  return item_availability(state, row, choice);
}

std::size_t preview_picture_count(const UiState& state) { return picture_names_for_item(state).size(); }

void apply_command(UiState& state, ActionId id, const UiServices& services) {
  switch (id) {
    case action::kInstall:
    case action::kUninstall:
      if (!state.game_folder) return;
      recheck_install_status(state, services);
      // The install's plan needs the verdict on the Double Agent files as they are now; while
      // they are checked the overlay says so, and its plan waits for the verdict.
      if (id == action::kInstall) ask_double_agent_files_check(state, services);
      update_needs_admin(state, id == action::kUninstall, services);
      // What the job will do is worked out off the window's thread; the overlay shows it once it
      // is there.
      start_job_plan(state, id == action::kInstall ? JobMode::install : JobMode::remove_keep_settings, services);
      (id == action::kInstall ? state.install_overlay : state.uninstall_overlay) = true;
      state.overlay_scroll = 0;
      return;
    case action::kModelGallery:
    case action::kShowOriginals:
      state.gallery = 0;
      return;
    case action::kGalleryClose:
      state.gallery.reset();
      return;
    case action::kGalleryNext:
      if (state.gallery) state.gallery = (*state.gallery + 1) % kGalleryCount;
      return;
    case action::kGalleryPrevious:
      if (state.gallery) state.gallery = (*state.gallery + kGalleryCount - 1) % kGalleryCount;
      return;
    case action::kPreviewNext:
      state.preview_index = (state.preview_index + 1) % preview_picture_count(state);
      return;
    case action::kPreviewPrevious: {
      const std::size_t n = preview_picture_count(state);
      state.preview_index = (state.preview_index + n - 1) % n;
      return;
    }
    case action::kAllFourSuits:
      // Ticking it waits with the outfits: while every outfit is coming soon, so is the switch.
      if (state.selection[kRowOneOutfit] != 1 && state.coming_soon.contains(kRowOneOutfit, 1)) {
        show_unavailable_reason(state, UnavailableReason::coming_soon, kRowOneOutfit, 1);
        return;
      }
      state.selection[kRowOneOutfit] = state.selection[kRowOneOutfit] == 1 ? 0 : 1;
      state.preview_index = 0;
      return;
    case action::kViewToggle:
      state.launcher.preview_green = !state.launcher.preview_green;
      if (state.settings_removed) return;
      if (auto saved = services.save_launcher_settings(state.launcher); !saved) {
        set_status(state, saved.error(), StatusKind::error);
      }
      return;
    case action::kInstallContinue:
      // The job starts only once the overlay says what it will do, with the verdict on the Double
      // Agent files that its plan rests on.
      if (job_plan_ready(state, JobMode::install)) state.install_overlay = false;
      return;
    case action::kInstallCancel:
      state.install_overlay = false;
      return;
    case action::kRemoveKeepSettings:
    case action::kRemoveEverything:
      if (job_plan_ready(state, JobMode::remove_keep_settings)) state.uninstall_overlay = false;
      return;
    case action::kRemoveCancel:
      state.uninstall_overlay = false;
      return;
    case action::kShowMessage:
      if (state.status.empty()) return;
      state.message_view = true;
      state.message_scroll = 0;
      return;
    case action::kMessageClose:
      state.message_view = false;
      return;
    case action::kMessageUp:
      if (state.message_scroll > 0) --state.message_scroll;
      return;
    case action::kMessageDown:
      // The view stops at its last page when it paints.
      ++state.message_scroll;
      return;
    case action::kOverlayUp:
      if (state.overlay_scroll > 0) --state.overlay_scroll;
      return;
    case action::kOverlayDown:
      // As the message view: the overlay stops at its last page when it paints.
      if (state.install_overlay || state.uninstall_overlay) ++state.overlay_scroll;
      return;
    default:
      return;  // the rest have only side effects, or are unused
  }
}

void step_setting(UiState& state, SettingRef ref, const UiServices& services) {
  // Enhanced SCCT sets these itself while the spindle stands beside it.
  if (enhanced_provides_setting(state, ref.setting)) return;
  int delta = 0;
  switch (ref.op) {
    case SettingOp::row:
      // A click on an on/off row flips it; on the row of any other setting it does nothing.
      if (setting_rows()[ref.setting].kind == SettingKind::Toggle) delta = 1;
      break;
    case SettingOp::down:
      delta = -1;
      break;
    case SettingOp::up:
      delta = 1;
      break;
  }
  if (delta == 0) return;
  const platform::ScreenSize screen = services.screen_size();
  change_setting_value(state.settings, ref.setting, delta, screen.width, screen.height);
  // With the spindle recorded in the game (the verdict START shows) the game reads the file at its
  // next start, so the change is written at once; otherwise it waits for the next install.
  if (state.install_status && spindle_recorded(spindle_verdict(*state.install_status).presence) &&
      state.game_folder) {
    if (auto saved = services.save_plugin_settings(state.settings, *state.game_folder); !saved) {
      set_status(state, saved.error(), StatusKind::error);
    }
  }
}

void choose_outfit(UiState& state, OutfitRef ref) {
  const std::size_t row = kRowOutfitA + ref.suit;
  const auto choice = static_cast<std::uint8_t>(ref.outfit + 1);
  state.previewed_item = outfit_id(ref.outfit, ref.suit);
  state.preview_index = 0;
  if (state.coming_soon.contains(row, choice)) {
    show_unavailable_reason(state, UnavailableReason::coming_soon, row, choice);
    return;
  }
  if (!double_agent_linked(state) && selection_rows()[row].choices[choice].needs_double_agent) {
    show_unavailable_reason(state, UnavailableReason::needs_double_agent, row, choice);
    return;
  }
  // Clicking the outfit a suit already wears takes it off again.
  state.selection[row] = state.selection[row] == choice ? kOutfitOff : choice;
  state.selected_item = item_choice_id(kGroupSam, state.selection[kRowSam]);
}

void choose_option(UiState& state, OptionChoiceRef ref) {
  const OptionRow& option = option_rows()[ref.row];
  const std::size_t row = option.selection_row;
  const auto hint = selection_row_hint(state.selection, row);
  if (hint && hint->kind == HintKind::DoesNotApply) {
    set_status(state, option.note, StatusKind::hint);
    return;
  }
  const UnavailableReason reason = availability(state, row, ref.choice);
  if (reason != UnavailableReason::available) {
    show_unavailable_reason(state, reason, row, ref.choice);
    return;
  }
  state.selection[row] = static_cast<std::uint8_t>(ref.choice);
}

void choose_item(UiState& state, ItemChoiceRef ref, ActionId id) {
  const std::size_t row = item_groups()[ref.group].selection_row;
  const UnavailableReason reason = availability(state, row, ref.choice);
  state.selected_item = id;
  if (reason != UnavailableReason::available) {
    show_unavailable_reason(state, reason, row, ref.choice);
    return;
  }
  const std::uint8_t old = state.selection[row];
  const auto choice = static_cast<std::uint8_t>(ref.choice);
  state.selection[row] = choice;
  if (ref.group != kGroupSam) return;
  // Sam in high detail is rebuilt with his goggles: picking him brings the high-detail goggles,
  // and going back to the original Sam takes them off again unless the user chose others.
  std::uint8_t& goggles = state.selection[kRowGoggles];
  if (goggles == kGogglesOriginal && choice == kWeaponHighDetail) {
    goggles = kWeaponHighDetail;
  } else if (choice == 0 && old == kWeaponHighDetail && goggles == kWeaponHighDetail) {
    goggles = kGogglesOriginal;
  }
}

}  // namespace

void switch_tab(UiState& state, std::size_t tab) {
  state.tab = tab;
  state.gallery.reset();
  state.preview_index = 0;
  state.previewed_item = action::kNone;
  const TabDef& def = tab_defs()[tab];
  if (def.kind == PageKind::option_groups) {
    const std::size_t group = def.groups.front();
    state.selected_item = item_choice_id(group, state.selection[item_groups()[group].selection_row]);
  }
}

void apply_action(UiState& state, ActionId id, const UiServices& services) {
  if (state.busy) return;
  if (id >= 900 && id <= 940) {
    apply_command(state, id, services);
  } else if (const auto tab = as_tab(id)) {
    switch_tab(state, *tab);
  } else if (const auto page = as_page(id)) {
    state.settings_page = *page;
  } else if (const auto setting = as_setting(id)) {
    step_setting(state, *setting, services);
  } else if (const auto outfit = as_outfit(id)) {
    choose_outfit(state, *outfit);
  } else if (const auto option = as_option_choice(id)) {
    choose_option(state, *option);
  } else if (const auto item = as_item_choice(id)) {
    choose_item(state, *item, id);
  }
}

}  // namespace bs::ui
