#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "fileio/output_file.h"

namespace bs {
namespace {

std::error_code last_error() { return {errno != 0 ? errno : EIO, std::generic_category()}; }

constexpr std::uint64_t kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

int open_retrying(const std::filesystem::path& path, int flags, mode_t mode = 0) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Every write goes to its own position (pwrite), so the writes and the system's copies into the
// same file never depend on a shared file position.
class DescriptorOutputFile final : public OutputFile {
 public:
  DescriptorOutputFile(int fd, int source) : fd_(fd), source_(source) {}
  ~DescriptorOutputFile() override {
    if (fd_ >= 0) ::close(fd_);
    ::close(source_);
  }
  DescriptorOutputFile(const DescriptorOutputFile&) = delete;
  DescriptorOutputFile& operator=(const DescriptorOutputFile&) = delete;

  std::expected<void, std::error_code> write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    while (!bytes.empty()) {
      if (offset > kMaxOffset - bytes.size()) return std::unexpected(std::make_error_code(std::errc::value_too_large));
      const ssize_t put = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
      if (put < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(last_error());
      }
      if (put == 0) return std::unexpected(std::make_error_code(std::errc::io_error));
      bytes = bytes.subspan(static_cast<std::size_t>(put));
      offset += static_cast<std::uint64_t>(put);
    }
    return {};
  }

  bool can_copy() const override { return copying_; }

  std::expected<std::uint64_t, std::error_code> copy_range(std::uint64_t from, std::uint64_t to,
                                                           std::uint64_t size) override {
    std::uint64_t copied = 0;
    while (copying_ && copied < size) {
      if (from > kMaxOffset - size || to > kMaxOffset - size) {
        return std::unexpected(std::make_error_code(std::errc::value_too_large));
      }
      auto in = static_cast<off_t>(from + copied);
      auto out = static_cast<off_t>(to + copied);
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size - copied, kMaxCall));
      const ssize_t got = ::copy_file_range(source_, &in, fd_, &out, want, 0);
      if (got < 0) {
        if (errno == EINTR) continue;
        // The kernel or the file systems cannot copy between these files: the caller writes
        // the rest itself, and so everything after it.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOTSUP) {
          copying_ = false;
          break;
        }
        return std::unexpected(last_error());
      }
      if (got == 0) break;  // the source ends
      copied += static_cast<std::uint64_t>(got);
    }
    return copied;
  }

  std::expected<void, std::error_code> close() override {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return std::unexpected(last_error());
    return {};
  }

 private:
  // One call copies at most this much, so that the offsets never overflow and a copy of a whole
  // container does not tie up the kernel in one piece.
  static constexpr std::uint64_t kMaxCall = std::uint64_t{1} << 30;
  int fd_;
  int source_;
  bool copying_ = true;
};

}  // namespace

std::expected<std::unique_ptr<OutputFile>, std::error_code> open_output_file(const std::filesystem::path& path,
                                                                              const std::filesystem::path& copy_source) {
  const int source = open_retrying(copy_source, O_RDONLY | O_CLOEXEC);
  if (source < 0) return std::unexpected(last_error());
  const int fd = open_retrying(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    const std::error_code error = last_error();
    ::close(source);
    return std::unexpected(error);
  }
  return std::make_unique<DescriptorOutputFile>(fd, source);
}

}  // namespace bs
