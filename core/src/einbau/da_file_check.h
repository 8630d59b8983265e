#pragma once
// The check of one of the user's Double Agent files against what the content build reads of it,
// object by object: the window and --install tell a file "found" where its package opens, and
// close only the choices whose own objects the build cannot read, so that the verdict, the
// install's plan and the build agree. The file is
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

#include "bausatz/build_context.h"
#include "loose/file_ops.h"

namespace bs {

// The goggles' model in the object package.
inline constexpr std::string_view kDaGogglesModel = "google_SC4";

// An object of a Double Agent file that the build cannot read, and the build's text on it.
struct DaObjectFault {
  std::string object;
  std::string reason;

  friend bool operator==(const DaObjectFault&, const DaObjectFault&) = default;
};

// The Double Agent meshes a build may read from the object package: the weapon parts of every
// sight, magazine and suppressor choice, and the goggles' model.
std::vector<std::string_view> da_meshes_read();

// The weapon parts a build with `context` reads from the object package (the goggles' model is
// not a weapon part and is not among them).
std::vector<std::string_view> da_meshes_read_by(const BuildContext& context);

// One reading of the .lin at `path`, named `lin_name` ("Common.lin" or "CommonTex.lin"), looked
// at as the build reads it. The error where the file as a whole is of no use (it cannot be read,
// or its package does not open): "{path}: the file cannot be read ({reason})", "{path}: {the
// build's text}". Else the objects of Common.lin (`da_meshes_read`) that the build cannot read,
// each with the build's text; the choices that do not read them can still be built from the
// file. CommonTex.lin is judged whole: it gives no faults, only the error.
std::expected<std::vector<DaObjectFault>, std::string> read_da_file_for_build(const std::filesystem::path& path,
                                                                              std::string_view lin_name,
                                                                              FileOps& files);

// Whether the .lin at `path`, named `lin_name` ("Common.lin" or "CommonTex.lin"), holds what
// the build reads of it for every choice. The error, in English with the build's own text as
// detail: "{path}: the file cannot be read ({reason})", "{path}: {the build's text}" (for
// Common.lin, the first object that does not read, where the package opens).
std::expected<void, std::string> check_da_file_for_build(const std::filesystem::path& path,
                                                         std::string_view lin_name, FileOps& files);
std::expected<void, std::string> check_da_file_for_build(const std::filesystem::path& path,
                                                         std::string_view lin_name);

}  // namespace bs
