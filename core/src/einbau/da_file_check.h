#pragma once
// The check of one of the user's Double Agent files against what the content build reads of it,
// for every Double Agent choice: the window and --install tell a file "found" only where the
// build can use it, so that the verdict, the install's plan and the build agree. The file is
// read once, whole, as load_da_packages reads it; the package is taken out as the build takes
// it, and the objects the build reads are looked at through the build's own readers:
//   Common.lin: Ingredients_obj.usx, every weapon part and the goggles' model that a choice
//   reads, each converted as the build converts it, its materials with a place in the game;
//   CommonTex.lin: Ingredients_Tex.utx with at least one weapon sheet the build reads, and the
//   goggles' three sheets out of sc4_Sam.utx and sc4_Sam_PC.utx.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "loose/file_ops.h"

namespace bs {

// The Double Agent meshes a build may read from the object package: the weapon parts of every
// sight, magazine and suppressor choice, and the goggles' model.
std::vector<std::string_view> da_meshes_read();

// Whether the .lin at `path`, named `lin_name` ("Common.lin" or "CommonTex.lin"), holds what
// the build reads of it. The error, in English with the build's own text as detail: "{path}: the
// file cannot be read ({reason})", "{path}: {the build's text}".
std::expected<void, std::string> check_da_file_for_build(const std::filesystem::path& path,
                                                         std::string_view lin_name, FileOps& files);
std::expected<void, std::string> check_da_file_for_build(const std::filesystem::path& path,
                                                         std::string_view lin_name);

}  // namespace bs
