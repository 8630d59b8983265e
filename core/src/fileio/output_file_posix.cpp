#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <utility>

#include "fileio/checked_entry.h"
#include "fileio/output_file.h"
#include "fileio/errno_error.h"
#include "fileio/posix_descriptor.h"

namespace bs {
namespace {

constexpr std::uint64_t kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

// Every write goes to its own position (pwrite): no seeks, and no shared file position.
class DescriptorOutputFile final : public OutputFile {
 public:
  explicit DescriptorOutputFile(checked::OpenEntry entry)
      : entry_(std::move(entry)), fd_(static_cast<int>(entry_.native())) {}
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
    fd_ = -1;
    if (const std::error_code ec = entry_.close(); ec && ec != std::errc::interrupted) return std::unexpected(ec);
    return {};
  }

 private:
  checked::OpenEntry entry_;  // the new file, made new
  int fd_;
};

}  // namespace

// As on Windows: a stale file of that name (a run cut short left it) is removed through the
// checked operations first, and the file is then made new, so a link at the name is refused and
// never written through into whatever it leads to.
std::expected<std::unique_ptr<OutputFile>, std::error_code> open_output_file(const std::filesystem::path& path) {
  auto file = checked::create_file_anew({}, path);
  if (!file) return std::unexpected(file.error());
  return std::make_unique<DescriptorOutputFile>(std::move(*file));
}

}  // namespace bs
