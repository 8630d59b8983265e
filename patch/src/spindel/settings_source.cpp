/*
 * Settles whether a settings file in a folder the user names can be taken, and reads its bytes.
 * Both functions join folder and name and classify the entry with `checked::kind_of`, the folder
 * as root. The first turns a link or an unseen entry into words for the user; the second returns
 * bytes, an empty optional or an error code.
 */
#include "spindel/settings_source.h"

#include <fmt/format.h>

#include "fileio/checked_entry.h"
#include "platform/platform.h"
#include "spindel/link_words.h"
#include "text/utf8.h"

namespace bs {

std::optional<std::string> settings_source_refusal(const std::filesystem::path& folder,
                                                   const std::filesystem::path& name) {
  const std::filesystem::path source = folder / name;
  const auto kind = checked::kind_of(folder, source);
  if (kind && *kind == checked::EntryKind::link) {
    return fmt::format(
        "The settings in {} were not taken: {}, and the tool reads no settings through a link. Nothing was changed. "
        "Put a copy of the settings file itself in the link's place (or take the link out of that folder, never what "
        "it leads to, if its settings are not wanted), then install again.",
        path_to_utf8(folder), named_link(source));
  }
  if (!kind && checked::hidden_at(folder, source)) {
    return fmt::format(
        "The settings in {} were not taken: something that the program cannot see stands at {} (under Wine a link "
        "that leads nowhere). Nothing was changed. Remove it by hand, put the settings file itself there if you want "
        "it taken, then install again.",
        path_to_utf8(folder), path_to_utf8(source));
  }
  // Also reached when the lookup failed but `hidden_at` did not claim the entry;
  // `read_settings_source` returns that error if the entry exists.
  return std::nullopt;
}

std::expected<std::optional<std::vector<std::uint8_t>>, std::error_code> read_settings_source(
    const std::filesystem::path& folder, const std::filesystem::path& name) {
  const std::filesystem::path source = folder / name;
  const auto kind = checked::kind_of(folder, source);
  // Must precede the next test, which would otherwise report an entry that exists but could not be
  // classified as missing.
  if (!kind && platform::entry_exists(source)) return std::unexpected(kind.error());
  if (!kind || *kind == checked::EntryKind::folder) return std::optional<std::vector<std::uint8_t>>{};
  auto opened = checked::open_file(folder, source, checked::Access::read);
  if (!opened) return std::unexpected(opened.error());
  auto bytes = opened->read_rest();
  if (!bytes) return std::unexpected(bytes.error());
  // A file of zero bytes gives an engaged optional holding an empty vector, distinct from no file.
  return std::optional<std::vector<std::uint8_t>>(std::move(*bytes));
}

}  // namespace bs
