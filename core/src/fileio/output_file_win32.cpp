#include "fileio/output_file.h"

namespace bs {

// The portable stream writer serves on Windows.
std::expected<std::unique_ptr<OutputFile>, std::error_code> open_output_file(const std::filesystem::path& path) {
  return open_stream_output_file(path);
}

}  // namespace bs
