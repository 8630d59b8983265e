// The parts of the platform layer that are the same on every system.
#include "platform/platform.h"

#include <thread>

namespace bs::platform {

std::filesystem::path replacing_temp_path(const std::filesystem::path& target) {
  std::filesystem::path temp = target;
  temp.replace_extension("bs-tmp");
  return temp;
}

std::error_code write_file_replacing(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  const std::filesystem::path temp = replacing_temp_path(target);
  // A leftover of an interrupted run, or a link planted under the temporary name: it goes (a
  // link as a link), and the temporary file is made new, so nothing is written through it.
  if (is_link(temp)) {
    (void)remove_link(temp);
  } else if (entry_exists(temp)) {
    (void)remove_file(temp);
  }
  if (const std::error_code ec = write_new_file(temp, bytes)) return ec;
  if (const std::error_code ec = rename_replace(temp, target)) {
    (void)remove_file(temp);
    return ec;
  }
  return {};
}

std::error_code copy_file_new(const std::filesystem::path& from, const std::filesystem::path& to) {
  // The copies are backups of the game's DLLs: small enough to hold, and written like every
  // other new file, so a copy is on the disk before anyone renames it into place.
  const auto bytes = read_file(from);
  if (!bytes) return bytes.error();
  if (const std::error_code ec = write_new_file(to, *bytes)) return ec;
  if (is_read_only(from)) return set_read_only(to, true);
  return {};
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

bool is_file(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status) &&
         !std::filesystem::is_symlink(status) && !is_link(path);
}

void remove_tree(const std::filesystem::path& path) {
  if (is_link(path)) {
    (void)remove_link(path);
    return;
  }
  if (!is_folder(path)) {
    (void)remove_file(path);
    return;
  }
  std::error_code ec;
  std::vector<std::filesystem::path> entries;
  for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(it->path());
  }
  for (const std::filesystem::path& entry : entries) remove_tree(entry);
  (void)remove_empty_folder(path);
}

std::error_code start_detached_thread(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& error) {
    return error.code();
  }
  return {};
}

}  // namespace bs::platform
