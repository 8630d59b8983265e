#include "fileio/checked_entry.h"
#include "fileio/write_at.h"

namespace bs {

std::error_code write_bytes_at_offset(const std::filesystem::path& path, std::uint64_t offset,
                                      std::span<const std::uint8_t> bytes) {
  // Through the checked operations: a link at the path is refused, not written through.
  return checked::write_at({}, path, offset, bytes);
}

}  // namespace bs
