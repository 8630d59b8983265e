#pragma once
// The installer's messages name the command line's steps ("then run --uninstall again") and the
// places a script reaches a setting through ("double-agent-exe in section [launcher] of the
// per-user launcher.ini"). In the window the same steps are its buttons: every message that
// reaches the window (the status line, the message view, the overlays' plans, START's notes)
// passes through here once, and the engine's own texts stay as the command line gives them.

#include <string>
#include <string_view>

namespace bs::ui {

// The text with each command-line step named by the window's button that does it: --install by
// the install button as it is captioned now (`install_button`, INSTALL or APPLY), --uninstall by
// UNINSTALL, and the switches and script keys that have no button of their own (the settings
// carried by --take-settings, --verify, --status, the per-user launcher.ini's Double Agent key)
// by what the window does instead.
std::string window_words(std::string_view engine_text, std::string_view install_button = "INSTALL");

}  // namespace bs::ui
