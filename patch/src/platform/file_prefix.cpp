#include "platform/file_prefix.h"

#include <algorithm>

#include "fileio/checked_entry.h"

namespace bs::platform {
namespace {

// Whether opening failed because nothing stands at the path or on its way.
bool names_nothing(std::error_code error) {
#ifdef _WIN32
  // ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND
  return error.category() == std::system_category() && (error.value() == 2 || error.value() == 3);
#else
  return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
#endif
}

}  // namespace

std::expected<FilePrefix, std::error_code> read_file_prefix(const std::filesystem::path& path, std::size_t limit) {
  FilePrefix prefix;
  if (const auto facts = checked::shown_facts(path); facts && facts->folder) {
    prefix.kind = FilePrefix::Kind::not_a_file;
    return prefix;
  }
  auto file = checked::open_to_read(path);
  if (!file) {
    if (names_nothing(file.error())) return prefix;
    return std::unexpected(file.error());
  }
  if (!file->on_disk()) {
    prefix.kind = FilePrefix::Kind::not_a_file;
    return prefix;
  }
  prefix.kind = FilePrefix::Kind::file;
  // The buffer grows with what the file holds, up to one byte past the limit: settings files
  // are a few hundred bytes, and a buffer of the whole limit would be cleared for each of them.
  std::size_t done = 0;
  while (done < limit + 1) {
    if (done == prefix.bytes.size()) {
      prefix.bytes.resize(std::min(limit + 1, std::max<std::size_t>(4096, prefix.bytes.size() * 2)));
    }
    const auto got = file->read_some(std::span(prefix.bytes).subspan(done));
    if (!got) return std::unexpected(got.error());
    if (*got == 0) break;
    done += *got;
  }
  prefix.bytes.resize(done);
  return prefix;
}

}  // namespace bs::platform
