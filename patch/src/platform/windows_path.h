#pragma once
// How Windows reads the text of a path, as plain rules on text that build and are tested on every
// system. The Win32 side of the platform layer uses them to resolve a path the way the file
// system will, and to tell a volume's root from a folder, however the path is spelled:
//   "C:\Games", "\\server\share\Games"   plain paths, normalised by Windows ("." and "..",
//                                         trailing dots and blanks, "/" taken for "\")
//   "\\?\C:\Games", "\\?\UNC\server\share\Games", "\\?\Volume{...}\Games"
//                                         literal paths: taken exactly as written
//   "\\.\C:\Games", "\\.\UNC\server\share" the device namespace, normalised like plain paths

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace bs::platform {

enum class WindowsPathForm {
  relative,        // "Games\SCCT"
  rooted,          // "\Games": the root of the current drive
  drive_relative,  // "C:Games"
  drive,           // "C:\Games"
  unc,             // "\\server\share\Games"
  literal,         // "\\?\..."
  device,          // "\\.\..." (also "//./", "\\?/" and the like, which Windows normalises)
};

struct WindowsPathStart {
  WindowsPathForm form = WindowsPathForm::relative;
  // The characters that name the volume: "C:", "\\server\share", "\\?\C:", "\\?\UNC\server\share",
  // "\\?\Volume{...}", "\\.\C:"; 0 for a relative or rooted path. What follows is "\" and the levels.
  std::size_t volume = 0;
  // Whether the volume's text is whole ("\\server" without a share, or "\\?\" alone, is not).
  bool complete = true;
};

// The form of `path` and the extent of its volume.
WindowsPathStart windows_path_start(std::wstring_view path);

// Whether the path names a volume's root and no folder below it: "C:\", "C:", "\\?\C:\",
// "\\.\C:", "\\server\share\", "\\?\UNC\server\share", "\\?\Volume{...}\". Separators after the
// volume do not make it a folder.
bool is_windows_volume_root(std::wstring_view path);

// The length of the path in its plain spelling, the one Windows shows and measures against
// MAX_PATH: without a "\\?\" or "\\.\" prefix, "\\?\UNC\" counted as the "\\" of "\\server".
// So one folder has one length however it is spelled.
std::size_t windows_plain_length(std::wstring_view path);

// A literal ("\\?\") path as Windows takes it, without a separator at its end (but for the
// volume's root, which keeps it); nothing when it cannot name anything: its volume is not whole,
// or a level is empty, "." or "..", or it holds a "/" (Windows resolves none of these in a literal
// path, and no folder or file can have such a name).
std::optional<std::wstring> literal_windows_path(std::wstring_view path);

// A full path as the Win32 calls resolve it, in its one spelling: a device path of a drive or a
// share ("\\.\C:\x", "\\.\UNC\server\share\x") becomes the plain path of the same file ("C:\x",
// "\\server\share\x"), and every level after the volume loses its trailing dots and blanks, which
// the file system ignores ("System." opens "System"); a level of dots alone stays. `full` is what
// GetFullPathNameW gave for a path that is not literal.
std::wstring normalised_windows_path(std::wstring_view full);

}  // namespace bs::platform
