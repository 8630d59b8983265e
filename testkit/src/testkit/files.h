#pragma once
// Small file helpers for tests. Game-relative paths are written the game's way, with
// backslashes ("System\dynamic-pc.umd"); on every platform each part becomes a real folder.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bs::testkit {

using Bytes = std::vector<std::uint8_t>;

// root joined with a backslash-separated relative path.
std::filesystem::path game_path(const std::filesystem::path& root, std::string_view relative);

// Writes bytes (creating parent folders) and reads a whole file; read gives empty on failure.
void write_file(const std::filesystem::path& path, const Bytes& bytes);
void write_text(const std::filesystem::path& path, std::string_view text);
Bytes read_file(const std::filesystem::path& path);
std::string read_text(const std::filesystem::path& path);

Bytes bytes_of(std::string_view text);

}  // namespace bs::testkit
