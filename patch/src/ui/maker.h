#pragma once
// The program's name and its maker as the window shows them: the title, the header, the footer
// and the scroller, and the web pages that the header's buttons open.

#include <string_view>

namespace bs::ui {

inline constexpr std::string_view kProgramName = "Brisca Spindle";
inline constexpr std::string_view kMakerName = "Oakvane";
inline constexpr std::string_view kMakerWebAddress = "https://oakvane.example";
inline constexpr std::string_view kMakerEmail = "spindle@oakvane.example";

}  // namespace bs::ui
