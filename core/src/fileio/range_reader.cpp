/*
 * Reads runs of bytes through a std::ifstream into the caller's pieces, one read per non-empty
 * piece. The reader remembers where the last read ended, so back-to-back runs need no seek. A run
 * that meets the end of the file succeeds with a smaller count, while other failures return only
 * the error.
 */
#include "fileio/range_reader.h"

#include <cerrno>
#include <fstream>

#include "fileio/errno_error.h"

namespace bs {
namespace {

// Seeks only where a run does not start where the last one ended, and reads each piece.
class StreamRangeReader final : public RangeReader {
 public:
  explicit StreamRangeReader(std::ifstream in) : in_(std::move(in)) {}

  std::expected<std::uint64_t, std::error_code> read_run(std::uint64_t offset,
                                                         std::span<const std::span<std::uint8_t>> pieces) override {
    errno = 0;
    if (offset != position_) {
      // A short run leaves the fail bit set, and seekg would then fail without moving.
      in_.clear();
      if (!in_.seekg(static_cast<std::streamoff>(offset))) {
        position_ = kUnknown;
        return std::unexpected(errno_error());
      }
      position_ = offset;
    }
    std::uint64_t delivered = 0;
    for (const std::span<std::uint8_t> piece : pieces) {
      if (piece.empty()) continue;
      in_.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
      const auto got = static_cast<std::uint64_t>(in_.gcount());
      delivered += got;
      position_ += got;
      if (got != piece.size()) {
        // The end of the file is a short run, anything else a failure.
        if (in_.eof() && !in_.bad()) {
          // Forces the next run through clear() and seekg. Otherwise, after a short run ending at
          // byte 5000, a run at 5000 would skip both.
          position_ = kUnknown;
          return delivered;
        }
        position_ = kUnknown;
        return std::unexpected(errno_error());
      }
    }
    return delivered;
  }

 private:
  static constexpr std::uint64_t kUnknown = ~std::uint64_t{0};
  std::ifstream in_;
  std::uint64_t position_ = 0;
};

}  // namespace

std::expected<std::unique_ptr<RangeReader>, std::error_code> open_stream_range_reader(
    const std::filesystem::path& path) {
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(errno_error());
  return std::make_unique<StreamRangeReader>(std::move(in));
}

}  // namespace bs
