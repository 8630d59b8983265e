#pragma once
// Where an open file's position stands, as far as the reads and writes through it say, so that
// it is moved only where a read or write does not continue the one before (Wine answers every
// call given its own offset with a round trip to its server, which costs more than the call).
// Used by the Windows sides of the ranged reader and the output file.

#include <cstdint>
#include <expected>
#include <system_error>

#include "fileio/checked_entry.h"

namespace bs {

class FilePointer {
 public:
  // Moves the file's position to `offset` unless it stands there already.
  std::expected<void, std::error_code> move_to(checked::OpenEntry& file, std::uint64_t offset) {
    if (offset == position_) return {};
    position_ = kUnknown;
    if (const std::error_code ec = file.seek(offset)) return std::unexpected(ec);
    position_ = offset;
    return {};
  }

  // `count` bytes were read or written at the position.
  void advance(std::uint64_t count) { position_ += count; }

  // A call failed: where the position stands is not known any more.
  void lost() { position_ = kUnknown; }

 private:
  static constexpr std::uint64_t kUnknown = ~std::uint64_t{0};
  std::uint64_t position_ = 0;
};

}  // namespace bs
