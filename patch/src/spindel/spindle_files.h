#pragma once
// The spindle's in-game files: four 32-bit Windows DLLs built into the program and written into
// the game's System folder as they are.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bs {

struct SpindleFile {
  std::string_view name;               // the file name in System, e.g. "d3d9.dll"
  std::span<const std::uint8_t> bytes; // the whole file, read-only data of the program
};

// The spindle's file names, in install order: the one list every place that names them takes.
inline constexpr std::array<std::string_view, 4> kSpindleNames = {"d3d9.dll", "dinput8.dll", "dsound.dll",
                                                                  "dsoal-aldrv.dll"};

// The rows in install order (the names of `kSpindleNames`):
//   d3d9.dll         in place of the Windows Direct3D 9 DLL;
//   dinput8.dll      in place of the Windows DirectInput 8 DLL, or, when an ASI loader is the
//                    game's dinput8.dll, the plugin plugins\BriscaSpindle.asi (same bytes);
//   dsound.dll       in place of the Windows DirectSound DLL;
//   dsoal-aldrv.dll  the audio companion of dsound.dll, installed and removed with it.
std::span<const SpindleFile> spindle_files();

// Where, below System, the dinput8.dll row goes as a plugin beside an ASI loader.
inline constexpr std::string_view kPluginTarget = "plugins\\BriscaSpindle.asi";

// The name below System that the row `name` is written under: beside an ASI loader (`asi_way`)
// dinput8.dll goes in as the plugin and the sound DLLs stay out (nothing); otherwise its own.
std::optional<std::string_view> spindle_target(std::string_view name, bool asi_way);

// The SHA-256 texts of the rows' bytes, by which the spindle's files are known in a game.
std::vector<std::string> spindle_file_digests(std::span<const SpindleFile> files = spindle_files());

}  // namespace bs
