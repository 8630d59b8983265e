#pragma once
// Writing a new file from front to back out of byte ranges of one other file (the source), runs
// of zero bytes and bytes from memory, with the source's bytes moved by the operating system
// itself. On Linux they go from the page cache into a pipe and from the pipe into the new file
// (splice), so each byte is copied once inside the system and never passes through this process,
// as with `cp`; everything between them is written into the same pipe, which keeps the output
// strictly in order.
//
// Where the system cannot do this (Windows, or file systems without splice), opening or any
// later call fails with std::errc::operation_not_supported and the caller writes the file in
// another way from the start.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <system_error>

namespace bs {

class SplicedOutput {
 public:
  virtual ~SplicedOutput() = default;

  // Appends `size` bytes of the source from `from` on. Returns how many were appended: fewer
  // than `size` only where the source ends first.
  virtual std::expected<std::uint64_t, std::error_code> append_source(std::uint64_t from, std::uint64_t size) = 0;

  virtual std::expected<void, std::error_code> append_zeros(std::uint64_t count) = 0;

  // The bytes are copied before the call returns.
  virtual std::expected<void, std::error_code> append_bytes(std::span<const std::uint8_t> bytes) = 0;

  // Writes what is still on its way and closes the file; a failure of a delayed write shows here.
  virtual std::expected<void, std::error_code> close() = 0;
};

// Creates (or truncates) `path` and reserves `size` bytes for it where the file system can;
// `source` is opened for reading.
std::expected<std::unique_ptr<SplicedOutput>, std::error_code> open_spliced_output(const std::filesystem::path& path,
                                                                                    const std::filesystem::path& source,
                                                                                    std::uint64_t size);

}  // namespace bs
