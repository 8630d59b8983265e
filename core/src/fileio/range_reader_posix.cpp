#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <limits>
#include <vector>

#include "fileio/errno_error.h"
#include "fileio/posix_descriptor.h"
#include "fileio/range_reader.h"

namespace bs {
namespace {

// One preadv per run (at most IOV_MAX pieces a call): the bytes go from the page cache straight
// to their places, with no stream buffer between and no seek.
class ScatterRangeReader final : public RangeReader {
 public:
  explicit ScatterRangeReader(int fd) : fd_(fd) {}
  ~ScatterRangeReader() override { ::close(fd_); }
  ScatterRangeReader(const ScatterRangeReader&) = delete;
  ScatterRangeReader& operator=(const ScatterRangeReader&) = delete;

  std::expected<std::uint64_t, std::error_code> read_run(std::uint64_t offset,
                                                         std::span<const std::span<std::uint8_t>> pieces) override {
    vecs_.clear();
    for (const std::span<std::uint8_t> piece : pieces) {
      if (!piece.empty()) vecs_.push_back({piece.data(), piece.size()});
    }
    std::uint64_t delivered = 0;
    std::size_t next = 0;
    while (next < vecs_.size()) {
      const int count = static_cast<int>(std::min<std::size_t>(vecs_.size() - next, kMaxVecs));
      if (offset + delivered > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        return std::unexpected(std::make_error_code(std::errc::value_too_large));
      }
      const ssize_t got = ::preadv(fd_, &vecs_[next], count, static_cast<off_t>(offset + delivered));
      if (got < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(errno_error());
      }
      if (got == 0) break;  // end of file
      delivered += static_cast<std::uint64_t>(got);
      // Step over the pieces filled and trim the one filled in part.
      auto left = static_cast<std::size_t>(got);
      while (left > 0 && left >= vecs_[next].iov_len) left -= vecs_[next++].iov_len;
      if (left > 0) {
        vecs_[next].iov_base = static_cast<std::uint8_t*>(vecs_[next].iov_base) + left;
        vecs_[next].iov_len -= left;
      }
    }
    return delivered;
  }

 private:
  static constexpr std::size_t kMaxVecs = IOV_MAX;
  int fd_;
  std::vector<iovec> vecs_;
};

}  // namespace

std::expected<std::unique_ptr<RangeReader>, std::error_code> open_range_reader(const std::filesystem::path& path) {
  const int fd = posix::open_retrying(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_error());
  // Read front to back: the system reads further ahead. Only a hint; its failure changes nothing.
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return std::make_unique<ScatterRangeReader>(fd);
}

}  // namespace bs
