#pragma once
// Reading runs of consecutive bytes of one file at given positions, each run spread over several
// pieces of memory. The container rewrite fills its one copy buffer this way: the kept entries
// that lie back to back in the source are read in one go, each straight to its place in the
// buffer, gaps between the pieces left as they are.
//
// `open_range_reader` gives the platform's fastest reader (positioned scatter reads on POSIX,
// reads at the file's position on Windows through the checked module's reading handle, both with
// the hint that the file is read front to back);
// `open_stream_range_reader` the portable one over a file stream, which every platform can use.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <system_error>

namespace bs {

class RangeReader {
 public:
  virtual ~RangeReader() = default;

  // Fills `pieces` in order with the file's bytes from `offset` on. Returns how many bytes were
  // delivered: fewer than the pieces hold only where the file ends first.
  virtual std::expected<std::uint64_t, std::error_code> read_run(std::uint64_t offset,
                                                                 std::span<const std::span<std::uint8_t>> pieces) = 0;
};

std::expected<std::unique_ptr<RangeReader>, std::error_code> open_range_reader(const std::filesystem::path& path);
std::expected<std::unique_ptr<RangeReader>, std::error_code> open_stream_range_reader(
    const std::filesystem::path& path);

}  // namespace bs
