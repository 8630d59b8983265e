#include "testkit/sheet_assets.h"

#include <memory>
#include <stdexcept>

#include "bild/png.h"

namespace bs::testkit {

AssetItem raw_asset(std::string name, Bytes bytes) {
  return {std::move(name), std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))};
}

AssetItem png_asset(std::string name, const RgbaImage& image) {
  auto png = encode_png(image);
  if (!png) throw std::runtime_error(png.error());
  return raw_asset(std::move(name), std::move(*png));
}

UmdArchive write_container(const std::filesystem::path& path, const UmdBuilder& builder) {
  write_file(path, builder.build());
  auto archive = read_umd_directory(path);
  if (!archive) throw std::runtime_error(display_archive_error(archive.error()));
  return std::move(*archive);
}

}  // namespace bs::testkit
