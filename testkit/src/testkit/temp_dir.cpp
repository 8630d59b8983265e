#include "testkit/temp_dir.h"

#include <atomic>
#include <chrono>
#include <string>

#include "testkit/links.h"

namespace bs::testkit {

TempDir::TempDir(std::string_view label) {
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("bs-" + std::string(label) + "-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  // Links that a test made go first as links, so that the removal never follows one.
  remove_links_below(path_);
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace bs::testkit
