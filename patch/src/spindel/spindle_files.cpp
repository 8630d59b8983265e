#include "spindel/spindle_files.h"

#include <array>

#include "sha256/sha256.h"
#include "spindel/spindle_images.h"
#include "text/utf8.h"

namespace bs {

std::span<const SpindleFile> spindle_files() {
  static const std::array<SpindleFile, 4> files{{
      {"d3d9.dll", spindle_images().d3d9},
      {"dinput8.dll", spindle_images().dinput8},
      {"dsound.dll", spindle_images().dsound},
      {"dsoal-aldrv.dll", spindle_images().dsoal_aldrv},
  }};
  return files;
}

std::optional<std::string_view> spindle_target(std::string_view name, bool asi_way) {
  if (!asi_way) return name;
  if (iequals_ascii(name, "dinput8.dll")) return kPluginTarget;
  if (iequals_ascii(name, "dsound.dll") || iequals_ascii(name, "dsoal-aldrv.dll")) return std::nullopt;
  return name;
}

std::vector<std::string> spindle_file_digests(std::span<const SpindleFile> files) {
  std::vector<std::string> digests;
  for (const SpindleFile& file : files) digests.push_back(sha256_hex(file.bytes));
  return digests;
}

}  // namespace bs
