#include "fileio/file_hold.h"
#include "fileio/win32_file_pointer.h"

namespace bs {
namespace {

class HandleHold final : public FileHold {
 public:
  explicit HandleHold(HANDLE file) : file_(file) {}
  ~HandleHold() override { CloseHandle(file_); }
  HandleHold(const HandleHold&) = delete;
  HandleHold& operator=(const HandleHold&) = delete;

 private:
  HANDLE file_;
};

}  // namespace

std::expected<std::unique_ptr<FileHold>, std::error_code> hold_against_writers(const std::filesystem::path& path) {
  // Readers may still open the file, and the file may be renamed or deleted; no one may write.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::unexpected(win32::last_error());
  return std::make_unique<HandleHold>(file);
}

}  // namespace bs
