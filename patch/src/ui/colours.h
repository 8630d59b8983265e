#pragma once
// The window's palette: a green-on-black console with amber accents.

#include "ui/geometry.h"

namespace bs::ui::colour {

inline constexpr Colour kBackground = 0x060A07;    // client area; clear strips behind titles and links
inline constexpr Colour kScanline = 0x0A140D;      // faint horizontal lines
inline constexpr Colour kAmber = 0xFFBE3C;         // frame titles, links, markers, warnings, focus ring
inline constexpr Colour kPale = 0xBEFFC8;          // hovered buttons and links, selected labels
inline constexpr Colour kFillSelected = 0x0E2E1A;  // hovered button, selected tab or choice
inline constexpr Colour kFillHover = 0x0B2013;     // hovered link, tab or choice
inline constexpr Colour kGreen = 0x4A8C5C;         // enabled outlines, unselected labels, captions
inline constexpr Colour kLightGreen = 0x78DC8C;    // labels under the mouse, button captions
inline constexpr Colour kDarkGreen = 0x1A4E2C;     // disabled buttons, rules, frame outlines
inline constexpr Colour kMutedGreen = 0x2E6842;    // labels of choices that cannot be had
inline constexpr Colour kRed = 0xFF6054;           // an error on the console line

}  // namespace bs::ui::colour
