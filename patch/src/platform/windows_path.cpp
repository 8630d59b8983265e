#include "platform/windows_path.h"

#include <tuple>
#include <utility>

namespace bs::platform {

namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool is_ascii_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

bool iequals_ascii_wide(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The end of the level that starts at `at` (the next separator, or the end of the text).
std::size_t level_end(std::wstring_view path, std::size_t at) {
  while (at < path.size() && !is_separator(path[at])) ++at;
  return at;
}

// Reads `count` levels from `at` (each after one separator but the first): where they end and
// whether every one of them was there and not empty.
std::pair<std::size_t, bool> read_levels(std::wstring_view path, std::size_t at, int count) {
  bool whole = true;
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      if (at >= path.size()) return {at, false};
      ++at;  // the separator
    }
    const std::size_t end = level_end(path, at);
    if (end == at) whole = false;
    at = end;
  }
  return {at, whole};
}

// Whether the path starts with a prefix of the "\\?\" or "\\.\" kind, in any separators.
bool has_device_prefix(std::wstring_view path) {
  return path.size() >= 4 && is_separator(path[0]) && is_separator(path[1]) && (path[2] == L'?' || path[2] == L'.') &&
         is_separator(path[3]);
}

// Whether the text at `at` is "UNC" followed by a separator.
bool unc_after(std::wstring_view path, std::size_t at) {
  return path.size() > at + 3 && iequals_ascii_wide(path.substr(at, 3), L"UNC") && is_separator(path[at + 3]);
}

bool drive_after(std::wstring_view path, std::size_t at) {
  return path.size() >= at + 2 && is_ascii_letter(path[at]) && path[at + 1] == L':' &&
         (path.size() == at + 2 || is_separator(path[at + 2]));
}

}  // namespace

WindowsPathStart windows_path_start(std::wstring_view path) {
  WindowsPathStart start;
  if (has_device_prefix(path)) {
    start.form = path.substr(0, 4) == L"\\\\?\\" ? WindowsPathForm::literal : WindowsPathForm::device;
    if (drive_after(path, 4)) {
      start.volume = 6;
    } else if (unc_after(path, 4)) {
      std::tie(start.volume, start.complete) = read_levels(path, 8, 2);  // server and share
    } else if (const std::size_t end = level_end(path, 4);
               iequals_ascii_wide(path.substr(4, end - 4), L"GLOBALROOT")) {
      std::tie(start.volume, start.complete) = read_levels(path, 4, 3);  // GLOBALROOT\Device\<name>
    } else {
      std::tie(start.volume, start.complete) = read_levels(path, 4, 1);  // Volume{...}, a device's name
    }
    return start;
  }
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    start.form = WindowsPathForm::unc;
    std::tie(start.volume, start.complete) = read_levels(path, 2, 2);
    return start;
  }
  if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == L':') {
    start.form = path.size() > 2 && is_separator(path[2]) ? WindowsPathForm::drive : WindowsPathForm::drive_relative;
    start.volume = 2;
    return start;
  }
  start.form = !path.empty() && is_separator(path[0]) ? WindowsPathForm::rooted : WindowsPathForm::relative;
  return start;
}

bool is_windows_volume_root(std::wstring_view path) {
  const WindowsPathStart start = windows_path_start(path);
  if (start.form == WindowsPathForm::relative) return false;
  if (!start.complete) return true;  // "\\server" alone is no folder either
  for (std::size_t i = start.volume; i < path.size(); ++i) {
    if (!is_separator(path[i])) return false;
  }
  return true;
}

std::size_t windows_plain_length(std::wstring_view path) {
  if (!has_device_prefix(path)) return path.size();
  return unc_after(path, 4) ? path.size() - 6 : path.size() - 4;
}

std::optional<std::wstring> literal_windows_path(std::wstring_view path) {
  const WindowsPathStart start = windows_path_start(path);
  if (start.form != WindowsPathForm::literal || !start.complete || start.volume <= 4) return std::nullopt;
  if (path.find(L'/') != std::wstring_view::npos) return std::nullopt;
  std::wstring_view rest = path.substr(start.volume);
  if (rest.empty()) return std::wstring(path);
  if (rest.ends_with(L'\\')) rest.remove_suffix(1);
  std::wstring out(path.substr(0, start.volume));
  out += L'\\';
  if (rest.empty()) return out;  // the volume's root
  rest.remove_prefix(1);         // the separator after the volume
  bool first = true;
  while (true) {
    const std::size_t end = rest.find(L'\\');
    const std::wstring_view level = rest.substr(0, end);
    if (level.empty() || level == L"." || level == L"..") return std::nullopt;
    if (!first) out += L'\\';
    out += level;
    first = false;
    if (end == std::wstring_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return out;
}

std::wstring normalised_windows_path(std::wstring_view full) {
  std::wstring path(full);
  // A drive or share named through the device namespace is that drive's or share's plain path.
  if (const WindowsPathStart start = windows_path_start(path);
      start.form == WindowsPathForm::literal || start.form == WindowsPathForm::device) {
    if (drive_after(path, 4)) {
      path.erase(0, 4);
    } else if (unc_after(path, 4)) {
      path = L"\\\\" + path.substr(8);
    }
  }
  const std::size_t volume = windows_path_start(path).volume;
  std::wstring out = path.substr(0, volume);
  std::size_t at = volume;
  while (at < path.size()) {
    if (is_separator(path[at])) {
      out += L'\\';
      ++at;
      continue;
    }
    const std::size_t end = level_end(path, at);
    std::wstring_view level(path.data() + at, end - at);
    if (const std::size_t kept = level.find_last_not_of(L". "); kept != std::wstring_view::npos) {
      level = level.substr(0, kept + 1);
    }
    out += level;
    at = end;
  }
  return out;
}

}  // namespace bs::platform
