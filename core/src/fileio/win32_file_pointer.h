#pragma once
// What the Windows file readers and writers share: the error of the last failed Win32 call, and
// a file pointer that is moved only where a read or write does not continue the one before
// (Wine answers every call given its own offset with a round trip to its server, which costs
// more than the call). Included only by the *_win32.cpp files of this folder.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <system_error>

namespace bs::win32 {

inline std::error_code last_error() { return {static_cast<int>(GetLastError()), std::system_category()}; }

// Where the handle's file pointer stands, as far as the calls through it say.
class FilePointer {
 public:
  // Moves the handle's file pointer to `offset` unless it stands there already.
  std::expected<void, std::error_code> move_to(HANDLE file, std::uint64_t offset) {
    if (offset == position_) return {};
    position_ = kUnknown;
    if (offset > kMaxOffset) return std::unexpected(std::make_error_code(std::errc::value_too_large));
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file, to, nullptr, FILE_BEGIN)) return std::unexpected(last_error());
    position_ = offset;
    return {};
  }

  // `count` bytes were read or written at the pointer.
  void advance(std::uint64_t count) { position_ += count; }

  // A call failed: where the pointer stands is not known any more.
  void lost() { position_ = kUnknown; }

 private:
  static constexpr std::uint64_t kUnknown = ~std::uint64_t{0};
  static constexpr std::uint64_t kMaxOffset = static_cast<std::uint64_t>(INT64_MAX);
  std::uint64_t position_ = 0;
};

// The most one ReadFile or WriteFile is asked to move: they count in 32 bits.
inline constexpr std::size_t kMaxWin32Transfer = std::size_t{1} << 30;

}  // namespace bs::win32
