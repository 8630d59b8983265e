/*
 * Holds the rules for a single setting: turning text into a value, a value into display text, and
 * stepping it up or down. Most functions look up the row in the settings table and branch on its
 * kind, so a new kind needs a case in each of those switches. Parsing looks at one row at a time;
 * pair_screen_size must run afterwards, once both width and height are known. The functions keep
 * no state and work on the list the caller passes in.
 */
#include "bsini/setting_values.h"

#include <fmt/format.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <utility>

#include "text/decimal.h"
#include "text/utf8.h"

namespace bs {

namespace {

// Common window sizes offered by the arrows of the Width and Height rows, widest last.
constexpr std::pair<std::int32_t, std::int32_t> kSizePresets[] = {
    {1280, 720},  {1600, 900},  {1920, 1080}, {2560, 1080}, {2560, 1440},
    {3440, 1440}, {3840, 1600}, {3840, 2160}, {5120, 1440}, {5120, 2880},
};

bool is_width(std::size_t row) { return row == kSettingWidth; }

bool is_choice_value(const SettingRow& row, std::int32_t value) {
  return std::any_of(row.choices.begin(), row.choices.end(),
                     [value](const SettingChoice& c) { return c.value == value; });
}

// Moves through a list by delta from the current value's place (the first place when the value
// is not in the list), wrapping around at both ends.
std::int32_t step_in_list(const std::vector<std::int32_t>& list, std::int32_t current, int delta) {
  const auto it = std::find(list.begin(), list.end(), current);
  const auto size = static_cast<std::int64_t>(list.size());
  const std::int64_t position = it == list.end() ? 0 : it - list.begin();
  // The remainder of a negative number is negative in C++, so the size is added and the remainder
  // taken again. In a list of 4, going down from place 0 gives -1 % 4 = -1, then (-1 + 4) % 4 = 3,
  // the last place.
  const std::int64_t moved = ((position + delta) % size + size) % size;
  return list[static_cast<std::size_t>(moved)];
}

}  // namespace

std::int32_t parse_setting_value(std::size_t row, std::optional<std::string_view> text, std::int32_t screen_width,
                                 std::int32_t screen_height) {
  assert(row < kSettingCount);
  const SettingRow& r = setting_rows()[row];
  if (!text) return r.default_value;
  const std::optional<std::int32_t> parsed = parse_decimal_i32(trim_ascii(*text));
  if (!parsed) return r.default_value;
  const std::int32_t value = *parsed;
  switch (r.kind) {
    case SettingKind::Toggle:
      return value != 0 ? 1 : 0;
    case SettingKind::Range:
      // Both ends are allowed. A value outside is not moved to the nearest end but dropped for the
      // default.
      return value >= r.minimum && value <= r.maximum ? value : r.default_value;
    case SettingKind::Choice:
      return is_choice_value(r, value) ? value : r.default_value;
    case SettingKind::ScreenSize: {
      const std::int32_t least = is_width(row) ? 640 : 480;
      const std::int32_t most = is_width(row) ? screen_width : screen_height;
      // A written 0 takes this path as well, being below the least size, so it needs no case of
      // its own. On a screen narrower than 640 no width passes and the result is 0.
      return value < least || value > most ? 0 : value;
    }
  }
  return r.default_value;
}

void pair_screen_size(SettingValues& values) {
  // Height is the later of the two rows, so this one check covers both accesses.
  if (values.size() <= kSettingHeight) return;
  if ((values[kSettingWidth] == 0) != (values[kSettingHeight] == 0)) {
    values[kSettingWidth] = 0;
    values[kSettingHeight] = 0;
  }
}

std::string setting_value_text(const SettingValues& values, std::size_t row) {
  assert(row < kSettingCount && row < values.size());
  const SettingRow& r = setting_rows()[row];
  const std::int32_t value = values[row];
  switch (r.kind) {
    case SettingKind::Toggle:
      return value == 0 ? "Off" : "On";
    case SettingKind::Choice:
      for (const SettingChoice& c : r.choices) {
        if (c.value == value) return std::string(c.label);
      }
      // A value that matches no choice shows as empty text and not as a bare number.
      return {};
    case SettingKind::ScreenSize:
      return value == 0 ? std::string("Monitor") : fmt::format("{}", value);
    case SettingKind::Range:
      if (row == kSettingFpsLimit && value == 0) return "No limit";
      return fmt::format("{}{}", value, r.unit);
  }
  return {};
}

std::size_t longest_setting_value_text() {
  SettingValues values = default_setting_values();
  std::size_t longest = 0;
  // Overwrites the row in a scratch list. The text of a row depends on its own value alone, so
  // nothing has to be put back between calls.
  const auto measure = [&](std::size_t row, std::int32_t value) {
    values[row] = value;
    longest = std::max(longest, setting_value_text(values, row).size());
  };
  for (std::size_t row = 0; row < kSettingCount; ++row) {
    const SettingRow& r = setting_rows()[row];
    switch (r.kind) {
      case SettingKind::Toggle:
        measure(row, 0);
        measure(row, 1);
        break;
      case SettingKind::Choice:
        for (const SettingChoice& c : r.choices) measure(row, c.value);
        break;
      case SettingKind::ScreenSize:
        // 0 is "Monitor"; a size read from the file can have any number of digits up to the screen's.
        measure(row, 0);
        measure(row, 99'999);
        break;
      case SettingKind::Range:
        // A step of 0 would never end the loop, hence at least 1. The steps can also jump over the
        // top: from 0 to 10 by 4 they visit 0, 4 and 8, so the maximum is measured separately.
        for (std::int32_t value = r.minimum; value <= r.maximum; value += std::max(r.step, 1)) measure(row, value);
        measure(row, r.maximum);
        break;
    }
  }
  return longest;
}

std::vector<std::int32_t> screen_size_candidates(std::size_t row, std::int32_t screen_width,
                                                 std::int32_t screen_height) {
  std::vector<std::int32_t> list = {0};
  for (const auto& [w, h] : kSizePresets) {
    // A preset must fit in both directions, even though one of them is listed. On a 1920 x 1440
    // screen the height 1440 is not offered, because the presets that have it are all wider than
    // 1920.
    if (w > screen_width || h > screen_height) continue;
    const std::int32_t size = is_width(row) ? w : h;
    if (std::find(list.begin(), list.end(), size) == list.end()) list.push_back(size);
  }
  // The presets as they stand already come out ascending; the sort keeps that true when one is
  // added out of order.
  std::sort(list.begin(), list.end());
  return list;
}

void change_setting_value(SettingValues& values, std::size_t row, int delta, std::int32_t screen_width,
                          std::int32_t screen_height) {
  assert(row < kSettingCount && row < values.size());
  const SettingRow& r = setting_rows()[row];
  std::int32_t& value = values[row];
  switch (r.kind) {
    case SettingKind::Toggle:
      value = value == 0 ? 1 : 0;
      return;
    case SettingKind::Range: {
      // In 64 bits, so that a value read from elsewhere far outside the range cannot overflow.
      const std::int64_t moved = std::int64_t{value} + std::int64_t{delta} * r.step;
      // The step counts from the current value and not from the minimum: with a step of 5 and a
      // maximum of 300, 102 goes to 107, and 298 goes to 303 and is cut to 300.
      value = static_cast<std::int32_t>(std::clamp<std::int64_t>(moved, r.minimum, r.maximum));
      return;
    }
    case SettingKind::Choice: {
      std::vector<std::int32_t> list;
      for (const SettingChoice& c : r.choices) list.push_back(c.value);
      value = step_in_list(list, value, delta);
      return;
    }
    case SettingKind::ScreenSize:
      // Just this row moves. Width can become 1280 while Height is still 0, a state that
      // pair_screen_size would turn back into 0 and 0.
      value = step_in_list(screen_size_candidates(row, screen_width, screen_height), value, delta);
      return;
  }
}

}  // namespace bs
