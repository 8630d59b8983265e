#pragma once
// The user's own Double Agent files beside the linked SplinterCell4.exe: whether a build reads
// them, and the English sentence for a build that failed on one of them. Which of them are there
// is `find_double_agent_files` of the launcher settings. The content build reads these files only
// while the program's asset store holds no Double Agent set of its own.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "assets/asset_store.h"
#include "dagent/da_file_failure.h"

namespace bs {

// Whether a build with this store reads the user's files for its Double Agent choices (it does
// when the store has no Double Agent set).
bool reads_users_double_agent_files(const AssetStore& store);

// The same for the asset store built into this program.
bool built_in_store_reads_users_double_agent_files();

// For a content build failure that names one of the user's Double Agent files, one English
// sentence naming the file and what to do, the build's own text after it as detail:
// "Double Agent's Common.lin (C:\SCDA\Common.lin) could not be used; it may be damaged or from
// another version: {mend_double_agent_file()} or link another Double Agent
// (detail: ...)", the detail in English where it is a reader's failure. Nothing for any other
// failure.
std::optional<std::string> double_agent_failure_text(std::string_view failure,
                                                     const std::optional<std::filesystem::path>& program_folder);

// The user's Double Agent file that a job's text says could not be used (the sentence of
// double_agent_failure_text for a file that is there); nothing where it names none.
std::optional<DaFile> double_agent_file_not_used(std::string_view text);

// Why a content build failed, as the user reads it: the sentence above for one of the user's
// Double Agent files, else the build's text with a reader's failure in it made English.
std::string content_failure_text(std::string_view failure, const std::optional<std::filesystem::path>& program_folder);

}  // namespace bs
