#pragma once
// The settings files that `--install --take-settings <folder>` copies from the folder the user
// gives. Each is looked at and read as the copy reads it: through the checked operations, with
// that folder as their root, so that a link in the folder is never read through, and a refusal
// names the link where it stands (in the folder given), never the game's file it may lead to.
// The check runs before the install changes anything.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace bs {

// The refusal of the source `<folder>\<name>` when it is a link (a broken one too) or something
// the program cannot see, with the step that keeps the user's settings; nothing for a file, a
// folder (skipped by the copy) or nothing at all.
std::optional<std::string> settings_source_refusal(const std::filesystem::path& folder,
                                                   const std::filesystem::path& name);

// The bytes of the source `<folder>\<name>` as the copy takes them: nothing where no file is there
// to take (missing, or a folder); the error of a link or of a read that failed.
std::expected<std::optional<std::vector<std::uint8_t>>, std::error_code> read_settings_source(
    const std::filesystem::path& folder, const std::filesystem::path& name);

}  // namespace bs
