/*
 * Turns a selection, one choice index per catalogue row, into one that can be built, and words the
 * notes about what was left out. The drop functions reset choices in the caller's selection and
 * return an entry for each choice they report; the note functions turn those entries into
 * sentences, with labels taken from selection_rows(). Nothing is kept between calls, so the order
 * of calls matters: options_not_applying_notes has to see the selection before normalize_selection
 * clears the very options it names, and game_sheets_note names just the weapons still chosen when
 * it is called.
 */
#include "auswahl/selection_rules.h"

#include <algorithm>
#include <cassert>
#include <functional>

#include <fmt/format.h>

#include "text/sentence.h"
#include "text/spoken_list.h"

namespace bs {

namespace {

// These two groups drive the clearing in normalize_selection, the hints in selection_row_hint and
// the owner named in options_not_applying_notes. A new rifle option has to join its group here, or
// it would be kept for the wrong rifle without a hint.
constexpr std::size_t kDaRifleParts[] = {kRowSight, kRowMagazine, kRowSilencer, kRowRifleSkin};
constexpr std::size_t kHdRifleParts[] = {kRowRifleHdSight, kRowRifleHdMagazine, kRowRifleHdMuzzle, kRowRifleFinish};
// In slot order A to D: selection_row_hint and suits_wearing_outfit index this with the slot
// number, and the hint counts on slot A being first.
constexpr std::size_t kOutfitRows[] = {kRowOutfitA, kRowOutfitB, kRowOutfitC, kRowOutfitD};

bool one_outfit(const Selection& selection) { return chosen_index(selection, kRowOneOutfit) == 1; }

template <std::size_t N>
bool is_one_of(std::size_t row, const std::size_t (&rows)[N]) {
  for (const std::size_t r : rows) {
    if (r == row) return true;
  }
  return false;
}

// DroppedChoice::missing_file is a view of one of these names. They are constants for the whole
// run, so an entry can outlive the call that made it.
constexpr std::string_view kCommonLin = "Common.lin";
constexpr std::string_view kCommonTexLin = "CommonTex.lin";
constexpr std::size_t kDaWeaponRows[] = {kRowPistol, kRowRifle, kRowKnife};

}  // namespace

std::string choice_name(std::size_t row, std::uint8_t choice) {
  // The choice is used as an index without a check, so it has to be within the row. Callers pass a
  // chosen_index result or the choice of a dropped entry, which was in range when it was recorded.
  const SelectionRow& r = selection_rows()[row];
  return fmt::format("{} ({})", r.label_en, r.choices[choice].label_en);
}

std::uint8_t chosen_index(const Selection& selection, std::size_t row) {
  assert(row < kSelectionRowCount);
  return selection[row] < selection_rows()[row].choices.size() ? selection[row] : 0;
}

void normalize_selection(Selection& selection) {
  // The standard rifle meets both conditions below, so it clears both groups of parts. With the
  // rifle at standard, a chosen sight and a chosen rifle finish both go back to 0; with the
  // high-detail rifle only the Double Agent parts do.
  const std::uint8_t rifle = selection[kRowRifle];
  if (rifle == kWeaponDoubleAgent || rifle == kWeaponStandard) {
    for (const std::size_t row : kHdRifleParts) selection[row] = 0;
  }
  if (rifle == kWeaponHighDetail || rifle == kWeaponStandard) {
    for (const std::size_t row : kDaRifleParts) selection[row] = 0;
  }
  if (selection[kRowPistol] != kWeaponHighDetail) selection[kRowPistolFinish] = 0;
  if (selection[kRowKnife] != kWeaponHighDetail) selection[kRowKnifeFinish] = 0;
}

std::vector<DroppedChoice> drop_unavailable_choices(Selection& selection, bool double_agent_set,
                                                    const ComingSoon& coming_soon) {
  std::vector<DroppedChoice> dropped;
  for (std::size_t i = 0; i < kSelectionRowCount; ++i) {
    const SelectionRow& row = selection_rows()[i];
    const std::uint8_t choice = selection[i];
    // The range is checked first because the last branch reads row.choices[choice]. An index
    // beyond the row names no choice, so there is nothing to report.
    if (choice >= row.choices.size()) {
      selection[i] = 0;
    } else if (coming_soon.contains(i, choice)) {
      // An option of a weapon dropped just before (the high-detail pistol's finish) is told too:
      // it was chosen with its weapon and is not built either.
      selection[i] = 0;
      dropped.push_back({i, choice, true});
    } else if (!double_agent_set && row.choices[choice].needs_double_agent) {
      selection[i] = 0;
      dropped.push_back({i, choice, false});
    }
  }
  // Runs after the loop so that it sees the goggles as the loop left them: Double Agent goggles
  // dropped above stand at the original ones by now and are raised here too. Their entry stays in
  // the list, although the row does not end at its default.
  if (selection[kRowSam] == kWeaponHighDetail && selection[kRowGoggles] == kGogglesOriginal) {
    selection[kRowGoggles] = kWeaponHighDetail;
  }
  return dropped;
}

namespace {

// Shared by both overloads below. `present` says which files can be used, and `reads` which files
// a row's choice takes; a choice is dropped once for each file it takes that is not present.
std::vector<DroppedChoice> drop_choices_without(Selection& selection, DaFileSet present,
                                                const std::function<DaFileSet(std::size_t, std::uint8_t)>& reads) {
  std::vector<DroppedChoice> dropped;
  // Decided on the choices as they stand, before any is reset.
  const Selection chosen = selection;
  for (const bool common_lin : {true, false}) {
    if (common_lin ? present.common_lin : present.common_tex_lin) continue;
    const std::string_view file = common_lin ? kCommonLin : kCommonTexLin;
    for (std::size_t row = 0; row < kSelectionRowCount; ++row) {
      // Read from the copy, not from `selection`: Double Agent goggles that miss both files are
      // reset in the Common.lin pass, and the CommonTex.lin pass would then see choice 0 and leave
      // out their second entry.
      const std::uint8_t choice = chosen_index(chosen, row);
      const DaFileSet needed = reads(row, choice);
      if (!(common_lin ? needed.common_lin : needed.common_tex_lin)) continue;
      selection[row] = 0;
      dropped.push_back({row, choice, false, file});
    }
  }
  return dropped;
}

}  // namespace

std::vector<DroppedChoice> drop_choices_without_double_agent_files(Selection& selection, DaFileSet present) {
  return drop_choices_without(selection, present, [](std::size_t row, std::uint8_t choice) {
    return double_agent_files_needed(row, choice);
  });
}

std::vector<DroppedChoice> drop_choices_without_double_agent_files(Selection& selection, const DoubleAgentFiles& found) {
  // Both sides come from `found` here: which files are usable, and which files each choice reads
  // given their state. The lambda holds `found` by reference, which is enough because it is called
  // only during this call.
  return drop_choices_without(selection, usable_double_agent_files(found), [&](std::size_t row, std::uint8_t choice) {
    return double_agent_files_read(row, choice, found);
  });
}

std::vector<std::string> double_agent_file_notes(const std::vector<DroppedChoice>& dropped, std::string_view folder,
                                                 const DoubleAgentFiles& found) {
  // Each choice is named once: under the one file it misses, or in a note of its own for
  // choices that miss both.
  struct Named {
    std::size_t row;
    std::uint8_t choice;
    DaFileSet missing;
  };
  // Folds the entries by row and choice. Goggles listed under Common.lin and again under
  // CommonTex.lin become one element with both flags set, in the place of their first entry.
  std::vector<Named> choices;
  for (const DroppedChoice& d : dropped) {
    if (d.missing_file.empty()) continue;
    // Inside this loop `found` is the iterator and hides the parameter of the same name; the file
    // states are read from the parameter further down.
    auto found = std::find_if(choices.begin(), choices.end(),
                              [&](const Named& n) { return n.row == d.row && n.choice == d.choice; });
    if (found == choices.end()) found = choices.insert(choices.end(), {d.row, d.choice, {}});
    (d.missing_file == kCommonLin ? found->missing.common_lin : found->missing.common_tex_lin) = true;
  }
  std::vector<std::string> notes;
  // The groups are compared for equality, so each choice falls into exactly one: missing only
  // Common.lin, only CommonTex.lin, or both. The notes come in that order, and a group without
  // choices gives none.
  for (const DaFileSet group : {DaFileSet{true, false}, DaFileSet{false, true}, DaFileSet{true, true}}) {
    std::vector<std::string> names;
    for (const Named& n : choices) {
      if (n.missing == group) names.push_back(choice_name(n.row, n.choice));
    }
    if (names.empty()) continue;
    const bool both = group.common_lin && group.common_tex_lin;
    const std::string files = both ? fmt::format("{} and {}", kCommonLin, kCommonTexLin)
                                   : std::string(group.common_lin ? kCommonLin : kCommonTexLin);
    const std::string_view need = names.size() == 1 ? "needs" : "need";
    // A file that is there but does not read as Double Agent's is told apart from a missing one.
    const bool unreadable = (group.common_lin && found.common_lin == DaFileState::unreadable) ||
                            (group.common_tex_lin && found.common_tex_lin == DaFileState::unreadable);
    if (unreadable) {
      notes.push_back(fmt::format(
          "Not built: {} {} {}, which {} not read as Double Agent's beside the linked SplinterCell4.exe in {}. {} or "
          "link another Double Agent.",
          spoken_list(names), need, files, both ? "do" : "does", folder, capitalised(mend_double_agent_file(both))));
      continue;
    }
    notes.push_back(fmt::format(
        "Not built: {} {} {}, which {} not beside the linked SplinterCell4.exe in {}. Copy {} there or link another "
        "Double Agent.",
        spoken_list(names), need, files, both ? "are" : "is", folder, both ? "them" : "it"));
  }
  return notes;
}

std::optional<std::string> game_sheets_note(const Selection& selection, DaFileSet present,
                                            std::string_view folder) {
  if (present.common_tex_lin) return std::nullopt;
  std::vector<std::string> names;
  // Only the three weapons are looked at, since they can be built without CommonTex.lin. Call this
  // after the choices with missing files were dropped; a weapon that was reset is then no longer
  // named as built.
  for (const std::size_t row : kDaWeaponRows) {
    if (chosen_index(selection, row) == kWeaponDoubleAgent) names.push_back(choice_name(row, kWeaponDoubleAgent));
  }
  if (names.empty()) return std::nullopt;
  return fmt::format(
      "Built with the game's own sheets: {}, since {} is not beside the linked SplinterCell4.exe in {}. Copy it there "
      "for Double Agent's sheets.",
      spoken_list(names), kCommonTexLin, folder);
}

std::vector<std::string> dropped_row_labels(const std::vector<DroppedChoice>& dropped) {
  std::vector<std::string> labels;
  for (const DroppedChoice& d : dropped) labels.emplace_back(selection_rows()[d.row].label_en);
  return labels;
}

std::string dropped_choice_note(const DroppedChoice& dropped) {
  const std::string_view why = dropped.coming_soon ? "is not part of this version yet"
                                                   : "needs your Double Agent: link SplinterCell4.exe first";
  return fmt::format("Not built: {} {}.", choice_name(dropped.row, dropped.choice), why);
}

std::vector<std::string> options_not_applying_notes(const Selection& selection) {
  std::vector<std::string> notes;
  for (std::size_t row = 0; row < kSelectionRowCount; ++row) {
    const std::uint8_t choice = chosen_index(selection, row);
    // A row at its default has nothing to tell, which is why this must run before
    // normalize_selection: afterwards the options in question all stand at 0. Goggles hints are of
    // kind Note and are passed over below.
    if (choice == 0) continue;
    const auto hint = selection_row_hint(selection, row);
    if (!hint || hint->kind != HintKind::DoesNotApply) continue;
    // The weapon the option belongs to, and the row whose choice leaves it out.
    std::string_view owner = "the Double Agent rifle";
    std::size_t weapon_row = kRowRifle;
    // The values set above hold for the Double Agent rifle's parts, the one group left once the
    // rows below are ruled out. A new row with a DoesNotApply hint needs a branch here, or it
    // would be told as belonging to that rifle.
    if (is_one_of(row, kHdRifleParts)) {
      owner = "the high-detail rifle";
    } else if (row == kRowPistolFinish) {
      owner = "the high-detail pistol";
      weapon_row = kRowPistol;
    } else if (row == kRowKnifeFinish) {
      owner = "the high-detail knife";
      weapon_row = kRowKnife;
    }
    notes.push_back(fmt::format("Not built: {} belongs to {}, and {} is chosen.", choice_name(row, choice), owner,
                                choice_name(weapon_row, chosen_index(selection, weapon_row))));
  }
  return notes;
}

std::string unlinked_double_agent_note(const std::vector<DroppedChoice>& dropped,
                                       const DoubleAgentLinkProblem& problem) {
  std::vector<std::string> names;
  for (const DroppedChoice& d : dropped) {
    if (!d.coming_soon) names.push_back(choice_name(d.row, d.choice));
  }
  return fmt::format("Not built: {}. {}", spoken_list(names), double_agent_link_problem_text(problem));
}

std::string not_linked_double_agent_note(const std::vector<DroppedChoice>& dropped, std::string_view user_ini) {
  std::vector<std::string> names;
  for (const DroppedChoice& d : dropped) {
    if (!d.coming_soon) names.push_back(choice_name(d.row, d.choice));
  }
  // The path is an optional insert: with an empty `user_ini` the sentence names launcher.ini
  // without brackets after it.
  const std::string where = user_ini.empty() ? std::string() : fmt::format(" ({})", user_ini);
  return fmt::format(
      "Not built: {} {} your Double Agent, and none is linked. Link your SplinterCell4.exe with {}, or from a "
      "script set double-agent-exe in section [launcher] of the per-user launcher.ini{} to its full path, then "
      "install again.",
      spoken_list(names), names.size() == 1 ? "needs" : "need", kLinkDoubleAgentControls, where);
}

std::optional<RowHint> selection_row_hint(const Selection& selection, std::size_t row) {
  assert(row < kSelectionRowCount);
  // Choices are read through chosen_index, so an index out of range is judged as choice 0, as it
  // is when the notes are written. The hint texts are literals, so the returned view stays valid.
  const std::uint8_t rifle = chosen_index(selection, kRowRifle);
  if (is_one_of(row, kDaRifleParts)) {
    if (rifle == kWeaponStandard) return RowHint{HintKind::DoesNotApply, "-- not for the standard rifle"};
    if (rifle == kWeaponHighDetail) return RowHint{HintKind::DoesNotApply, "-- Double Agent rifle only"};
    return std::nullopt;
  }
  if (is_one_of(row, kHdRifleParts)) {
    if (rifle == kWeaponStandard) return RowHint{HintKind::DoesNotApply, "-- not for the standard rifle"};
    if (rifle == kWeaponDoubleAgent) return RowHint{HintKind::DoesNotApply, "-- High detail rifle only"};
    return std::nullopt;
  }
  if (row == kRowPistolFinish) {
    if (chosen_index(selection, kRowPistol) == kWeaponHighDetail) return std::nullopt;
    return RowHint{HintKind::DoesNotApply, "-- High detail pistol only"};
  }
  if (row == kRowKnifeFinish) {
    if (chosen_index(selection, kRowKnife) == kWeaponHighDetail) return std::nullopt;
    return RowHint{HintKind::DoesNotApply, "-- High detail knife only"};
  }
  if (row == kRowGoggles) {
    if (chosen_index(selection, kRowGoggles) == kGogglesOriginal) return std::nullopt;
    // With one outfit for all missions only slot A is looked at, so a Spy 03 left in slot D
    // neither counts as worn nor picks the wording about his hood.
    const std::size_t slots_in_use = one_outfit(selection) ? 1 : 4;
    bool any_outfit = false;
    bool spy03 = false;
    for (std::size_t slot = 0; slot < slots_in_use; ++slot) {
      const std::uint8_t outfit = chosen_index(selection, kOutfitRows[slot]);
      any_outfit = any_outfit || outfit != kOutfitOff;
      spy03 = spy03 || outfit == kOutfitSpy03;
    }
    if (!any_outfit) return std::nullopt;
    if (spy03) return RowHint{HintKind::Note, "-- outfits keep theirs; Spy 03's sit in his hood"};
    return RowHint{HintKind::Note, "-- outfits keep their own goggles"};
  }
  return std::nullopt;
}

std::vector<std::string> suits_wearing_outfit(const Selection& selection, int outfit,
                                              const std::array<std::string_view, 4>& slot_names) {
  std::vector<std::string> suits;
  for (std::size_t slot = 0; slot < 4; ++slot) {
    const std::size_t row = one_outfit(selection) ? kRowOutfitA : kOutfitRows[slot];
    // Choice 0 of an outfit row is no outfit, so outfit n is stored as choice n + 1: SWAT is
    // outfit 2 and choice 3. A slot without an outfit therefore matches none of the outfits 0 to
    // 5.
    if (selection[row] == outfit + 1) suits.emplace_back(slot_names[slot]);
  }
  return suits;
}

}  // namespace bs
