/*
 * Builds and parses the text that ties a failure to one of two files; both directions share the
 * same names and separator, so they cannot drift apart.
 */
#include "dagent/da_file_failure.h"

#include <fmt/format.h>

namespace bs {
namespace {

constexpr std::string_view kUnusable = " unbrauchbar: ";

}  // namespace

std::string_view da_file_name(DaFile file) { return file == DaFile::Common ? "Common.lin" : "CommonTex.lin"; }

std::string da_file_failure(DaFile file, std::string_view detail) {
  return fmt::format("{}{}{}", da_file_name(file), kUnusable, detail);
}

std::optional<DaFileFailure> read_da_file_failure(std::string_view text) {
  for (const DaFile file : {DaFile::Common, DaFile::CommonTex}) {
    const std::string_view name = da_file_name(file);
    // Comparing with the extension keeps "CommonTex.lin" from matching "Common.lin". The shortest
    // match for the latter is 10 + 14 = 24 characters, with an empty detail.
    if (text.size() < name.size() + kUnusable.size() || !text.starts_with(name)) continue;
    if (text.substr(name.size(), kUnusable.size()) != kUnusable) continue;
    return DaFileFailure{file, text.substr(name.size() + kUnusable.size())};
  }
  return std::nullopt;
}

}  // namespace bs
