#pragma once
// The fixed table of the 37 settings of the spindle's BriscaSpindle.ini: where each lives in
// the file, which values it takes, its default, and how the window's RENDERER tab shows it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace bs {

enum class SettingKind : std::uint8_t { Toggle, Range, Choice, ScreenSize };

struct SettingChoice {
  std::string_view label;
  std::int32_t value;
};

struct SettingRow {
  SettingKind kind;
  // Range rows only.
  std::int32_t minimum = 0;
  std::int32_t maximum = 0;
  std::int32_t step = 0;
  std::string_view unit{};
  // Choice rows only.
  std::span<const SettingChoice> choices{};
  std::string_view section{};
  std::string_view key;
  std::string_view label;
  std::string_view help;
  std::int32_t default_value = 0;
  // The RENDERER page: 0 DISPLAY, 1 GRAPHICS, 2 EFFECTS, 3 INPUT, 4 SOUND, 5 GAMEPLAY.
  std::uint32_t page = 0;
};

inline constexpr std::size_t kSettingCount = 37;

// Row numbers that other code names directly.
inline constexpr std::size_t kSettingWidth = 1;
inline constexpr std::size_t kSettingHeight = 2;
inline constexpr std::size_t kSettingFpsLimit = 8;

// One value per table row, in table order.
using SettingValues = std::vector<std::int32_t>;

// The 37 rows in file order.
std::span<const SettingRow, kSettingCount> setting_rows();

// The table's default column.
SettingValues default_setting_values();

// Whether Enhanced SCCT provides this setting itself (section and key compared exactly).
bool is_enhanced_setting(std::size_t row);

}  // namespace bs
