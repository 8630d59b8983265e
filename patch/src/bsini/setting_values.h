#pragma once
// What the settings table's rows do with their values: reading one from the file's text,
// showing it, and stepping it as the window's arrows ask. A row index must be below 37 and
// below the length of the values; a larger one is a programming error.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bsini/settings_table.h"

namespace bs {

// The value of one row from the text of its key (nothing when the key is absent): a missing,
// empty or non-decimal text and a value the row does not allow give the row's default; a
// toggle takes any non-zero number as 1; a screen size below 640 x 480 or above the screen
// becomes 0 (the monitor's resolution).
std::int32_t parse_setting_value(std::size_t row, std::optional<std::string_view> text, std::int32_t screen_width,
                                 std::int32_t screen_height);

// Width and height are only meaningful together: when exactly one of them is 0, both become 0.
void pair_screen_size(SettingValues& values);

// The display text of one value: "On"/"Off", a choice's label, "Monitor" or the pixel count,
// the number with its unit, or "No limit" for a frame limit of 0.
std::string setting_value_text(const SettingValues& values, std::size_t row);

// The most characters the display text of any value of any row can have, so that a box as wide
// shows every value whole.
std::size_t longest_setting_value_text();

// Steps one value by delta (+1 up, -1 down): a toggle flips, a range moves by its step and stops
// at its ends, a choice and a screen size move through their lists and wrap around.
void change_setting_value(SettingValues& values, std::size_t row, int delta, std::int32_t screen_width,
                          std::int32_t screen_height);

// The sizes the arrows of the Width (or Height) row step through on this screen: 0 and the
// presets that fit, ascending, without repeats.
std::vector<std::int32_t> screen_size_candidates(std::size_t row, std::int32_t screen_width,
                                                 std::int32_t screen_height);

}  // namespace bs
