#include "testkit/links.h"

namespace bs::testkit {

bool links_can_be_made(const std::filesystem::path& folder) {
  const std::filesystem::path probe = folder / "link-probe";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (make_link(folder, probe, true)) return false;
  const bool made = std::filesystem::exists(std::filesystem::symlink_status(probe, ec));
  remove_links_below(probe);  // a Unix link made under Wine goes only this way
  return made;
}

}  // namespace bs::testkit
