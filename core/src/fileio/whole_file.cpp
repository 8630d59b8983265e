/*
 * Reads a file block by block into a growing vector, so its size need not be known first, and
 * builds the error text from the errno the stream left behind.
 */
#include "fileio/whole_file.h"

#include <cerrno>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "text/utf8.h"

namespace bs {

std::string file_error_message(const std::filesystem::path& path, int error, std::string_view fallback) {
  const std::string reason = error != 0 ? std::generic_category().message(error) : std::string(fallback);
  return fmt::format("{}: {}", path_to_utf8(path), reason);
}

std::expected<std::vector<std::uint8_t>, std::string> read_whole_file(const std::filesystem::path& path) {
  // Cleared so that a value left by an earlier call is not reported as this file's reason; 0
  // selects the fallback text.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(file_error_message(path, errno, "Datei laesst sich nicht oeffnen"));
  std::vector<std::uint8_t> bytes;
  std::vector<char> block(64 * 1024);
  while (in) {
    errno = 0;
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    // The final short read sets the fail state but still delivers gcount() bytes, so they are
    // appended before the loop ends.
    bytes.insert(bytes.end(), block.data(), block.data() + in.gcount());
  }
  if (in.bad() || !in.eof()) return std::unexpected(file_error_message(path, errno, "Datei laesst sich nicht lesen"));
  return bytes;
}

}  // namespace bs
