/*
 * Looks up container entries by the end of their stored name and tallies names in stages and
 * loose-file lists. The overload taking a game parses the directory and passes it to the archive
 * overload, which does the search.
 */
#include "bausatz/container_entries.h"

#include <fmt/format.h>

#include "text/utf8.h"
#include "umd/umd_archive.h"

namespace bs {

std::expected<std::vector<std::uint8_t>, std::string> read_container_entry(const BuildGame& game,
                                                                          std::string_view name) {
  auto archive = read_umd_directory(game.container);
  if (!archive) return std::unexpected(display_archive_error(archive.error()));
  return read_container_entry(*archive, name);
}

std::expected<std::vector<std::uint8_t>, std::string> read_container_entry(const UmdArchive& archive,
                                                                          std::string_view name) {
  for (const UmdEntry& entry : archive.entries) {
    // An empty name is a suffix of every string, so it selects the first entry.
    if (!entry.name.ends_with(name)) continue;
    auto bytes = read_umd_entry(archive, entry);
    // Reading an entry only fails with the system's text (or a file cut short before the entry).
    if (!bytes) return std::unexpected(bytes.error().message);
    // The move hands the buffer over; returning the lvalue would copy the whole entry.
    return std::move(*bytes);
  }
  return std::unexpected(fmt::format("{} steht nicht im Container", name));
}

std::vector<std::string> unique_names_ignore_case(const PrebuiltStage& stage) {
  std::vector<std::string> names;
  for (const PrebuiltEntry& entry : stage.entries) {
    bool seen = false;
    // Each target is compared with the names kept so far, so the work grows with targets times
    // distinct names.
    for (const std::string& kept : names) seen = seen || iequals_ascii(kept, entry.target);
    if (!seen) names.push_back(entry.target);
  }
  return names;
}

std::size_t count_dds_names(std::span<const LooseFile> files) {
  std::size_t count = 0;
  for (const LooseFile& file : files) {
    if (ascii_lower(file.name).ends_with(".dds")) ++count;
  }
  return count;
}

}  // namespace bs
