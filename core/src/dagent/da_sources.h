#pragma once
// The user's Double Agent files as sources of the content build: finding Common.lin and
// CommonTex.lin under the Double Agent folder and taking the object package
// (Ingredients_obj.usx) and the texture package (Ingredients_Tex.utx) out of them.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bausatz/build_context.h"
#include "loose/file_ops.h"

namespace bs {

// The first of folder\name, folder\System\name, folder\SCDA-Offline\name and
// folder\SCDA-Offline/System\name that exists (file or folder); nothing when none does.
std::optional<std::filesystem::path> find_da_file(const std::filesystem::path& folder, std::string_view name);

// Whether the .lin at `path`, named `lin_name` ("Common.lin" or "CommonTex.lin"), reads as the
// build reads it: the package the build takes out of it (Ingredients_obj.usx or
// Ingredients_Tex.utx) is there and parses as an Unreal package. The error says in English what
// is wrong: "{path}: the file cannot be read ({reason})", "{path}: {package} is not in the .lin
// file" or "{path}: {package} in it is not a readable package".
std::expected<void, std::string> check_da_lin(const std::filesystem::path& path, std::string_view lin_name,
                                              FileOps& files);
std::expected<void, std::string> check_da_lin(const std::filesystem::path& path, std::string_view lin_name);

// "{}: {}": the path and the operating system's text for the error.
std::string da_file_error(const std::filesystem::path& path, std::error_code error);

// Fills the context's object package (da_daten) and texture package (da_texture_package) from
// Common.lin and CommonTex.lin under da_ordner, when they are empty and no bundle is present,
// and keeps the CommonTex.lin bytes in da_texture_lin. Returns the report lines, or the first
// error's text; a package stored before the error stays in the context. A missing CommonTex.lin
// is a report line, not an error: the meshes can still be converted.
std::expected<std::vector<std::string>, std::string> load_da_packages(BuildContext& context, FileOps& files);
std::expected<std::vector<std::string>, std::string> load_da_packages(BuildContext& context);

}  // namespace bs
