#pragma once
// The one verdict on what of the spindle is in a game, from its status: START's lamp, the window's
// bottom bar and `--status` all take it from here, so that none of them tells a state that another
// one contradicts. A manifest alone does not make the spindle installed (a tool folder copied
// from another game brings one), and a lost manifest does not make it absent while its files are
// there.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "spindel/status.h"

namespace bs {

enum class SpindlePresence : std::uint8_t {
  not_installed,   // no manifest and none of the spindle's files
  installed,       // a manifest of this game, or one of another game's with the spindle's files here
  without_record,  // no manifest, but the spindle's files are in the game
  copied_record,   // a manifest written in another game folder, and none of the spindle's files here
  refused_record,  // a manifest that no run reads (a link in its place, unreadable, cut short)
};

struct SpindleVerdict {
  SpindlePresence presence = SpindlePresence::not_installed;
  std::optional<std::string> version;  // the installed version, for `installed` only
  std::string line;                    // START's lamp: "Spindle v2.01 installed"
  std::string badge;                   // the bottom bar: "SPINDLE v2.01 INSTALLED"
  // What to do, in a sentence, where the state asks for a step (the status notes say it whole).
  std::optional<std::string> step;
  bool attention = false;  // the state asks for a step, or for APPLY
};

SpindleVerdict spindle_verdict(const InstallStatus& status);

// The verdict's name in `--status`: "not_installed", "installed", "without_record",
// "copied_record" or "refused_record".
std::string_view spindle_presence_text(SpindlePresence presence);

}  // namespace bs
