#include "dagent/da_exe.h"

// The build passes the release as two texts; both empty (the default) means none is known.
#ifndef BS_DA_RELEASE_SIZE
#define BS_DA_RELEASE_SIZE ""
#endif
#ifndef BS_DA_RELEASE_SHA256
#define BS_DA_RELEASE_SHA256 ""
#endif

namespace bs {

std::optional<DaKnownRelease> built_in_da_release() {
  const std::string_view size_text = BS_DA_RELEASE_SIZE;
  const std::string_view digest = BS_DA_RELEASE_SHA256;
  if (size_text.empty() || digest.size() != 64) return std::nullopt;
  std::uint64_t size = 0;
  for (const char c : size_text) {
    if (c < '0' || c > '9') return std::nullopt;
    size = size * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return DaKnownRelease{size, std::string(digest)};
}

}  // namespace bs
