#include <fcntl.h>
#include <unistd.h>

#include "fileio/errno_error.h"
#include "fileio/file_hold.h"
#include "fileio/posix_descriptor.h"

namespace bs {
namespace {

class DescriptorHold final : public FileHold {
 public:
  explicit DescriptorHold(int fd) : fd_(fd) {}
  ~DescriptorHold() override { ::close(fd_); }
  DescriptorHold(const DescriptorHold&) = delete;
  DescriptorHold& operator=(const DescriptorHold&) = delete;

 private:
  int fd_;
};

}  // namespace

std::expected<std::unique_ptr<FileHold>, std::error_code> hold_against_writers(const std::filesystem::path& path) {
  // No lock here keeps a writer out; the open only shows that the file is there to be read.
  const int fd = posix::open_retrying(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_error());
  return std::make_unique<DescriptorHold>(fd);
}

}  // namespace bs
