// The asset packer: a build-time program that packs a folder of payloads into the asset store.
// Each file's path below the folder, with forward slashes, must be an entry name of the store's
// tables; a file with any other name is refused, so no payload reaches the store under a name
// the program does not know. Names the folder lacks are simply absent from the store.
// An entry whose name is also the folder of other entries (the knife model `messer_neu`, whose
// sheets are `messer_neu/blatt/...`) lies inside that folder in a file named "_".
// Usage: bs_asset_packer <folder> <store file>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "assets/asset_pack.h"
#include "assets/asset_tables.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <folder> <store file>\n", argv[0]);
    return 2;
  }
  const fs::path folder = argv[1];
  std::map<std::string, std::uint32_t> ids;
  for (const bs::AssetTable table : bs::kAllAssetTables) {
    const auto& names = bs::asset_table_names(table);
    for (std::size_t i = 0; i < names.size(); ++i) {
      ids[names[i]] = bs::asset_table_first_id(table) + static_cast<std::uint32_t>(i);
    }
  }

  std::map<std::uint32_t, bs::PackedAsset> found;  // in id order
  std::error_code ec;
  if (fs::is_directory(folder, ec)) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      if (entry.path().filename().string().starts_with(".")) continue;  // .gitkeep and the like
      std::string name = fs::relative(entry.path(), folder).generic_string();
      if (name.ends_with("/_")) name.resize(name.size() - 2);
      const auto id = ids.find(name);
      if (id == ids.end()) {
        std::fprintf(stderr, "asset packer: %s is not an entry of the asset store\n", name.c_str());
        return 1;
      }
      std::ifstream in(entry.path(), std::ios::binary);
      std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      found[id->second] = bs::PackedAsset{id->second, name, std::move(bytes)};
    }
  }
  std::vector<bs::PackedAsset> entries;
  for (auto& [id, asset] : found) entries.push_back(std::move(asset));
  const std::vector<std::uint8_t> store = bs::pack_asset_store(entries);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(store.data()), static_cast<std::streamsize>(store.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "asset packer: %s could not be written\n", argv[2]);
    return 1;
  }
  std::printf("asset store %s: %zu entries\n", argv[2], entries.size());
  return 0;
}
