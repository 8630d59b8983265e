/*
 * Finds the two .lin files in a Double Agent folder, takes one package out of each and puts them
 * into the build context. load_da_packages fills in what the context does not hold yet and returns
 * the log lines for it; the object package is required, while a texture file that is not found is
 * merely noted. check_da_lin tests a single file in the same way but keeps nothing. File contents
 * are read through the FileOps passed in, or the real one in the short overloads, whereas the
 * search for a file asks the file system directly.
 */
#include "dagent/da_sources.h"

#include <fmt/format.h>

#include <memory>

#include "dagent/lin_extract.h"
#include "text/utf8.h"
#include "upkg/package.h"

namespace bs {
namespace {

constexpr std::string_view kObjectLin = "Common.lin";
constexpr std::string_view kTextureLin = "CommonTex.lin";
constexpr std::string_view kObjectPackage = "Ingredients_obj.usx";
constexpr std::string_view kTexturePackage = "Ingredients_Tex.utx";

// Carries the .lin along with the package because the caller keeps both for the textures.
struct LinPackage {
  std::filesystem::path lin_path;
  AssetHandle lin;
  AssetHandle package;
};

// Reads the .lin at `path` whole and takes the named package out of it.
std::expected<LinPackage, std::string> extract_from_lin(FileOps& files, const std::filesystem::path& path,
                                                        std::string_view package_name) {
  auto bytes = files.read_file(path);
  if (!bytes) return std::unexpected(da_file_error(path, bytes.error()));
  // Held by a shared handle so that the context can later take it over without copying the bytes.
  auto lin = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
  auto package = find_in_lin(*lin, package_name);
  if (!package) return std::unexpected(std::move(package.error()));
  return LinPackage{path, std::move(lin), std::make_shared<const std::vector<std::uint8_t>>(std::move(*package))};
}

}  // namespace

std::optional<std::filesystem::path> find_da_file(const std::filesystem::path& folder, std::string_view name) {
  const std::filesystem::path file = path_from_utf8(name);
  // The order matters: the first existing path wins, so a file directly in the folder hides one in
  // a subfolder.
  const std::filesystem::path candidates[] = {
      folder / file,
      folder / "System" / file,
      folder / "SCDA-Offline" / file,
      folder / "SCDA-Offline/System" / file,
  };
  for (const auto& candidate : candidates) {
    std::error_code ec;
    // With an error code, a place that cannot be examined counts as absent and the search goes on
    // instead of throwing.
    if (std::filesystem::exists(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

std::expected<void, std::string> check_da_lin(const std::filesystem::path& path, std::string_view lin_name,
                                              FileOps& files) {
  // Any name other than exactly "CommonTex.lin", case included, selects the object package.
  const std::string_view package_name = lin_name == kTextureLin ? kTexturePackage : kObjectPackage;
  const auto bytes = files.read_file(path);
  if (!bytes) {
    return std::unexpected(
        fmt::format("{}: the file cannot be read ({})", path_to_utf8(path), os_error_text(bytes.error())));
  }
  const auto package = find_in_lin(*bytes, package_name);
  if (!package) return std::unexpected(fmt::format("{}: {}", path_to_utf8(path), package.error()));
  // Goes further than load_da_packages, which stores the extracted bytes without parsing them.
  if (!parse_package(*package)) {
    return std::unexpected(
        fmt::format("{}: {} in it is not a readable package", path_to_utf8(path), package_name));
  }
  return {};
}

std::expected<void, std::string> check_da_lin(const std::filesystem::path& path, std::string_view lin_name) {
  return check_da_lin(path, lin_name, real_file_ops());
}

std::string da_file_error(const std::filesystem::path& path, std::error_code error) {
  return fmt::format("{}: {}", path_to_utf8(path), os_error_text(error));
}

std::expected<std::vector<std::string>, std::string> load_da_packages(BuildContext& context, FileOps& files) {
  std::vector<std::string> lines;
  // Nothing is read when a bundle is set or both packages are already there; the empty list means
  // there is nothing to log.
  if (context.da_buendel || (context.da_daten && context.da_texture_package)) return lines;
  if (!context.da_ordner) {
    // Without a folder, an object package handed in is enough and the textures stay unset. A
    // texture package alone is not, and ends in the error below.
    if (context.da_daten) return lines;
    return std::unexpected(std::string("Double Agent braucht da_ordner oder da_daten"));
  }
  const std::filesystem::path& folder = *context.da_ordner;

  if (!context.da_daten) {
    const auto path = find_da_file(folder, kObjectLin);
    if (!path) return std::unexpected(fmt::format("Common.lin nicht unter {} gefunden", path_to_utf8(folder)));
    auto found = extract_from_lin(files, *path, kObjectPackage);
    if (!found) return std::unexpected(std::move(found.error()));
    // The line has to be made before the move below, which empties the handle whose size it
    // prints.
    lines.push_back(
        fmt::format("Double Agent: Waffenpaket aus {} ({} B)", path_to_utf8(found->lin_path), found->package->size()));
    // The handle to Common.lin itself is not stored and goes away with `found`.
    context.da_daten = std::move(found->package);
  }

  if (!context.da_texture_package) {
    const auto path = find_da_file(folder, kTextureLin);
    // Not an error, unlike a missing Common.lin: the geometry can be built without it. A
    // CommonTex.lin that exists but cannot be read or lacks the package still fails the load, and
    // by then da_daten may already be set.
    if (!path) {
      lines.emplace_back("CommonTex.lin nicht gefunden -- Geometrie kommt, die Blaetter bleiben CT");
      return lines;
    }
    auto found = extract_from_lin(files, *path, kTexturePackage);
    if (!found) return std::unexpected(std::move(found.error()));
    lines.push_back(
        fmt::format("Double Agent: Texturpaket aus {} ({} B)", path_to_utf8(found->lin_path), found->package->size()));
    context.da_texture_package = std::move(found->package);
    // Here the whole .lin is kept as well as the package taken from it.
    context.da_texture_lin = std::move(found->lin);
  }
  return lines;
}

std::expected<std::vector<std::string>, std::string> load_da_packages(BuildContext& context) {
  return load_da_packages(context, real_file_ops());
}

}  // namespace bs
