// The parts of the platform layer that are the same on every system.
#include "platform/platform.h"

namespace bs::platform {

std::filesystem::path replacing_temp_path(const std::filesystem::path& target) {
  std::filesystem::path temp = target;
  temp.replace_extension("bs-tmp");
  return temp;
}

bool entry_exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec)) && !ec;
}

bool is_folder(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(std::filesystem::symlink_status(path, ec)) && !ec && !is_link(path);
}

ScreenSize primary_screen_size_or_default() {
  const ScreenSize screen = primary_screen_size();
  if (screen.width < 1 || screen.height < 1) return {1920, 1080};
  return screen;
}

}  // namespace bs::platform
