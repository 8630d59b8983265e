/*
 * Puts built files into a target folder at the paths their container entries have. The overloads
 * of write_loose_files first turn every given name into the container's stored name and then pass
 * both lists, paired by index, to write_loose_files_as. That function makes the parent folder,
 * writes a temporary file beside the target and renames it into place, one file after the other.
 * The report is the caller's and grows by one line per finished file, so after a failure it still
 * lists those already in place.
 */
#include "loose/loose_files.h"

#include <fmt/format.h>

#include "loose/entry_path.h"
#include "text/utf8.h"
#include "umd/umd_archive.h"

namespace bs {
namespace {

// The shared shape of the file operation failures here: the path that the failed step worked on,
// then the reason.
std::string os_failure(const FileOps& ops, const std::filesystem::path& path, std::error_code error) {
  return fmt::format("{}: {}", path_to_utf8(path), file_error_reason(ops, error));
}

}  // namespace

std::expected<void, std::string> write_loose_files_as(FileOps& ops, const std::filesystem::path& target_folder,
                                                      std::span<const LooseFile> files,
                                                      std::span<const std::string> stored_names,
                                                      std::vector<std::string>& report) {
  const std::size_t count = std::min(files.size(), stored_names.size());
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& name = stored_names[i];
    // Checked per file, just before its own write: a refused name at position 2 leaves file 1
    // written and reported.
    const auto path = join_entry_path(target_folder, name);
    if (!path) return std::unexpected(path.error());
    const std::filesystem::path parent = path->parent_path();
    if (!parent.empty()) {
      if (const std::error_code error = ops.create_folders(parent)) return std::unexpected(os_failure(ops, parent, error));
    }
    // The temporary name swaps the extension, "Ingredients_Obj.usx" becoming
    // "Ingredients_Obj.bs-tmp" in the same folder. Files that differ just in extension share it,
    // which works because one is renamed away before the next is written.
    const std::filesystem::path temp = loose_temp_path(*path);
    // A leftover of an interrupted build goes first: the temporary file is always made new.
    ops.remove_file(temp);
    // The removal's result above is ignored since a missing leftover is the normal case; a
    // leftover that could not be removed makes this call fail, as it refuses an existing path.
    if (const std::error_code error = ops.write_new_file(temp, files[i].bytes)) {
      // A half-written temporary file is of no use to anyone; the target is left as it was.
      ops.remove_file(temp);
      return std::unexpected(os_failure(ops, temp, error));
    }
    // Most often the target does not exist yet; the rename below replaces it anyway.
    ops.remove_file(*path);
    // This message names the target, while a failed write names the temporary file.
    if (const std::error_code error = ops.rename_file(temp, *path)) {
      ops.remove_file(temp);
      return std::unexpected(os_failure(ops, *path, error));
    }
    report.push_back(fmt::format("Lose Datei: {} ({} B)", name, files[i].bytes.size()));
  }
  return {};
}

std::expected<std::vector<std::string>, std::string> write_loose_files(const std::filesystem::path& container_path,
                                                                       const std::filesystem::path& target_folder,
                                                                       std::span<const LooseFile> files,
                                                                       std::vector<std::string>& report,
                                                                       FileOps& ops) {
  const auto archive = read_umd_directory(container_path);
  if (!archive) return std::unexpected(display_archive_error(archive.error()));
  return write_loose_files(*archive, target_folder, files, report, ops);
}

std::expected<std::vector<std::string>, std::string> write_loose_files(const UmdArchive& archive,
                                                                       const std::filesystem::path& target_folder,
                                                                       std::span<const LooseFile> files,
                                                                       std::vector<std::string>& report,
                                                                       FileOps& ops) {
  std::vector<std::string> stored;
  stored.reserve(files.size());
  // Kept as a loop of its own before any writing: resolving and writing in one pass would leave
  // the earlier files behind when a later name is missing or ambiguous.
  for (const LooseFile& file : files) {
    auto name = find_container_entry(archive, file.name);
    if (!name) return std::unexpected(std::move(name.error()));
    stored.push_back(std::move(*name));
  }
  if (auto written = write_loose_files_as(ops, target_folder, files, stored, report); !written) {
    return std::unexpected(std::move(written.error()));
  }
  return stored;
}

}  // namespace bs
