#pragma once
// Writing a new file at given positions, with ranges of one other file (the copy source) copied
// into it by the operating system itself where it can: the bytes then go from page cache to page
// cache without passing through this process. The container rewrite copies its unchanged runs
// of entries this way and writes everything else from its own buffer.
//
// `open_output_file` gives the platform's writer (positioned writes and copy_file_range on
// Linux); `open_stream_output_file` the portable one over a file stream, which never copies
// (every copy reports 0 bytes, so the caller writes those bytes itself).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <system_error>

namespace bs {

class OutputFile {
 public:
  virtual ~OutputFile() = default;

  // Writes all of `bytes` at `offset`.
  virtual std::expected<void, std::error_code> write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;

  // Whether `copy_range` may copy anything at all; false once the system has refused a copy.
  virtual bool can_copy() const = 0;

  // Copies `size` bytes of the copy source from `from` to `to` in this file inside the operating
  // system. Returns how many bytes were copied from the front of the range: fewer than `size`
  // where the source ends first or where the system cannot copy between these files (the caller
  // then writes the rest itself). Errors are real failures of reading or writing.
  virtual std::expected<std::uint64_t, std::error_code> copy_range(std::uint64_t from, std::uint64_t to,
                                                                   std::uint64_t size) = 0;

  // Closes the file; a failure of a delayed write shows here.
  virtual std::expected<void, std::error_code> close() = 0;
};

// Creates (or truncates) `path`; `copy_source` is opened for reading for `copy_range`.
std::expected<std::unique_ptr<OutputFile>, std::error_code> open_output_file(const std::filesystem::path& path,
                                                                              const std::filesystem::path& copy_source);
std::expected<std::unique_ptr<OutputFile>, std::error_code> open_stream_output_file(const std::filesystem::path& path);

}  // namespace bs
