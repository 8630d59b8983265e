#include "neuwaffen/file_source.h"

#include <cerrno>
#include <fstream>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "loose/entry_path.h"
#include "text/utf8.h"

namespace bs {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::unexpected<std::string> file_error(const std::filesystem::path& path, int error, std::string_view fallback) {
  const std::string reason = error != 0 ? std::generic_category().message(error) : std::string(fallback);
  return std::unexpected(fmt::format("{}: {}", path_to_utf8(path), reason));
}

std::expected<Bytes, std::string> read_whole(const std::filesystem::path& path) {
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return file_error(path, errno, "Datei laesst sich nicht oeffnen");
  Bytes bytes;
  std::vector<char> block(64 * 1024);
  while (in) {
    errno = 0;
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    bytes.insert(bytes.end(), block.data(), block.data() + in.gcount());
  }
  if (in.bad() || !in.eof()) return file_error(path, errno, "Datei laesst sich nicht lesen");
  return bytes;
}

}  // namespace

std::expected<Bytes, std::string> read_folder_file(const std::filesystem::path& folder, std::string_view name) {
  auto path = join_entry_path(folder, name);
  if (!path) return std::unexpected(fmt::format("{}: {}", path_to_utf8(folder), path.error()));
  return read_whole(*path);
}

std::expected<Bytes, std::string> read_embedded_file(std::span<const AssetItem> files, std::string_view name) {
  for (const AssetItem& file : files) {
    if (file.name != name) continue;
    if (!file.payload) return Bytes{};
    return *file.payload;
  }
  return std::unexpected(fmt::format("{} nicht eingebettet", name));
}

FileSource folder_file_source(std::filesystem::path folder) {
  return [folder = std::move(folder)](std::string_view name) { return read_folder_file(folder, name); };
}

FileSource embedded_file_source(AssetSet files) {
  return [files = std::move(files)](std::string_view name) {
    return read_embedded_file(files ? std::span<const AssetItem>(*files) : std::span<const AssetItem>(), name);
  };
}

}  // namespace bs
