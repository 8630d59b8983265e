#pragma once
// The install manifest System\BriscaSpindle\install.ini: the record of every spindle file the
// tool put into a game (created or replacing an original, with the SHA-256 of the bytes it
// wrote), the folders it created, and the content files and folders of the last content build.
// Its presence means the spindle is installed.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace bs {

// The version the install writes into the manifest.
inline constexpr std::string_view kToolVersion = "2.01";

enum class FileOrigin : std::uint8_t {
  created = 0,   // no file was there before
  replaced = 1,  // an original was there; its copy lies in the backup folder
};

struct ManifestFile {
  std::string path;  // relative to the game folder, with backslashes: "System\d3d9.dll"
  FileOrigin origin = FileOrigin::created;
  std::string digest;  // 64 lower-case hex digits; empty in a hand-edited file

  friend bool operator==(const ManifestFile&, const ManifestFile&) = default;
};

struct InstallManifest {
  std::string version;
  std::vector<ManifestFile> files;
  std::vector<std::string> dirs;          // folders the install created
  std::vector<std::string> content;       // content files of the last content build
  std::vector<std::string> content_dirs;  // folders the content build created

  friend bool operator==(const InstallManifest&, const InstallManifest&) = default;
};

// <root>\System\BriscaSpindle\install.ini
std::filesystem::path manifest_path(const std::filesystem::path& root);

// Nothing when there is no manifest (or a folder or link stands in its place). A manifest that
// exists but cannot be read gives an empty one: the game still counts as installed. Malformed
// file lines are read without complaint: an unknown origin is `created`, no digest is empty.
std::optional<InstallManifest> read_install_manifest(const std::filesystem::path& root);

// The file text, every line ending in CR LF; all five sections are always there.
std::string manifest_text(const InstallManifest& manifest);

// Replaces the manifest through a temporary file beside it, so that a failed write never loses
// the record of the backups. The tool folder must exist. The error is the whole message.
std::expected<void, std::string> write_install_manifest(const InstallManifest& manifest,
                                                        const std::filesystem::path& root);

// The form in which the manifest stores a path: relative to `root` when it lies under it (by
// whole components, exact spelling), else the whole path; "/" turned into "\".
std::string manifest_relative_path(const std::filesystem::path& root, const std::filesystem::path& path);

// The path under the game folder that a manifest entry names. The manifest is a file anyone can
// edit, and its entries are deleted or replaced, possibly with administrator rights: an entry
// that is absolute, has a drive letter or a root, has a ".." component, or names the game folder
// itself is refused with a note for the user, and must never be acted on.
std::expected<std::filesystem::path, std::string> manifest_entry_path(const std::filesystem::path& root,
                                                                      std::string_view relative);

// The digest text of a file's bytes, read in chunks.
std::expected<std::string, std::error_code> file_sha256_hex(const std::filesystem::path& path);

}  // namespace bs
