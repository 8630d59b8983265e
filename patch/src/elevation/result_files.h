#pragma once
// The small files the installer leaves for other programs in the temporary folder, and the rule
// that finds the per-user data folder.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/reply.h"

namespace bs {

// Writes the code in decimal, CR LF, the JSON text and CR LF, creating or replacing the file.
std::expected<void, std::string> write_result_file(const std::filesystem::path& path, const CommandReply& reply);

// `<temporary folder>\brisca-spindle_setup_result.txt`
std::filesystem::path setup_result_path();

// After a failed install or removal: writes the code and the error text (as it stands escaped
// in the JSON) to the setup-result file; after a successful one deletes that file. Errors are
// ignored. Gives the reply unchanged.
CommandReply write_setup_result(CommandReply reply);

// The error text of a reply in its JSON-escaped form, as the setup-result file holds it.
std::string setup_result_error_text(std::string_view json);

// BRISCA_SPINDLE_DATA when set and not empty, else <APPDATA>\Brisca Spindle, else nothing.
std::optional<std::filesystem::path> user_data_dir();

}  // namespace bs
