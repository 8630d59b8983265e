#include "auswahl/content_plan.h"

#include <iterator>

#include "auswahl/double_agent_needs.h"
#include "auswahl/double_agent_objects.h"
#include "auswahl/selection_rules.h"
#include "text/utf8.h"

namespace bs {

bool selection_asks_for_content(const Selection& selection) {
  for (std::size_t row = 0; row < selection.size(); ++row) {
    if (row == kRowOneOutfit || selection[row] == 0) continue;
    const auto hint = selection_row_hint(selection, row);
    if (!hint || hint->kind != HintKind::DoesNotApply) return true;
  }
  return false;
}

bool content_asked_beyond_double_agent(const Selection& stored, const ComingSoon& coming_soon) {
  Selection selection = stored;
  normalize_selection(selection);
  (void)drop_unavailable_choices(selection, true, coming_soon);
  normalize_selection(selection);
  return selection_asks_for_content(selection);
}

ContentPlan plan_content(const Selection& stored, const ContentPlanFacts& facts) {
  ContentPlan plan;
  Selection& selection = plan.built;
  selection = stored;
  plan.not_built = options_not_applying_notes(selection);
  normalize_selection(selection);
  const std::vector<DroppedChoice> dropped =
      drop_unavailable_choices(selection, facts.double_agent_exe.has_value(), facts.coming_soon);
  // Every choice this build cannot make is told with a note of its own; those that wait for the
  // user's Double Agent are told once together: why a stored program was not taken, or that none
  // is linked, with what to do.
  const std::optional<DoubleAgentLinkProblem>& problem =
      facts.double_agent_exe ? std::optional<DoubleAgentLinkProblem>() : facts.link_problem;
  std::vector<DroppedChoice> unlinked;
  // Where the container builds no content, nothing about the user's Double Agent can change
  // that: its advice is left out, and the container's verdict is told alone.
  using Kind = ContainerVerdict::Kind;
  const ContainerVerdict& container = facts.container;
  const bool container_builds_none = container.kind == Kind::no_content || container.kind == Kind::not_run;
  const bool wanted = container_builds_none && content_asked_beyond_double_agent(stored, facts.coming_soon);
  std::vector<std::string> advice;
  for (const DroppedChoice& choice : dropped) {
    if (choice.coming_soon) {
      plan.not_built.push_back(dropped_choice_note(choice));
    } else {
      unlinked.push_back(choice);
    }
  }
  if (!unlinked.empty()) {
    advice.push_back(
        problem ? unlinked_double_agent_note(unlinked, *problem)
                : not_linked_double_agent_note(unlinked,
                                               facts.user_launcher_ini ? path_to_utf8(*facts.user_launcher_ini) : ""));
  }
  // The choices that read a file the linked Double Agent lacks are not built, with a note naming
  // the file; the Double Agent weapons are still built without CommonTex.lin.
  if (facts.double_agent_exe && facts.double_agent_files) {
    const std::string folder = path_to_utf8(facts.double_agent_exe->parent_path());
    const DaFileSet usable = usable_double_agent_files(*facts.double_agent_files);
    const auto missing = drop_choices_without_double_agent_files(selection, *facts.double_agent_files);
    for (std::string& note : double_agent_file_notes(missing, folder, *facts.double_agent_files)) {
      advice.push_back(std::move(note));
    }
    // Of a found Common.lin, only the choices whose own objects do not read are dropped.
    const auto unread = drop_choices_missing_double_agent_objects(selection, *facts.double_agent_files);
    for (std::string& note : double_agent_object_notes(unread, folder, *facts.double_agent_files)) {
      advice.push_back(std::move(note));
    }
    plan.game_sheets = game_sheets_note(selection, usable, folder);
  }
  normalize_selection(selection);
  plan.asks_for_content = selection_asks_for_content(selection);
  plan.double_agent_advice = !advice.empty();
  // What the container lets the job build decides only where content is asked for; a job that
  // builds nothing leaves the earlier content whatever is chosen.
  plan.build_skipped = container.kind == Kind::not_run;
  if (container_builds_none && (plan.asks_for_content || wanted)) {
    plan.no_content = container.why;
    plan.game_sheets.reset();
  } else {
    plan.not_built.insert(plan.not_built.end(), std::make_move_iterator(advice.begin()),
                          std::make_move_iterator(advice.end()));
  }
  return plan;
}

}  // namespace bs
