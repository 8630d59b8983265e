#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "fileio/output_file.h"
#include "fileio/errno_error.h"
#include "fileio/posix_descriptor.h"

namespace bs {
namespace {

using posix::open_retrying;

constexpr std::uint64_t kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

// Every write goes to its own position (pwrite): no seeks, and no shared file position.
class DescriptorOutputFile final : public OutputFile {
 public:
  explicit DescriptorOutputFile(int fd) : fd_(fd) {}
  ~DescriptorOutputFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  DescriptorOutputFile(const DescriptorOutputFile&) = delete;
  DescriptorOutputFile& operator=(const DescriptorOutputFile&) = delete;

  std::expected<void, std::error_code> write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    while (!bytes.empty()) {
      if (offset > kMaxOffset - bytes.size()) return std::unexpected(std::make_error_code(std::errc::value_too_large));
      const ssize_t put = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
      if (put < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(errno_error());
      }
      if (put == 0) return std::unexpected(std::make_error_code(std::errc::io_error));
      bytes = bytes.subspan(static_cast<std::size_t>(put));
      offset += static_cast<std::uint64_t>(put);
    }
    return {};
  }

  std::expected<void, std::error_code> close() override {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return std::unexpected(errno_error());
    return {};
  }

 private:
  int fd_;
};

}  // namespace

std::expected<std::unique_ptr<OutputFile>, std::error_code> open_output_file(const std::filesystem::path& path) {
  const int fd = open_retrying(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(errno_error());
  return std::make_unique<DescriptorOutputFile>(fd);
}

}  // namespace bs
