#pragma once
// Creating a file that must be new: the temporary files through which loose files and the
// installer's files are written. Opening with "create, or truncate what is there" would write
// through a link or into a file planted under the temporary name; this never does.

#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>

namespace bs {

// Creates `path`, writes all of `bytes` and flushes them to the disk. Fails with the system's
// error when anything already stands at the path (a file, a folder, a link of any kind); on
// any failure the file it created is removed again.
std::error_code write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace bs
