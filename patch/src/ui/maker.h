#pragma once
// The program's name and its maker as the window shows them: the title, the header, the footer
// and the scroller. This is also the one place of the web addresses the program opens: WEBSITE
// and GET TRESTLE open these and nothing else, never an address read from a file or the
// environment.

#include <string_view>

namespace bs::ui {

inline constexpr std::string_view kProgramName = "Brisca Spindle";
inline constexpr std::string_view kMakerName = "Oakvane";
inline constexpr std::string_view kMakerWebAddress = "https://oakvane.example";
// The maker's page about its launcher Trestle.
inline constexpr std::string_view kTrestleWebAddress = "https://oakvane.example/trestle";
inline constexpr std::string_view kMakerEmail = "spindle@oakvane.example";

}  // namespace bs::ui
