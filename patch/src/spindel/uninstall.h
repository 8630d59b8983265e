#pragma once
// Taking out of a game folder everything the manifest lists: spindle files removed or their
// originals put back, content files removed, the spindle's logs and (unless kept) its settings
// deleted. The result is a list of notes for the user. The removal is its plan
// (spindel/removal_plan), decided by looking only, then the run that carries out exactly that.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "spindel/entry_removal.h"
#include "spindel/file_ops.h"
#include "spindel/install.h"
#include "spindel/manifest.h"
#include "spindel/removal_options.h"
#include "spindel/removal_plan.h"

namespace bs {

// Carries out exactly what `plan` decided (a plan without a refusal; `ops` anchored at its game
// folder): the content files, each entry's change, the copies, the tool's logs and temporary files,
// the content no manifest listed, and the settings last, only when everything else has gone. What
// can only be met at the moment of acting (a file held open, a folder that will not go, a link the
// system refuses to remove, a failed change) adds to what is left; a change that fails stops the
// removal there with its message.
std::expected<std::vector<std::string>, UninstallFailure> carry_out_removal(const RemovalPlan& plan,
                                                                            const UninstallOptions& options,
                                                                            FileOps& ops);

// Removes the spindle from the game that `game_path` names and gives the notes: its plan, then
// the run that carries it out. A manifest that cannot be read, or a tool folder reached through a
// link, fails before anything is touched; so does a game without a manifest that still holds the
// spindle's files or backups (the message names them and what to do). Damaged entries (outside the
// game or the content folder, listed twice, of an unknown kind, naming a folder) are left alone
// with a note. The manifest stays until the end, so a removal cut short is finished by the next;
// it goes only when nothing of the tool's is left. Otherwise it is written again listing exactly
// the entries left (their backups stay), and the removal fails with a message naming each and
// what to do, so that a later one can finish. Every file or folder of the tool's that cannot be
// deleted (held open by another program, access denied) fails the removal the same way, naming
// it. The settings go last, only when everything else has gone: a removal that stops short keeps
// them. The failure carries the notes of what was done. `game_path` is the path as the user gave
// it (UTF-8).
std::expected<std::vector<std::string>, UninstallFailure> uninstall_from_game(const std::string& game_path,
                                                                              const UninstallOptions& options,
                                                                              FileOps& ops = platform_file_ops());

}  // namespace bs
