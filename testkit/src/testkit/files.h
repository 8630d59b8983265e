#pragma once
// Small file helpers for tests. Game-relative paths are written the game's way, with
// backslashes ("System\dynamic-pc.umd"); on every platform each part becomes a real folder.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace bs::testkit {

using Bytes = std::vector<std::uint8_t>;

// root joined with a backslash-separated relative path.
std::filesystem::path game_path(const std::filesystem::path& root, std::string_view relative);

// Writes bytes (creating parent folders) and reads a whole file; read gives empty on failure.
// A DLL of another program that the test kit wrote for a text (`other_program_dll`) reads as
// that text, so that tests compare such files by what they carry.
void write_file(const std::filesystem::path& path, const Bytes& bytes);
void write_text(const std::filesystem::path& path, std::string_view text);
Bytes read_file(const std::filesystem::path& path);
std::string read_text(const std::filesystem::path& path);

Bytes bytes_of(std::string_view text);

// Every file and folder under `root`, by relative path with backslashes; a file maps to its
// bytes as text (as `read_text` gives them), a folder to "<dir>".
using TreeSnapshot = std::map<std::string, std::string>;
TreeSnapshot snapshot_tree(const std::filesystem::path& root);

// The paths whose entries differ between two snapshots, one per line ("missing", "changed",
// "added"): short enough to read in a failure message where whole snapshots are not.
std::string snapshot_diff(const TreeSnapshot& want, const TreeSnapshot& got);

}  // namespace bs::testkit
