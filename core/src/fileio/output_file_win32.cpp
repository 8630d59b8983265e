#include "fileio/output_file.h"

namespace bs {

// Windows has no copy of a byte range between two open files inside the system (CopyFile2 and
// block cloning work on whole files or aligned clusters), so the portable stream writer serves.
std::expected<std::unique_ptr<OutputFile>, std::error_code> open_output_file(const std::filesystem::path& path,
                                                                              const std::filesystem::path&) {
  return open_stream_output_file(path);
}

}  // namespace bs
