#include "fileio/checked_entry.h"
#include "fileio/new_file.h"

namespace bs {

std::error_code write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  // "Create new" through the checked operations: nothing that already stands at the path is
  // ever opened, so nothing is written through it.
  return checked::write_new_file({}, path, bytes);
}

}  // namespace bs
