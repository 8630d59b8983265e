/*
 * Writes a file through a std::ofstream at offsets the caller chooses. The opener creates or
 * truncates the file and moves its stream into the returned object, which tracks where the last
 * write ended so that back-to-back writes need no seek. Since the stream buffers, a write that
 * reported success can still fail later, so the file is complete only once close() has succeeded.
 */
#include "fileio/output_file.h"

#include <cerrno>
#include <fstream>

#include "fileio/errno_error.h"

namespace bs {
namespace {

// Seeks only where a write does not start where the last one ended.
class StreamOutputFile final : public OutputFile {
 public:
  explicit StreamOutputFile(std::ofstream out) : out_(std::move(out)) {}

  std::expected<void, std::error_code> write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    errno = 0;
    if (offset != position_) {
      if (!out_.seekp(static_cast<std::streamoff>(offset))) {
        // The stream's error state is not cleared, so after one failure every later write and
        // close() fails too.
        position_ = kUnknown;
        return std::unexpected(errno_error());
      }
      position_ = offset;
    }
    if (!out_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
      position_ = kUnknown;
      return std::unexpected(errno_error());
    }
    position_ += bytes.size();
    return {};
  }

  std::expected<void, std::error_code> close() override {
    errno = 0;
    if (!out_.flush()) return std::unexpected(errno_error());
    out_.close();
    if (!out_) return std::unexpected(errno_error());
    return {};
  }

 private:
  static constexpr std::uint64_t kUnknown = ~std::uint64_t{0};
  std::ofstream out_;
  std::uint64_t position_ = 0;
};

}  // namespace

std::expected<std::unique_ptr<OutputFile>, std::error_code> open_stream_output_file(const std::filesystem::path& path) {
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(errno_error());
  return std::make_unique<StreamOutputFile>(std::move(out));
}

}  // namespace bs
