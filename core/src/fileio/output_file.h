#pragma once
// Writing a new file at given positions. The container rewrite writes its copy buffer this way
// where the system cannot move the bytes itself (see spliced_output.h).
//
// `open_output_file` gives the platform's writer over a new file made through the checked
// operations, which hands the caller's bytes to the system without a stream buffer between
// (pwrite on POSIX; on Windows writes of 64 KiB at the file's position);
// `open_stream_output_file` the portable one over a file stream, which every platform can use.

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

  // Says how long the file will be once written, before the writes fill it. Only a hint, for
  // systems that take writes into a file of its final length faster than writes that make it
  // grow; where it cannot be given, the writes grow the file as they go.
  virtual void expect_size(std::uint64_t /*size*/) {}

  // Closes the file; a failure of a delayed write shows here.
  virtual std::expected<void, std::error_code> close() = 0;
};

// Creates (or truncates) `path`.
std::expected<std::unique_ptr<OutputFile>, std::error_code> open_output_file(const std::filesystem::path& path);
std::expected<std::unique_ptr<OutputFile>, std::error_code> open_stream_output_file(const std::filesystem::path& path);

}  // namespace bs
