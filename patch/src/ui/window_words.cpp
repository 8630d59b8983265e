#include "ui/window_words.h"

#include <array>
#include <utility>

namespace bs::ui {

namespace {

// Longer phrases first: each is replaced wherever it stands before the shorter ones are looked
// for, so that "run --uninstall again" becomes "UNINSTALL again", not "run UNINSTALL again".
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kStepWords = {{
    // The command line's note on the older tool's files points at the window; in the window that
    // pointer is left out, the rest says what the steps do.
    {"; so do INSTALL and REMOVE in the window (REMOVE where the game folder needs no administrator rights)", ""},
    {"run --install with --take-settings again", "INSTALL again"},
    {"the settings of --take-settings", "the window's settings"},
    {"--status lists the rows under selection", "the rows are those of WEAPONS & GEAR, SAM and TEXTURES"},
    {"--status shows", "START shows"},
    {"--verify, or ", ""},
    {"then run --verify again", "then open the game again in the window"},
    {"no command but --uninstall", "nothing but UNINSTALL"},
    {"Run --install", "INSTALL"},
    {"run --install", "INSTALL"},
    {"Run --uninstall", "UNINSTALL"},
    {"run --uninstall", "UNINSTALL"},
    {"--uninstall", "UNINSTALL"},
    {"--install", "INSTALL"},
}};

}  // namespace

std::string window_words(std::string_view engine_text) {
  std::string text(engine_text);
  for (const auto& [step, button] : kStepWords) {
    for (std::size_t at = text.find(step); at != std::string::npos; at = text.find(step, at + button.size())) {
      text.replace(at, step.size(), button);
    }
  }
  return text;
}

}  // namespace bs::ui
