#pragma once
// The one text by which the program refuses to change a game that is running: the installer
// answers with it, and so do the content build's routes that write the game's container.

#include <string_view>

namespace bs {

inline constexpr std::string_view kGameRunningMessage = "The game is still running. Close it and try again.";

}  // namespace bs
