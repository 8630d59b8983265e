#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "fileio/output_file.h"

namespace bs {
namespace {

std::error_code last_error() { return {static_cast<int>(GetLastError()), std::system_category()}; }

// Writes go out at the file pointer, moved only where a write does not start where the last one
// ended, which the rewrite, writing front to back, never needs. (Wine answers every write given
// its own offset with a round trip to its server, which costs more than the write.) No stream
// buffer lies between the caller's bytes and the system: each call hands the system the
// caller's whole run of bytes.
class HandleOutputFile final : public OutputFile {
 public:
  explicit HandleOutputFile(HANDLE file) : file_(file) {}
  ~HandleOutputFile() override {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }
  HandleOutputFile(const HandleOutputFile&) = delete;
  HandleOutputFile& operator=(const HandleOutputFile&) = delete;

  std::expected<void, std::error_code> write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    if (offset != position_) {
      LARGE_INTEGER to{};
      to.QuadPart = static_cast<LONGLONG>(offset);
      if (offset > kMaxOffset || !SetFilePointerEx(file_, to, nullptr, FILE_BEGIN)) {
        position_ = kUnknown;
        return std::unexpected(offset > kMaxOffset ? std::make_error_code(std::errc::value_too_large) : last_error());
      }
      position_ = offset;
    }
    while (!bytes.empty()) {
      // WriteFile counts in 32 bits; 1 GiB a call keeps well inside that.
      const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), std::size_t{1} << 30));
      DWORD put = 0;
      const BOOL ok = WriteFile(file_, bytes.data(), chunk, &put, nullptr);
      if (!ok || put == 0) {
        position_ = kUnknown;
        return std::unexpected(ok ? std::make_error_code(std::errc::io_error) : last_error());
      }
      bytes = bytes.subspan(put);
      position_ += put;
    }
    return {};
  }

  std::expected<void, std::error_code> close() override {
    const HANDLE file = file_;
    file_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(file)) return std::unexpected(last_error());
    return {};
  }

 private:
  static constexpr std::uint64_t kUnknown = ~std::uint64_t{0};
  static constexpr std::uint64_t kMaxOffset = static_cast<std::uint64_t>(INT64_MAX);
  HANDLE file_;
  std::uint64_t position_ = 0;  // of the file pointer
};

}  // namespace

// Written front to back: the sequential-scan hint lets the system's cache write behind early
// instead of keeping the new file's pages around.
std::expected<std::unique_ptr<OutputFile>, std::error_code> open_output_file(const std::filesystem::path& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
  return std::make_unique<HandleOutputFile>(file);
}

}  // namespace bs
