#pragma once
// The rules that keep a selection consistent and buildable, the hints that explain why a row
// does not apply, and which suits wear an outfit.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auswahl/catalogue.h"
#include "auswahl/double_agent_needs.h"

namespace bs {

enum class HintKind : int { Note = 1, DoesNotApply = 2 };

struct RowHint {
  HintKind kind;
  std::string_view text;
};

// The chosen index of a row, with an index beyond the row's choices counting as 0.
std::uint8_t chosen_index(const Selection& selection, std::size_t row);

// Clears the rows that the chosen rifle, pistol and knife leave without meaning: the Double Agent
// rifle's parts unless that rifle is chosen, the high-detail rifle's parts and finish unless that
// one is, the pistol and knife finishes unless the high-detail pistol or knife is chosen.
void normalize_selection(Selection& selection);

// A choice that drop_unavailable_choices or drop_choices_without_double_agent_files set back to
// its row's default.
struct DroppedChoice {
  std::size_t row = 0;
  std::uint8_t choice = 0;
  bool coming_soon = false;  // not part of this version; otherwise it needs a Double Agent program
  // The file of the linked Double Agent that the choice reads and that is not there
  // ("Common.lin" or "CommonTex.lin"); empty when no Double Agent program is linked at all.
  std::string_view missing_file{};

  friend bool operator==(const DroppedChoice&, const DroppedChoice&) = default;
};

// Resets indices beyond a row's choices silently; then every choice that is coming soon, and
// without a recognised Double Agent program every choice that needs Double Agent, giving those
// choices in row order. A coming-soon option of a weapon that was just dropped (the finish of a
// high-detail pistol that is coming soon) is listed too, so that it is told as not built with
// its weapon. Sam in high detail always gets at least the high-detail goggles.
std::vector<DroppedChoice> drop_unavailable_choices(Selection& selection, bool double_agent_set,
                                                    const ComingSoon& coming_soon);

// Resets every choice that reads a file the linked Double Agent lacks. Common.lin is read by the
// Double Agent pistol, rifle (with its sight, magazine, silencer and skin) and knife and by the
// Double Agent goggles; CommonTex.lin by the goggles (their sheets) and the rifle's skins. Gives
// one entry per missing file a choice needs, the Common.lin ones first, each in row order; a
// choice that needs both missing files is listed under both.
std::vector<DroppedChoice> drop_choices_without_double_agent_files(Selection& selection, DaFileSet present);

// The same for the files as found, each choice with the files the build reads for it as they
// stand (`double_agent_files_read`): a CommonTex.lin that is there but unusable closes every
// choice made from Common.lin as well.
std::vector<DroppedChoice> drop_choices_without_double_agent_files(Selection& selection, const DoubleAgentFiles& found);

// What --install says about the choices dropped for a missing file: one note per file, naming
// every choice dropped for it alone, and one for the choices that miss both files, so that each
// choice is named once, with the folder of the linked SplinterCell4.exe and what to do:
// "Not built: Goggles (Double Agent) needs CommonTex.lin, which is not beside the linked
// SplinterCell4.exe in {folder}. Copy it there or link another Double Agent." Entries without a
// missing file are left out.
// A file that `found` marks unreadable is told as one that does not read as Double Agent's.
std::vector<std::string> double_agent_file_notes(const std::vector<DroppedChoice>& dropped, std::string_view folder,
                                                 const DoubleAgentFiles& found = {});

// Without CommonTex.lin the Double Agent weapons are still built, with the game's own sheets:
// the note that says so for the weapons the selection holds, or nothing.
std::optional<std::string> game_sheets_note(const Selection& selection, DaFileSet present,
                                            std::string_view folder);

// "Rifle (Double Agent)": the row's English label with the choice's.
std::string choice_name(std::size_t row, std::uint8_t choice);

// The English labels of the dropped choices' rows, in their order.
std::vector<std::string> dropped_row_labels(const std::vector<DroppedChoice>& dropped);

// What --install says about the options chosen for a weapon that is not chosen (they are cleared
// without being built), one note each in row order: "Not built: Sight (Scope MK2) belongs to the
// Double Agent rifle, and Rifle (Standard) is chosen."
std::vector<std::string> options_not_applying_notes(const Selection& selection);

// What --install says about a choice it dropped: "Not built: Rifle (High detail) is not part of
// this version yet." or "Not built: Knife (Double Agent) needs your Double Agent: link
// SplinterCell4.exe first."
std::string dropped_choice_note(const DroppedChoice& dropped);

// What --install says once about the choices dropped because the stored Double Agent program
// was not taken: "Not built: Pistol (Double Agent) and Knife (Double Agent). The linked Double
// Agent program ... is not there, so Double Agent is not linked: select ...". Coming-soon entries
// are left out.
std::string unlinked_double_agent_note(const std::vector<DroppedChoice>& dropped,
                                       const DoubleAgentLinkProblem& problem);

// What --install says once about the choices dropped because no Double Agent program is linked:
// "Not built: Pistol (Double Agent) and Knife (Double Agent) need your Double Agent, and none is
// linked. ..." with the two ways to link one: the window's controls that link it, or from a
// script the key double-agent-exe in the per-user launcher.ini (its path when known, else empty).
// Coming-soon entries are left out.
std::string not_linked_double_agent_note(const std::vector<DroppedChoice>& dropped, std::string_view user_ini);

// Why a row does not apply to the chosen weapon (DoesNotApply: the window refuses to change it
// and a build treats it as choice 0), or a note about the goggles.
std::optional<RowHint> selection_row_hint(const Selection& selection, std::size_t row);

// The names of the suit slots (A-D, given in that order) that wear outfit n (0 light .. 5 spy03).
// With one outfit for all missions, slot A's choice stands for all four.
std::vector<std::string> suits_wearing_outfit(const Selection& selection, int outfit,
                                              const std::array<std::string_view, 4>& slot_names);

}  // namespace bs
