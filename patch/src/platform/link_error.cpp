#include <string>
#include <system_error>

#include "platform/platform.h"

namespace bs::platform {

namespace {

// A category of its own, so the reason reads as a sentence of the installer and not as a
// system message with a number.
class LinkErrorCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "brisca-link"; }
  std::string message(int) const override {
    return "the path leads through a symbolic link or junction, which the installer does not follow";
  }
};

}  // namespace

std::error_code link_refused_error() {
  static const LinkErrorCategory category;
  return {1, category};
}

}  // namespace bs::platform
