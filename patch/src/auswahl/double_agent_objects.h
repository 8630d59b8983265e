#pragma once
// Which objects of the user's Common.lin each choice of the catalogue is converted from, and
// what a Common.lin that holds the package but not every object means for the choices: only the
// choices that read an object the build cannot read are closed (and dropped by --install and the
// job), each told with the object and the build's text; the others are built from the file.
//
// The Double Agent pistol, rifle and knife read their own weapon parts; the rifle's sight,
// magazine, suppressor and skin choices read the rifle's parts as the rifle with that choice is
// built; the Double Agent goggles read the goggles' model.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "auswahl/launcher_settings.h"
#include "auswahl/selection_rules.h"

namespace bs {

// The objects of Common.lin that choice `choice` of catalogue row `row` is converted from; none
// for a choice that reads nothing of Common.lin.
std::vector<std::string_view> double_agent_objects_read(std::size_t row, std::size_t choice);

// The objects the choice reads that the found Common.lin does not hold as the build reads them,
// each with the build's text; none where Common.lin is not found (the file's own verdict then
// speaks for it).
std::vector<DaObjectFault> unread_double_agent_objects(std::size_t row, std::size_t choice,
                                                       const DoubleAgentFiles& found);

// Whether some choice of the catalogue reads an object that does not read.
bool any_choice_misses_double_agent_objects(const DoubleAgentFiles& found);

// The sentence for objects of the found Common.lin that do not read: "{path} does not hold
// Double Agent's {objects} as the build reads {it|them} (detail: {build's texts});
// {mend_double_agent_file()}." Empty for no objects.
std::string unread_double_agent_objects_text(const DoubleAgentFiles& found, const std::vector<DaObjectFault>& faults);

// The choices closed by objects that do not read, as the catalogue names them, in row order.
std::vector<std::string> choices_missing_double_agent_objects(const DoubleAgentFiles& found);

// Resets every chosen choice that reads an object of Common.lin the build cannot read; gives
// them, each marked as missing Common.lin's object.
std::vector<DroppedChoice> drop_choices_missing_double_agent_objects(Selection& selection,
                                                                     const DoubleAgentFiles& found);

// What --install says of those: one note for the choices that lack the same objects, with those
// objects and what to do: "Not built: {choices} need {objects} of Common.lin, which the
// Common.lin beside the linked SplinterCell4.exe in {folder} does not hold as Double Agent's
// (detail: ...). {mend_double_agent_file(), capitalised} or link another Double Agent."
std::vector<std::string> double_agent_object_notes(const std::vector<DroppedChoice>& dropped, std::string_view folder,
                                                   const DoubleAgentFiles& found);

}  // namespace bs
