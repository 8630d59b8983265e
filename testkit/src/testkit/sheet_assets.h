#pragma once
// Inputs of the sheet installers for tests: pictures as named PNG assets the way the asset store
// hands them over, and a container written to disk with its directory read back.

#include <filesystem>
#include <string>
#include <vector>

#include "bausatz/build_context.h"
#include "bild/rgba_image.h"
#include "testkit/files.h"
#include "testkit/umd_builder.h"
#include "umd/umd_archive.h"

namespace bs::testkit {

// A named asset holding the bytes as they are.
AssetItem raw_asset(std::string name, Bytes bytes);

// A named asset holding the picture as a PNG file.
AssetItem png_asset(std::string name, const RgbaImage& image);

// Writes the container to `path` and gives its directory as the program reads it.
UmdArchive write_container(const std::filesystem::path& path, const UmdBuilder& builder);

}  // namespace bs::testkit
