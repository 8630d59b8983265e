#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "fileio/range_reader.h"

namespace bs {
namespace {

std::error_code last_error() { return {static_cast<int>(GetLastError()), std::system_category()}; }

// One ReadFile per piece, at the file pointer, moved only where a run does not start where the
// last one ended (Wine answers every read given its own offset with a round trip to its server).
// Windows has no scatter read into arbitrary memory (ReadFileScatter wants page-sized pieces and
// unbuffered files); the bytes go from the system's cache straight to their places, with no
// stream buffer between.
class HandleRangeReader final : public RangeReader {
 public:
  explicit HandleRangeReader(HANDLE file) : file_(file) {}
  ~HandleRangeReader() override { CloseHandle(file_); }
  HandleRangeReader(const HandleRangeReader&) = delete;
  HandleRangeReader& operator=(const HandleRangeReader&) = delete;

  std::expected<std::uint64_t, std::error_code> read_run(std::uint64_t offset,
                                                         std::span<const std::span<std::uint8_t>> pieces) override {
    if (offset != position_) {
      LARGE_INTEGER to{};
      to.QuadPart = static_cast<LONGLONG>(offset);
      if (offset > kMaxOffset || !SetFilePointerEx(file_, to, nullptr, FILE_BEGIN)) {
        position_ = kUnknown;
        return std::unexpected(offset > kMaxOffset ? std::make_error_code(std::errc::value_too_large) : last_error());
      }
      position_ = offset;
    }
    std::uint64_t delivered = 0;
    for (std::span<std::uint8_t> piece : pieces) {
      while (!piece.empty()) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(piece.size(), std::size_t{1} << 30));
        DWORD got = 0;
        if (!ReadFile(file_, piece.data(), chunk, &got, nullptr)) {
          position_ = kUnknown;
          return std::unexpected(last_error());
        }
        position_ += got;
        if (got == 0) return delivered;  // the end of the file
        delivered += got;
        piece = piece.subspan(got);
      }
    }
    return delivered;
  }

 private:
  static constexpr std::uint64_t kUnknown = ~std::uint64_t{0};
  static constexpr std::uint64_t kMaxOffset = static_cast<std::uint64_t>(INT64_MAX);
  HANDLE file_;
  std::uint64_t position_ = 0;  // of the file pointer
};

}  // namespace

// Read front to back: the sequential-scan hint makes the system read ahead further and drop
// pages behind the reader early.
std::expected<std::unique_ptr<RangeReader>, std::error_code> open_range_reader(const std::filesystem::path& path) {
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
  return std::make_unique<HandleRangeReader>(file);
}

}  // namespace bs
