#pragma once
// Keeping other programs from writing to a file for a while, where the platform allows it. On
// Windows the file is opened for reading without write sharing: while that handle is open every
// open for writing is refused, and a file that another program has open for writing cannot be
// held at all. POSIX has no lock that a writer must respect; there the hold only makes sure the
// file can be opened, and callers check what they read.

#include <expected>
#include <filesystem>
#include <memory>
#include <system_error>

namespace bs {

class FileHold {
 public:
  virtual ~FileHold() = default;
};

// Holds `path` until the hold is destroyed; the system's error when it cannot (on Windows a
// sharing violation where another program writes to the file).
std::expected<std::unique_ptr<FileHold>, std::error_code> hold_against_writers(const std::filesystem::path& path);

}  // namespace bs
