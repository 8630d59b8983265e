/*
 * Fetches a file's bytes by name from a folder or from a list in memory, behind one callable type.
 * Each factory wraps its reader in a closure holding its own path or set, so the source outlives
 * the caller's variables.
 */
#include "neuwaffen/file_source.h"

#include <utility>

#include <fmt/format.h>

#include "fileio/whole_file.h"
#include "loose/entry_path.h"
#include "text/utf8.h"

namespace bs {
namespace {

using Bytes = std::vector<std::uint8_t>;

}  // namespace

std::expected<Bytes, std::string> read_folder_file(const std::filesystem::path& folder, std::string_view name) {
  // A name refused here never reaches the file read.
  auto path = join_entry_path(folder, name);
  if (!path) return std::unexpected(fmt::format("{}: {}", path_to_utf8(folder), path.error()));
  return read_whole_file(*path);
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
    // An empty set handle must not be dereferenced, so it becomes an empty span.
    return read_embedded_file(files ? std::span<const AssetItem>(*files) : std::span<const AssetItem>(), name);
  };
}

}  // namespace bs
