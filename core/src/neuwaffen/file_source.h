#pragma once
// File sources: where the new weapons fetch their model files and pictures by name, either a
// folder the user chose or the files built into the program.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bausatz/build_context.h"

namespace bs {

// Given a file name, the file's whole content, or an error text.
using FileSource = std::function<std::expected<std::vector<std::uint8_t>, std::string>(std::string_view name)>;

// The whole file `name` inside `folder`; on any failure "{}: {}" with the full path and the
// system's reason. A name that is not a plain relative path inside the folder is refused with
// "{}: {}" and the joining rule's reason, so no name reads a file outside the folder.
std::expected<std::vector<std::uint8_t>, std::string> read_folder_file(const std::filesystem::path& folder,
                                                                      std::string_view name);

// A copy of the bytes of the first item named exactly `name` (an item without a payload reads
// as empty), else "{} nicht eingebettet".
std::expected<std::vector<std::uint8_t>, std::string> read_embedded_file(std::span<const AssetItem> files,
                                                                        std::string_view name);

// The sources over a folder and over a shared set of built-in files (a set without entries
// answers every name with "{} nicht eingebettet").
FileSource folder_file_source(std::filesystem::path folder);
FileSource embedded_file_source(AssetSet files);

}  // namespace bs
