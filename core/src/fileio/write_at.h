#pragma once
// Writing bytes at a position inside an existing file, the rest of it left as it is. The undo of
// the older tool's in-place patches puts the saved bytes back into the game's container this way.

#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>

namespace bs {

// Opens the existing file for reading and writing (it is neither created nor truncated), writes
// all of `bytes` from `offset` (counted from the start of the file) and flushes them to the disk.
// The system's error of the open, the position or the write; the file's other bytes stay.
std::error_code write_bytes_at_offset(const std::filesystem::path& path, std::uint64_t offset,
                                      std::span<const std::uint8_t> bytes);

}  // namespace bs
