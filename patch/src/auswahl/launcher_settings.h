#pragma once
// The per-user launcher settings in <per-user data folder>\launcher.ini, section "launcher":
// the game folder, the Double Agent program, the window size and the preview view.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace bs {

struct WindowSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const WindowSize&) const = default;
};

struct LauncherSettings {
  // A folder that passed the game-folder check: the game's root.
  std::optional<std::filesystem::path> game;
  // The user's SplinterCell4.exe, recognised as Double Agent's program.
  std::optional<std::filesystem::path> double_agent_exe;
  // At least 640 x 480 and within the screen.
  std::optional<WindowSize> window_size;
  // The preview view: "green" when true, "color" when false.
  bool preview_green = false;
};

// <per-user data folder>\launcher.ini; nothing when that folder cannot be determined.
std::optional<std::filesystem::path> user_launcher_ini_path();

// The settings of the per-user file; what is missing or does not pass its check stays absent.
// Never fails. The screen size bounds the window size.
LauncherSettings load_launcher_settings(std::int32_t screen_width, std::int32_t screen_height);
LauncherSettings load_launcher_settings_from(const std::filesystem::path& file, std::int32_t screen_width,
                                             std::int32_t screen_height);

// Writes the present members and the preview into the per-user file; an absent member leaves
// an existing key as it is.
std::expected<void, std::string> save_launcher_settings(const LauncherSettings& settings);
std::expected<void, std::string> save_launcher_settings_to(const std::filesystem::path& file,
                                                           const LauncherSettings& settings);

}  // namespace bs
