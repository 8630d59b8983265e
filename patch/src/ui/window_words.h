#pragma once
// The installer's messages name the command line's steps ("then run --uninstall again"), which
// is how a script reaches them. In the window the same steps are its buttons: every message that
// reaches the window (the status line, the message view, the overlays' plans, START's verdict)
// passes through here once, and the engine's own texts stay as the command line gives them.

#include <string>
#include <string_view>

namespace bs::ui {

// The text with each command-line step named by the window's button that does it: --install by
// INSTALL, --uninstall by UNINSTALL, and the switches that have no button of their own (the
// settings carried by --take-settings, --verify, --status) by what the window does instead.
std::string window_words(std::string_view engine_text);

}  // namespace bs::ui
