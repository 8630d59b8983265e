/*
 * Turns the objects that failed to read in a found Common.lin into consequences for catalogue
 * choices. A choice is mapped to the objects it reads, those are matched against the recorded
 * faults, and the choice counts as closed when a match remains. Listing, dropping and grouping the
 * notes all rest on that one match. Dropping comes before the notes, which look the faults up
 * again from the dropped records, so both need the same found files.
 */
#include "auswahl/double_agent_objects.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "auswahl/catalogue.h"
#include "auswahl/launcher_settings.h"
#include "bausatz/build_context.h"
#include "report/reader_detail.h"
#include "text/sentence.h"
#include "text/spoken_list.h"
#include "text/utf8.h"

namespace bs {

namespace {

constexpr std::string_view kObjectLin = "Common.lin";

// The build context of a build that holds the choice, as far as it picks Double Agent's parts:
// the weapon the choice belongs to, and the rifle's options that the choice sets.
std::optional<BuildContext> context_of(std::size_t row, std::size_t choice) {
  BuildContext context;
  if (row == kRowPistol && choice == kWeaponDoubleAgent) {
    context.for_pistol = 1;
  } else if (row == kRowKnife && choice == kWeaponDoubleAgent) {
    context.for_knife = 1;
  } else if (row == kRowRifle && choice == kWeaponDoubleAgent) {
    context.for_rifle = 1;
  } else if (row == kRowSight && choice == 1) {
    context.for_rifle = 1;
    context.scope_mk2_sight = 1;
  } else if (row == kRowMagazine && choice == 1) {
    context.for_rifle = 1;
    context.short_magazine = 1;
  } else if (row == kRowSilencer && choice == 1) {
    context.for_rifle = 1;
    context.suppressor = 1;
  } else if (row == kRowRifleSkin && choice >= 1 && choice <= 3) {
    // The three skins set nothing beyond the rifle itself, so they read the same objects as the
    // plain Double Agent rifle and close together with it.
    context.for_rifle = 1;
  } else {
    return std::nullopt;
  }
  return context;
}

}  // namespace

std::vector<std::string_view> double_agent_objects_read(std::size_t row, std::size_t choice) {
  // The goggles are answered first because context_of has no branch for them and would report that
  // nothing is read.
  if (row == kRowGoggles && choice == kWeaponDoubleAgent) return {kDaGogglesModel};
  const auto context = context_of(row, choice);
  return context ? da_meshes_read_by(*context) : std::vector<std::string_view>{};
}

std::vector<DaObjectFault> unread_double_agent_objects(std::size_t row, std::size_t choice,
                                                       const DoubleAgentFiles& found) {
  std::vector<DaObjectFault> unread;
  if (found.common_lin != DaFileState::found || found.common_lin_faults.empty()) return unread;
  for (const std::string_view object : double_agent_objects_read(row, choice)) {
    // Results follow the order in which the choice reads its objects, not the order of the
    // recorded faults, so choices that lack the same objects get equal lists when they read them
    // in the same order. Grouping the notes depends on this.
    const auto fault = std::ranges::find(found.common_lin_faults, object, &DaObjectFault::object);
    if (fault != found.common_lin_faults.end()) unread.push_back(*fault);
  }
  return unread;
}

bool any_choice_misses_double_agent_objects(const DoubleAgentFiles& found) {
  return !choices_missing_double_agent_objects(found).empty();
}

std::string unread_double_agent_objects_text(const DoubleAgentFiles& found, const std::vector<DaObjectFault>& faults) {
  // Without this, an empty list would still yield a sentence, naming no object.
  if (faults.empty()) return {};
  std::vector<std::string> names;
  std::vector<std::string> details;
  for (const DaObjectFault& fault : faults) {
    names.push_back(fault.object);
    details.push_back(english_detail(fault.reason));
  }
  return fmt::format(
      "{} does not hold Double Agent's {} as the build reads {} (detail: {}); {}.",
      path_to_utf8(found.common_lin_path), spoken_list(names), faults.size() == 1 ? "it" : "them",
      fmt::join(details, "; "), mend_double_agent_file());
}

std::vector<std::string> choices_missing_double_agent_objects(const DoubleAgentFiles& found) {
  std::vector<std::string> names;
  for (std::size_t row = 0; row < kSelectionRowCount; ++row) {
    for (std::size_t choice = 0; choice < selection_rows()[row].choices.size(); ++choice) {
      if (!unread_double_agent_objects(row, choice, found).empty()) {
        names.push_back(choice_name(row, static_cast<std::uint8_t>(choice)));
      }
    }
  }
  return names;
}

std::vector<DroppedChoice> drop_choices_missing_double_agent_objects(Selection& selection,
                                                                     const DoubleAgentFiles& found) {
  std::vector<DroppedChoice> dropped;
  // Decided on the choices as they stand, before any is reset.
  const Selection chosen = selection;
  for (std::size_t row = 0; row < kSelectionRowCount; ++row) {
    const std::uint8_t choice = chosen_index(chosen, row);
    if (unread_double_agent_objects(row, choice, found).empty()) continue;
    // Choice 0 needs no file of the user's in any row, so a reset row lacks no object.
    selection[row] = 0;
    // Keeps the index from before the reset, which the changed selection no longer holds; the
    // notes need it to find the faults.
    dropped.push_back({row, choice, false, kObjectLin});
  }
  return dropped;
}

std::vector<std::string> double_agent_object_notes(const std::vector<DroppedChoice>& dropped, std::string_view folder,
                                                   const DoubleAgentFiles& found) {
  // Choices that lack the same objects share one note, in the order they were dropped.
  struct Group {
    std::vector<DaObjectFault> faults;
    std::vector<std::string> names;
  };
  std::vector<Group> groups;
  for (const DroppedChoice& d : dropped) {
    std::vector<DaObjectFault> faults = unread_double_agent_objects(d.row, d.choice, found);
    // A choice dropped for some other reason has no faults here and gets no note.
    if (faults.empty()) continue;
    // Whole lists are compared: rifle and silencer both lacking FN2000_SAM_Frame share one note,
    // while goggles lacking google_SC4 start a second.
    auto group = std::ranges::find(groups, faults, &Group::faults);
    // The faults are moved only when no group holds them yet. The iterator is taken from insert
    // because growth may move the whole vector.
    if (group == groups.end()) group = groups.insert(groups.end(), {std::move(faults), {}});
    group->names.push_back(choice_name(d.row, d.choice));
  }
  std::vector<std::string> notes;
  for (const Group& group : groups) {
    std::vector<std::string> objects;
    std::vector<std::string> details;
    for (const DaObjectFault& fault : group.faults) {
      objects.push_back(fault.object);
      details.push_back(english_detail(fault.reason));
    }
    notes.push_back(fmt::format(
        "Not built: {} {} {} of {}, which the {} beside the linked SplinterCell4.exe in {} does not hold as Double "
        "Agent's (detail: {}). {} or link another Double Agent.",
        spoken_list(group.names), group.names.size() == 1 ? "needs" : "need", spoken_list(objects), kObjectLin,
        kObjectLin, folder, fmt::join(details, "; "), capitalised(mend_double_agent_file())));
  }
  return notes;
}

}  // namespace bs
