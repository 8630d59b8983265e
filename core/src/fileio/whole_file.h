#pragma once
// Reading a whole file into memory, with errors as "<path>: <reason>" texts: the system's text
// for errno when it gave one, otherwise a fallback that says which step failed.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bs {

// "<path>: <the system's text for `error`>", or "<path>: <fallback>" when `error` is 0.
std::string file_error_message(const std::filesystem::path& path, int error, std::string_view fallback);

// The file's bytes. Errors: "<path>: <reason>", the reason being the system's text or "Datei
// laesst sich nicht oeffnen" / "Datei laesst sich nicht lesen".
std::expected<std::vector<std::uint8_t>, std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace bs
