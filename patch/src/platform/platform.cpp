// The parts of the platform layer that are the same on every system.
#include "platform/platform.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "fileio/checked_entry.h"
#include "text/utf8.h"

namespace bs::platform {

namespace {

constexpr std::string_view kTempExtension = ".bs-tmp";
constexpr std::size_t kTagDigits = 8;

// Fresh digits for a temporary name: from the system's random source, mixed with the time and the
// process, so that two runs (or two calls) drawing at once are all but sure to differ. A clash is
// harmless: the name is found taken and another one drawn.
std::uint32_t new_temp_tag() {
  std::uint64_t seed = std::chrono::steady_clock::now().time_since_epoch().count();
  seed ^= static_cast<std::uint64_t>(current_process_id()) << 32;
  try {
    std::random_device device;
    seed ^= (static_cast<std::uint64_t>(device()) << 16) ^ device();
  } catch (const std::exception&) {
    // No random source: the clock and the process id still differ between runs.
  }
  // splitmix64's finaliser spreads every bit of the seed over the result.
  seed += 0x9E3779B97F4A7C15ull;
  seed = (seed ^ (seed >> 30)) * 0xBF58476D1CE4E5B9ull;
  seed = (seed ^ (seed >> 27)) * 0x94D049BB133111EBull;
  return static_cast<std::uint32_t>(seed ^ (seed >> 31));
}

}  // namespace

std::filesystem::path temp_path_for(const std::filesystem::path& target, std::uint32_t tag) {
  std::filesystem::path temp = target;
  temp.replace_filename(target.stem());
  temp += std::filesystem::path(fmt::format(".bs{:08x}{}", tag, kTempExtension));
  return temp;
}

bool is_temp_path_for(const std::filesystem::path& target, const std::filesystem::path& candidate) {
  if (candidate.parent_path() != target.parent_path()) return false;
  const std::string name = path_to_utf8(candidate.filename());
  const std::string stem = path_to_utf8(target.stem());
  // <stem>.bs<8 hex digits>.bs-tmp
  const std::size_t fixed = 3 + kTagDigits + kTempExtension.size();
  if (name.size() != stem.size() + fixed || !name.ends_with(kTempExtension)) return false;
  if (!iequals_ascii(std::string_view(name).substr(0, stem.size()), stem)) return false;
  const std::string_view tag = std::string_view(name).substr(stem.size(), 3 + kTagDigits);
  if (!tag.starts_with(".bs")) return false;
  return std::ranges::all_of(tag.substr(3), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::vector<std::filesystem::path> leftover_temp_files(const std::filesystem::path& target) {
  std::vector<std::filesystem::path> found;
  for (const std::filesystem::path& entry : list_folder(target.parent_path())) {
    if (is_temp_path_for(target, entry) && (is_file(entry) || is_link(entry))) found.push_back(entry);
  }
  return found;
}

bool is_taken_error(std::error_code error) {
  if (error == link_refused_error() || error == std::errc::file_exists) return true;
#ifdef _WIN32
  // ERROR_FILE_EXISTS, ERROR_ALREADY_EXISTS
  return error.category() == std::system_category() && (error.value() == 80 || error.value() == 183);
#else
  return false;
#endif
}

std::expected<std::filesystem::path, TempFileError> create_temp_file(
    const std::filesystem::path& target, const std::function<std::error_code(const std::filesystem::path&)>& create) {
  constexpr int kAttempts = 16;
  TempFileError last;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    last.path = temp_path_for(target, new_temp_tag());
    last.error = create(last.path);
    if (!last.error) return last.path;
    if (!is_taken_error(last.error)) break;
  }
  return std::unexpected(std::move(last));
}

std::error_code write_file_replacing(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  const auto temp = create_temp_file(target, [&](const std::filesystem::path& path) { return write_new_file(path, bytes); });
  if (!temp) return temp.error().error;
  if (const std::error_code ec = rename_replace(*temp, target)) {
    (void)remove_file(*temp);
    return ec;
  }
  return {};
}

std::error_code write_file_replacing(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                                     FileOps& ops) {
  const auto temp =
      create_temp_file(target, [&](const std::filesystem::path& path) { return ops.write_new_file(path, bytes); });
  if (!temp) return temp.error().error;
  if (const std::error_code ec = ops.rename_file(*temp, target)) {
    (void)ops.remove_file(*temp);
    return ec;
  }
  return {};
}

std::error_code copy_file_new(const std::filesystem::path& from, const std::filesystem::path& to) {
  return checked::copy_file({}, from, to);
}

ScreenSize primary_screen_size_or_default() {
  const ScreenSize screen = primary_screen_size();
  if (screen.width < 1 || screen.height < 1) return {1920, 1080};
  return screen;
}

std::error_code start_detached_thread(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& error) {
    return error.code();
  }
  return {};
}

// The quick looks ask the system itself, so that a literal path ("\\?\...") and every other
// spelling mean to them what they mean to the checked operations that then act on the path.
bool entry_exists(const std::filesystem::path& path) { return checked::shown_facts(path).has_value(); }

bool is_folder(const std::filesystem::path& path) {
  const auto facts = checked::shown_facts(path);
  return facts && checked::classify(*facts) == checked::EntryKind::folder;
}

bool is_file(const std::filesystem::path& path) {
  const auto facts = checked::shown_facts(path);
  return facts && checked::classify(*facts) == checked::EntryKind::file;
}

bool leads_to_file(const std::filesystem::path& path) { return checked::leads_to_file(path); }

}  // namespace bs::platform
