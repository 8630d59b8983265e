/*
 * Makes symbolic links with symlink(2) and removes them through std::filesystem. Removal drops its
 * errors, so a link that cannot be deleted stays without a word.
 */
#include "testkit/links.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace bs::testkit {

std::error_code make_link(const std::filesystem::path& target, const std::filesystem::path& link, bool) {
  if (::symlink(target.c_str(), link.c_str()) != 0) return {errno, std::generic_category()};
  return {};
}

bool running_under_wine() { return false; }

void remove_links_below(const std::filesystem::path& path) {
  std::error_code ec;
  // symlink_status looks at the path itself, so a link to a folder goes as a link and a dangling
  // one is still found.
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) {
    std::filesystem::remove(path, ec);
    return;
  }
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) return;
  // Listed first: removing while the folder is walked would upset the walk.
  std::vector<std::filesystem::path> links;
  // The iterator does not follow folder links by default, so nothing behind a link is listed.
  for (auto it = std::filesystem::recursive_directory_iterator(path, ec); !ec && it != decltype(it)(); it.increment(ec)) {
    if (it->is_symlink(ec)) links.push_back(it->path());
  }
  for (const std::filesystem::path& link : links) std::filesystem::remove(link, ec);
}

}  // namespace bs::testkit
