#pragma once
// Reading loose files back: proves that what lies on disk is what the build made, and that the
// packages and DDS files among them still read as such, with the static meshes' jump marks in
// place for where their bodies lie.

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "loose/file_ops.h"
#include "loose/loose_files.h"

namespace bs {

// What a read-back found: the files checked (every name), the packages among them that read as
// packages, the static mesh jump marks found right, the DDS files that read as DDS.
struct LooseCheckTotals {
  std::size_t files = 0;
  std::size_t packages = 0;
  std::size_t marks = 0;
  std::size_t dds = 0;

  friend bool operator==(const LooseCheckTotals&, const LooseCheckTotals&) = default;
};

// The checks of check_loose_files, giving their totals instead of the report line.
std::expected<LooseCheckTotals, std::string> check_loose_file_totals(const std::filesystem::path& folder,
                                                                     std::span<const std::string> names,
                                                                     std::span<const LooseFile> files,
                                                                     FileOps& ops = real_file_ops());

// Checks names[i] under `folder` against files[i] (as many pairs as the shorter list holds):
// equal bytes first, then by the kind after the name's last dot: "usx", "utx" and "ukx" parse as
// packages whose objects lie inside the file ("usx" also with right static mesh jump marks),
// "dds" reads as a DDS file. Gives the one summary line
// "Lose Dateien nachgelesen: {} Dateien bytegleich, {} Pakete lesbar, {} Sprungmarken stimmen, {} DDS lesbar",
// or the message of the first file that fails.
std::expected<std::vector<std::string>, std::string> check_loose_files(const std::filesystem::path& folder,
                                                                       std::span<const std::string> names,
                                                                       std::span<const LooseFile> files,
                                                                       FileOps& ops = real_file_ops());

}  // namespace bs
