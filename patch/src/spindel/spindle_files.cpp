/*
 * Joins the DLL names to their embedded images and derives install targets and digests from those
 * rows. The table is static, so the span stays valid after the call.
 */
#include "spindel/spindle_files.h"

#include <array>

#include "sha256/sha256.h"
#include "spindel/spindle_images.h"
#include "text/utf8.h"

namespace bs {

std::span<const SpindleFile> spindle_files() {
  // Names and images are paired by position: reordering kSpindleNames alone would put an image
  // under the wrong name.
  static const std::array<SpindleFile, 4> files{{
      {kSpindleNames[0], spindle_images().d3d9},
      {kSpindleNames[1], spindle_images().dinput8},
      {kSpindleNames[2], spindle_images().dsound},
      {kSpindleNames[3], spindle_images().dsoal_aldrv},
  }};
  return files;
}

// The result may view the caller's own text, so `name` must outlive it.
std::optional<std::string_view> spindle_target(std::string_view name, bool asi_way) {
  if (!asi_way) return name;
  if (iequals_ascii(name, kSpindleNames[1])) return kPluginTarget;
  if (iequals_ascii(name, kSpindleNames[2]) || iequals_ascii(name, kSpindleNames[3])) return std::nullopt;
  return name;
}

std::vector<std::string> spindle_file_digests(std::span<const SpindleFile> files) {
  std::vector<std::string> digests;
  for (const SpindleFile& file : files) digests.push_back(sha256_hex(file.bytes));
  return digests;
}

}  // namespace bs
