/*
 * Reads container entries on demand and holds the changed files until they are handed over. Entry
 * reads share the directory kept in `directory_`; a failed directory read stores nothing, so the
 * next call tries again. take_loose_files moves the bytes out and empties the lists, so it belongs
 * after the last step that changes them.
 */
#include "einbau/build_state.h"

#include <iterator>

#include "bausatz/container_entries.h"

namespace bs {

std::expected<const UmdArchive*, std::string> BuildState::directory() {
  if (!directory_) {
    auto read = read_umd_directory(game_.container);
    if (!read) return std::unexpected(display_archive_error(read.error()));
    directory_ = std::move(*read);
  }
  // Points into this object's own optional, so the pointer must not outlive the state.
  return &*directory_;
}

std::expected<PackageBytes, std::string> BuildState::read_entry(std::string_view name) {
  auto archive = directory();
  if (!archive) return std::unexpected(std::move(archive.error()));
  return read_container_entry(**archive, name);
}

std::expected<PackageBytes, std::string> BuildState::read_entry_named(std::string_view name) {
  auto archive = directory();
  if (!archive) return std::unexpected(std::move(archive.error()));
  return read_umd_entry_named(**archive, name);
}

void BuildState::add_lines(std::vector<std::string> lines) {
  report.insert(report.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
}

std::expected<PackageBytes*, std::string> BuildState::current_tex() {
  if (!ingredients_tex) {
    auto read = read_entry("Ingredients_Tex.utx");
    if (!read) return std::unexpected(std::move(read.error()));
    ingredients_tex = std::move(*read);
  }
  // Edits go straight into the stored bytes, and the package now counts as changed even if the
  // caller edits nothing.
  return &*ingredients_tex;
}

std::vector<LooseFile> BuildState::take_loose_files() {
  std::vector<LooseFile> files = std::move(other_packages);
  other_packages.clear();
  const std::pair<std::optional<PackageBytes>*, std::string_view> packages[] = {
      {&ingredients_obj, "Ingredients_Obj.usx"},
      {&ingredients_tex, "Ingredients_Tex.utx"},
      {&esam, "ESam.ukx"},
      {&esam_tex, "ESam_TEX.utx"},
  };
  for (auto& [bytes, name] : packages) {
    if (*bytes) files.push_back({std::string(name), std::move(**bytes)});
    // A moved-from optional still has a value; without the reset the package would still count as
    // changed.
    bytes->reset();
  }
  for (std::vector<LooseFile>* list : {&hud_files, &map_files, &loading_files}) {
    files.insert(files.end(), std::make_move_iterator(list->begin()), std::make_move_iterator(list->end()));
    list->clear();
  }
  return files;
}

}  // namespace bs
