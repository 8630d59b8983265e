#include "fileio/spliced_output.h"

namespace bs {

// Windows cannot move a byte range of one open file into another inside the system (CopyFile2
// and block cloning work on whole files or aligned clusters): callers use their own buffer.
std::expected<std::unique_ptr<SplicedOutput>, std::error_code> open_spliced_output(const std::filesystem::path&,
                                                                                    const std::filesystem::path&,
                                                                                    std::uint64_t) {
  return std::unexpected(std::make_error_code(std::errc::operation_not_supported));
}

}  // namespace bs
