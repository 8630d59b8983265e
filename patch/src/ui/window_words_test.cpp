#include "ui/window_words.h"

#include <gtest/gtest.h>

#include "ui/ui_state.h"

namespace bs::ui {
namespace {

// The installer's steps as its messages give them, and as the window says them.
TEST(WindowWords, NameTheWindowsButtonsForTheCommandLinesSteps) {
  struct Case {
    std::string_view engine;
    std::string_view window;
  };
  const Case cases[] = {
      {"Move the folder away, then run --uninstall again.", "Move the folder away, then UNINSTALL again."},
      {"Run --install once: it records these files. Then --uninstall removes the spindle and puts every original back.",
       "INSTALL once: it records these files. Then UNINSTALL removes the spindle and puts every original back."},
      {"first step; then run --install once: it records", "first step; then INSTALL once: it records"},
      {"install again; the spindle then takes its place, and --uninstall puts the original back.",
       "install again; the spindle then takes its place, and UNINSTALL puts the original back."},
      {"Run --install again, or --uninstall to take it out.", "INSTALL again, or UNINSTALL to take it out."},
      {"Once that is cleared, run --install with --take-settings again.", "Once that is cleared, INSTALL again."},
      {"move it away and run --install, which takes stock again; --status shows what is in the game.",
       "move it away and INSTALL, which takes stock again; START shows what is in the game."},
      {"Check the installation: --verify, or INSTALL once more.", "Check the installation: INSTALL once more."},
      {"they are not the spindle's, and --uninstall leaves them. --install undoes them where that gives back the "
       "original, and otherwise leaves them and says so; so do INSTALL and REMOVE in the window (REMOVE where the game "
       "folder needs no administrator rights). To take them out by hand: 1.",
       "they are not the spindle's, and UNINSTALL leaves them. INSTALL undoes them where that gives back the original, "
       "and otherwise leaves them and says so. To take them out by hand: 1."},
      // Twice in one text, and a text without a step, as it is.
      {"run --uninstall again; then run --uninstall again", "UNINSTALL again; then UNINSTALL again"},
      {"Uninstall: 4 spindle file(s) removed; settings removed.", "Uninstall: 4 spindle file(s) removed; settings removed."},
  };
  for (const Case& c : cases) EXPECT_EQ(window_words(c.engine), c.window) << c.engine;
}

// The window names its own buttons: --install by the install button as it is captioned now (APPLY
// where the spindle is in the game), and linking Double Agent by its buttons, never by the per-user
// launcher.ini's key that a script writes.
TEST(WindowWords, NameTheButtonsAsTheWindowShowsThem) {
  struct Case {
    std::string_view engine;
    std::string_view button;
    std::string_view window;
  };
  const Case cases[] = {
      {"Run --install again, or --uninstall to take it out.", "APPLY", "APPLY again, or UNINSTALL to take it out."},
      {"Once that is cleared, run --install with --take-settings again.", "APPLY", "Once that is cleared, APPLY again."},
      {"The linked Double Agent program D:\\x.exe is not there, so Double Agent is not linked: select your "
       "SplinterCell4.exe again (SELECT SplinterCell4.exe on the window's START page (or LINK YOUR DOUBLE AGENT in its "
       "header), or double-agent-exe in section [launcher] of the per-user launcher.ini).",
       "INSTALL",
       "The linked Double Agent program D:\\x.exe is not there, so Double Agent is not linked: select your "
       "SplinterCell4.exe again (SELECT SplinterCell4.exe on the START page, or LINK YOUR DOUBLE AGENT in the "
       "header)."},
      {"Not built: Knife (Double Agent) needs your Double Agent, and none is linked. Link your SplinterCell4.exe with "
       "SELECT SplinterCell4.exe on the window's START page (or LINK YOUR DOUBLE AGENT in its header), or from a script "
       "set double-agent-exe in section [launcher] of the per-user launcher.ini (C:\\U\\launcher.ini) to its full "
       "path, then install again.",
       "APPLY",
       "Not built: Knife (Double Agent) needs your Double Agent, and none is linked. Link your SplinterCell4.exe with "
       "SELECT SplinterCell4.exe on the START page (or LINK YOUR DOUBLE AGENT in the header), then install again."},
      // The install's refusal on a copy of the game, where APPLY is shown.
      {"If only the spindle was copied into this game, move it out. Then run --install again.", "APPLY",
       "If only the spindle was copied into this game, move it out. Then APPLY again."},
  };
  for (const Case& c : cases) EXPECT_EQ(window_words(c.engine, c.button), c.window) << c.engine;
  // UNINSTALL is never taken for the install button.
  EXPECT_EQ(window_words("then run --uninstall again", "APPLY"), "then UNINSTALL again");
}

// Every text of the status line passes through them: a job's result, a hint.
TEST(WindowWords, TheStatusLineSaysThem) {
  UiState state;
  set_status(state, "The file could not be removed (os error 5), then run --uninstall again.", StatusKind::error);
  EXPECT_EQ(state.status, "The file could not be removed, then UNINSTALL again.");
}

}  // namespace
}  // namespace bs::ui
