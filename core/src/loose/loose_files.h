#pragma once
// Loose files: the content build never writes the game's container. Every entry it changes
// leaves the build as a file at the entry's own relative path, written into a staging folder
// through a temporary file and a rename, and read back later to prove that what lies on disk is
// what was built.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "loose/file_ops.h"
#include "umd/umd_archive.h"

namespace bs {

// One file to write: the container entry name it replaces (a bare file name or a trailing path,
// as the build names it) and the bytes built for it.
struct LooseFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// Writes loose file i at stored_names[i] under the target folder, through its ".bs-tmp" file and
// a rename over the target, and appends "Lose Datei: {} ({} B)" for each. The first failure ends
// it with "{}: {}" (path, `file_error_reason`: "the disk is full" and the like where the code
// says so); a temporary file of a failed write or rename is removed.
// Files written before the failure stay (the caller removes the whole staging folder).
std::expected<void, std::string> write_loose_files_as(FileOps& ops, const std::filesystem::path& target_folder,
                                                      std::span<const LooseFile> files,
                                                      std::span<const std::string> stored_names,
                                                      std::vector<std::string>& report);

// Looks every loose file up in the container at `container_path` (by full or trailing name) and
// writes it under the target folder at the entry's stored name, in the stored spelling. Nothing is
// written when one name is missing or matches more than one entry. Gives the stored names, one per
// loose file in the same order, or the first failure's message.
std::expected<std::vector<std::string>, std::string> write_loose_files(const std::filesystem::path& container_path,
                                                                       const std::filesystem::path& target_folder,
                                                                       std::span<const LooseFile> files,
                                                                       std::vector<std::string>& report,
                                                                       FileOps& ops = real_file_ops());

// The same over a directory read before, so that a build reads the container's directory once.
std::expected<std::vector<std::string>, std::string> write_loose_files(const UmdArchive& archive,
                                                                       const std::filesystem::path& target_folder,
                                                                       std::span<const LooseFile> files,
                                                                       std::vector<std::string>& report,
                                                                       FileOps& ops = real_file_ops());

}  // namespace bs
