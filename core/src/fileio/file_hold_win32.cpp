#include <utility>

#include "fileio/checked_entry.h"
#include "fileio/file_hold.h"

namespace bs {
namespace {

class HandleHold final : public FileHold {
 public:
  explicit HandleHold(checked::OpenEntry file) : file_(std::move(file)) {}

 private:
  checked::OpenEntry file_;
};

}  // namespace

std::expected<std::unique_ptr<FileHold>, std::error_code> hold_against_writers(const std::filesystem::path& path) {
  // Readers may still open the file, and the file may be renamed or deleted; no one may write.
  // Opened through the checked operations, so a link at the path is refused, not held.
  auto file = checked::open_file({}, path, checked::Access::hold);
  if (!file) return std::unexpected(file.error());
  return std::make_unique<HandleHold>(std::move(*file));
}

}  // namespace bs
