#pragma once
// Reading the beginning of a small file whose every byte counts (a settings file), telling a
// path where nothing stands from one where something stands that is no file on a disk.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <system_error>
#include <vector>

namespace bs::platform {

struct FilePrefix {
  enum class Kind : std::uint8_t {
    missing,     // nothing stands at the path (nor a link at its place)
    not_a_file,  // a folder, a device or a pipe: not read at all
    file,        // a file on a disk: `bytes` holds its beginning
  };
  Kind kind = Kind::missing;
  std::vector<std::uint8_t> bytes;  // at most `limit` + 1: more than `limit` says the file is longer
};

// Opens the path for reading (others may read, write and delete it meanwhile) and reads at most
// `limit` + 1 bytes, whatever size the file claims, so that a file that grows while it is read is
// seen to be longer. A handle that is no file on a disk is not a file, also where Wine gives a
// Unix device the look of a file; on POSIX the open never waits for a pipe's writer. The system's
// error when the file is there but cannot be opened or read.
std::expected<FilePrefix, std::error_code> read_file_prefix(const std::filesystem::path& path, std::size_t limit);

}  // namespace bs::platform
