#include "ui/window_words.h"

#include <array>
#include <utility>

namespace bs::ui {

namespace {

// Where a replacement names the install button, it stands as this mark.
constexpr std::string_view kInstallButton = "{install}";

// Longer phrases first: each is replaced wherever it stands before the shorter ones are looked
// for, so that "run --uninstall again" becomes "UNINSTALL again", not "run UNINSTALL again".
constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kStepWords = {{
    // The command line's note on the older tool's files points at the window; in the window that
    // pointer is left out, the rest says what the steps do.
    {"; so do INSTALL and REMOVE in the window (REMOVE where the game folder needs no administrator rights)", ""},
    // Linking Double Agent: the window has its own buttons for it, and names only those.
    {"SELECT SplinterCell4.exe on the window's START page (or LINK YOUR DOUBLE AGENT in its header), or double-agent-exe "
     "in section [launcher] of the per-user launcher.ini",
     "SELECT SplinterCell4.exe on the START page, or LINK YOUR DOUBLE AGENT in the header"},
    {"SELECT SplinterCell4.exe on the window's START page (or LINK YOUR DOUBLE AGENT in its header)",
     "SELECT SplinterCell4.exe on the START page (or LINK YOUR DOUBLE AGENT in the header)"},
    {"run --install with --take-settings again", "{install} again"},
    {"the settings of --take-settings", "the window's settings"},
    {"--status lists the rows under selection", "the rows are those of WEAPONS & GEAR, SAM and TEXTURES"},
    {"--status shows", "START shows"},
    {"--verify, or ", ""},
    {"keep your settings (--keep-settings)", "choose REMOVE, KEEP MY SETTINGS"},
    {"then run --verify again", "then open the game again in the window"},
    {"no command but --uninstall", "nothing but UNINSTALL"},
    {"Run --install", "{install}"},
    {"run --install", "{install}"},
    {"Run --uninstall", "UNINSTALL"},
    {"run --uninstall", "UNINSTALL"},
    {"--uninstall", "UNINSTALL"},
    {"--install", "{install}"},
}};

// The replacement with the install button named as it is captioned now.
std::string with_button(std::string_view words, std::string_view install_button) {
  std::string text(words);
  for (std::size_t at = text.find(kInstallButton); at != std::string::npos;
       at = text.find(kInstallButton, at + install_button.size())) {
    text.replace(at, kInstallButton.size(), install_button);
  }
  return text;
}

// Clauses that tell a script what to write, from their first words to their last (the per-user
// launcher.ini's path may stand between): the window has its buttons for it, and leaves them out.
constexpr std::array<std::pair<std::string_view, std::string_view>, 1> kScriptClauses = {{
    {", or from a script set double-agent-exe in section [launcher]", " to its full path"},
}};

}  // namespace

std::string window_words(std::string_view engine_text, std::string_view install_button) {
  std::string text(engine_text);
  for (const auto& [first, last] : kScriptClauses) {
    for (std::size_t at = text.find(first); at != std::string::npos; at = text.find(first, at)) {
      const std::size_t end = text.find(last, at + first.size());
      if (end == std::string::npos) break;
      text.erase(at, end + last.size() - at);
    }
  }
  for (const auto& [step, words] : kStepWords) {
    const std::string button = with_button(words, install_button);
    for (std::size_t at = text.find(step); at != std::string::npos; at = text.find(step, at + button.size())) {
      text.replace(at, step.size(), button);
    }
  }
  return text;
}

}  // namespace bs::ui
