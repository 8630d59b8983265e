/*
 * Reads written files back from disk, compares them with the bytes the build holds, then parses
 * packages and DDS pictures according to the ending of their names. The loop hands one name and
 * one built file at a time to check_one, which reads through the given FileOps and adds to a
 * shared LooseCheckTotals. The first failure ends the run with its message and the totals gathered
 * so far are dropped. The variant with the report line calls the totals variant and formats what
 * it returns.
 */
#include "loose/loose_check.h"

#include <cstdint>
#include <fmt/format.h>

#include "dds/dds.h"
#include "loose/entry_path.h"
#include "staticmesh/mesh_jump_marks.h"
#include "text/utf8.h"
#include "upkg/package.h"

namespace bs {
namespace {

// The text after the name's last dot (the whole name without one), lower-cased.
std::string kind_of(std::string_view name) {
  // The search covers the whole entry path, so a folder's dot counts when the file name has none:
  // "a.b\c" gives "b\c", which matches no kind and is compared by bytes alone.
  const std::size_t dot = name.rfind('.');
  return ascii_lower(dot == std::string_view::npos ? name : name.substr(dot + 1));
}

// A package must parse, hold objects, and every object's data must lie inside the file.
std::expected<void, std::string> check_package(std::string_view name, std::span<const std::uint8_t> bytes) {
  const auto package = parse_package(bytes);
  if (!package) {
    return std::unexpected(
        fmt::format("{} does not read as a package (detail: {})", name, debug_package_error(package.error())));
  }
  if (package->exports.empty()) return std::unexpected(fmt::format("{}: package without objects", name));
  for (const ExportEntry& entry : package->exports) {
    // In unsigned 64 bits a negative offset or size would turn into a huge number, so the range
    // test refuses it too.
    const auto offset = static_cast<std::uint64_t>(entry.serial_offset);
    const auto size = static_cast<std::uint64_t>(entry.serial_size);
    // The first half keeps the sum from wrapping: offset 10 with size UINT64_MAX - 5 would add up
    // to 4 and seem to fit. An object that ends exactly at the file's end passes.
    if (size > UINT64_MAX - offset || offset + size > bytes.size()) {
      return std::unexpected(fmt::format("{}: object {} lies outside the file", name, entry.object_name));
    }
  }
  return {};
}

std::expected<void, std::string> check_one(FileOps& ops, const std::filesystem::path& folder, const std::string& name,
                                           const LooseFile& built, LooseCheckTotals& totals) {
  // A name that would leave the folder is refused here, before anything is read.
  const auto path = join_entry_path(folder, name);
  if (!path) return std::unexpected(path.error());
  const auto bytes = ops.read_file(*path);
  if (!bytes) return std::unexpected(fmt::format("{}: {}", path_to_utf8(*path), file_error_reason(ops, bytes.error())));
  // Vector comparison covers the length as well. From here on the bytes equal the built ones, so a
  // parse failure below lies in what was built, not in the writing.
  if (*bytes != built.bytes) return std::unexpected(fmt::format("{}: the loose file differs from what was built", name));

  const std::string kind = kind_of(name);
  if (kind == "usx" || kind == "utx" || kind == "ukx") {
    if (auto package = check_package(name, *bytes); !package) return package;
    ++totals.packages;
    if (kind == "usx") {
      const auto marks = read_package_static_meshes(*bytes);
      if (!marks) return std::unexpected(fmt::format("{}: its meshes do not read (detail: {})", name, marks.error()));
      // Meshes that read but carry wrong marks are a separate failure from meshes that do not
      // read.
      if (!marks->faults.empty()) {
        return std::unexpected(fmt::format("{}: {} jump marks are wrong", name, marks->faults.size()));
      }
      totals.marks += marks->clean;
    }
  } else if (kind == "dds") {
    const auto texture = read_dds(*bytes);
    if (!texture) {
      return std::unexpected(fmt::format("{} does not read as a DDS picture (detail: {})", name, texture.error()));
    }
    ++totals.dds;
  }
  return {};
}

}  // namespace

std::expected<LooseCheckTotals, std::string> check_loose_file_totals(const std::filesystem::path& folder,
                                                                     std::span<const std::string> names,
                                                                     std::span<const LooseFile> files,
                                                                     FileOps& ops) {
  LooseCheckTotals totals;
  // Counts the names, not the pairs compared: two names with one built file give 2 here, though
  // one file is read.
  totals.files = names.size();
  const std::size_t count = std::min(names.size(), files.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (auto checked = check_one(ops, folder, names[i], files[i], totals); !checked) {
      return std::unexpected(std::move(checked.error()));
    }
  }
  return totals;
}

std::expected<std::vector<std::string>, std::string> check_loose_files(const std::filesystem::path& folder,
                                                                       std::span<const std::string> names,
                                                                       std::span<const LooseFile> files,
                                                                       FileOps& ops) {
  const auto totals = check_loose_file_totals(folder, names, files, ops);
  if (!totals) return std::unexpected(totals.error());
  return std::vector<std::string>{fmt::format(
      "Lose Dateien nachgelesen: {} Dateien bytegleich, {} Pakete lesbar, {} Sprungmarken stimmen, {} DDS lesbar",
      totals->files, totals->packages, totals->marks, totals->dds)};
}

}  // namespace bs
