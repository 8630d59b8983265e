#include "auswahl/content_plan.h"

#include "auswahl/double_agent_needs.h"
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
  for (const DroppedChoice& choice : dropped) {
    if (choice.coming_soon) {
      plan.not_built.push_back(dropped_choice_note(choice));
    } else {
      unlinked.push_back(choice);
    }
  }
  if (!unlinked.empty()) {
    plan.not_built.push_back(
        problem ? unlinked_double_agent_note(unlinked, *problem)
                : not_linked_double_agent_note(unlinked,
                                               facts.user_launcher_ini ? path_to_utf8(*facts.user_launcher_ini) : ""));
  }
  // The choices that read a file the linked Double Agent lacks are not built, with a note naming
  // the file; the Double Agent weapons are still built without CommonTex.lin.
  if (facts.double_agent_exe && facts.double_agent_files) {
    const std::string folder = path_to_utf8(facts.double_agent_exe->parent_path());
    const DaFileSet usable = usable_double_agent_files(*facts.double_agent_files);
    const auto missing = drop_choices_without_double_agent_files(selection, usable);
    for (std::string& note : double_agent_file_notes(missing, folder, *facts.double_agent_files)) {
      plan.not_built.push_back(std::move(note));
    }
    plan.game_sheets = game_sheets_note(selection, usable, folder);
  }
  normalize_selection(selection);
  plan.asks_for_content = selection_asks_for_content(selection);
  // What the container lets the job build decides only where content is asked for; a job that
  // builds nothing leaves the earlier content whatever is chosen.
  using Kind = ContainerVerdict::Kind;
  const ContainerVerdict& container = facts.container;
  plan.build_skipped = container.kind == Kind::not_run;
  if (plan.asks_for_content && (container.kind == Kind::no_content || container.kind == Kind::not_run)) {
    plan.no_content = container.why;
  }
  return plan;
}

}  // namespace bs
