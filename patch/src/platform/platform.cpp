// The parts of the platform layer that are the same on every system.
#include "platform/platform.h"

namespace bs::platform {

std::filesystem::path replacing_temp_path(const std::filesystem::path& target) {
  std::filesystem::path temp = target;
  temp.replace_extension("bs-tmp");
  return temp;
}

}  // namespace bs::platform
