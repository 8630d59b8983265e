#pragma once
// Which of a stored selection's choices a content build will make, and for each one it will not,
// why: worked out once, before anything is written, from the selection as the game's
// launcher.ini holds it and what is known of the user's Double Agent. `--install` and the
// window's install job build `built` and tell the notes; the window's install overlay shows the
// same notes before the job starts. The stored selection itself is never changed by this: a
// choice that cannot be built now stays chosen in the file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "auswahl/catalogue.h"
#include "auswahl/launcher_settings.h"

namespace bs {

// What the job finds of the game's container before it builds, worked out the way the job
// decides it (the window works it out off its thread when its install overlay opens; the command
// line does not ask ahead, and its job decides as it goes).
struct ContainerVerdict {
  enum class Kind : std::uint8_t {
    unknown,     // not worked out (yet)
    may_build,   // the build goes ahead as chosen
    no_content,  // the build refuses this container: chosen content is not built
    not_run,     // the job runs no content build at all (the older tool's traces stay, or the
                 // container they leave is not the known original): chosen content is not built,
                 // and content built before stays as it is
  };
  Kind kind = Kind::unknown;
  std::string why;  // no_content, not_run: the job's own words on why, with what to do

  friend bool operator==(const ContainerVerdict&, const ContainerVerdict&) = default;
};

// What the plan needs to know of the user's Double Agent and of this build.
struct ContentPlanFacts {
  // The linked program, when it is recognised as Double Agent's.
  std::optional<std::filesystem::path> double_agent_exe;
  // A stored program path that was not taken, with why; told once for every choice it costs.
  std::optional<DoubleAgentLinkProblem> link_problem;
  // Which of Common.lin and CommonTex.lin the linked Double Agent has; nothing when the build
  // does not read the user's files.
  std::optional<DoubleAgentFiles> double_agent_files;
  // The choices this build cannot make.
  ComingSoon coming_soon;
  // The per-user launcher.ini, named in the note on choices that wait for a Double Agent link
  // when it is known.
  std::optional<std::filesystem::path> user_launcher_ini;
  // What the job finds of the game's container.
  ContainerVerdict container;
};

struct ContentPlan {
  Selection built{};  // what the content build is given
  // Options chosen for a weapon that is not chosen, and every choice not built with its
  // reason, in the order --install tells them.
  std::vector<std::string> not_built;
  // Without CommonTex.lin the Double Agent weapons are built with the game's own sheets.
  std::optional<std::string> game_sheets;
  bool asks_for_content = false;  // some chosen row that applies is left to build
  // Content is asked for, and the job builds none on this game's container: why, in the job's
  // words, with what to do.
  std::optional<std::string> no_content;
  // The job runs no content build at all, so content built before stays as it is.
  bool build_skipped = false;
  // Some choice is not built only for what is linked or found of the user's Double Agent: its
  // note advises linking it or mending its files. Where the container builds no content, that
  // advice cannot help and is left out (`no_content` alone is said).
  bool double_agent_advice = false;
};

ContentPlan plan_content(const Selection& stored, const ContentPlanFacts& facts);

// Whether some row other than the one-outfit switch holds a choice that applies to the chosen
// weapons.
bool selection_asks_for_content(const Selection& selection);

// Whether the stored selection asks for content this build can make, were a Double Agent linked
// with both of its files readable: the content the container's verdict decides for, whatever is
// known of the user's Double Agent.
bool content_asked_beyond_double_agent(const Selection& stored, const ComingSoon& coming_soon);

}  // namespace bs
