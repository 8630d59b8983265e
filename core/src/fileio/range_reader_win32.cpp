#include "fileio/range_reader.h"

namespace bs {

// Windows has no scatter read into arbitrary memory (ReadFileScatter wants page-sized pieces
// and unbuffered files), so the portable stream reader serves.
std::expected<std::unique_ptr<RangeReader>, std::error_code> open_range_reader(const std::filesystem::path& path) {
  return open_stream_range_reader(path);
}

}  // namespace bs
