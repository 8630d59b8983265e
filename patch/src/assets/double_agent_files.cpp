/*
 * Decides whether a build reads the user's own Double Agent files, and turns a failed build's text
 * into the English sentence the user sees. A failure enters through content_failure_text, which
 * tries the Double Agent wording first and falls back to the general translation.
 * double_agent_file_not_used works the other way and recovers the file from a finished sentence,
 * so its search strings and the wording must change together.
 */
#include "assets/double_agent_files.h"

#include <fmt/format.h>

#include "auswahl/launcher_settings.h"
#include "dagent/da_file_failure.h"
#include "dagent/da_sources.h"
#include "report/reader_detail.h"
#include "text/utf8.h"

namespace bs {

bool reads_users_double_agent_files(const AssetStore& store) { return !store.holds_any(AssetTable::DoubleAgent); }

bool built_in_store_reads_users_double_agent_files() {
  const auto store = AssetStore::built_in();
  // A store that cannot be opened counts as one without a Double Agent set; the order of the test
  // also keeps *store from being read when it holds no value.
  return !store || reads_users_double_agent_files(*store);
}

std::optional<std::string> double_agent_failure_text(std::string_view failure,
                                                     const std::optional<std::filesystem::path>& program_folder) {
  const auto failed = read_da_file_failure(failure);
  if (!failed) return std::nullopt;
  const std::string_view name = da_file_name(failed->file);
  const std::string detail = english_detail(failed->detail);
  const std::optional<std::filesystem::path> path =
      program_folder ? find_da_file(*program_folder, name) : std::nullopt;
  // Without a program folder there was nowhere to look, so the file is not called missing and the
  // sentence below goes without a path.
  if (program_folder && !path) {
    return fmt::format(
        "Double Agent's {} is not beside the linked SplinterCell4.exe in {}: copy it there or link another Double "
        "Agent (detail: {}).",
        name, path_to_utf8(*program_folder), detail);
  }
  const std::string where = path ? fmt::format(" ({})", path_to_utf8(*path)) : std::string();
  return fmt::format(
      "Double Agent's {}{} could not be used; it may be damaged or from another version: {} or link another Double "
      "Agent (detail: {}).",
      name, where, mend_double_agent_file(), detail);
}

std::optional<DaFile> double_agent_file_not_used(std::string_view text) {
  for (const DaFile file : {DaFile::Common, DaFile::CommonTex}) {
    // "Double Agent's Common.lin (<path>) could not be used", as worded above; the path is
    // followed by the words, so a path holding them does not count.
    const std::string lead = fmt::format("Double Agent's {} (", da_file_name(file));
    // A sentence written without a path has no bracket after the file name, so it does not match
    // and the result is nothing.
    const std::size_t at = text.find(lead);
    if (at == std::string_view::npos) continue;
    if (text.find(") could not be used; it may be damaged", at + lead.size()) != std::string_view::npos) return file;
  }
  return std::nullopt;
}

std::string content_failure_text(std::string_view failure, const std::optional<std::filesystem::path>& program_folder) {
  if (auto on_double_agent_file = double_agent_failure_text(failure, program_folder)) return *on_double_agent_file;
  return with_english_details(english_detail(failure));
}

}  // namespace bs
