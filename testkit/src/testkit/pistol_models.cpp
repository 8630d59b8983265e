#include "testkit/pistol_models.h"

#include <memory>
#include <vector>

#include "testkit/files.h"

namespace bs::testkit {

ObjText& add_service_suppressor(ObjText& obj) { return obj.box({-0.01f, -0.01f, 0.13f}, {0.01f, 0.01f, 0.33f}); }

ServicePistolModels service_pistol_models() {
  ObjText body;
  body.box({-0.01f, -0.0117f, 0.0f}, {0.01f, 0.02f, 0.1f})    // slide: min y at the seam's lower limit
      .box({-0.01f, -0.05f, 0.0f}, {0.01f, -0.0093f, 0.1f})   // frame: max y at the seam's upper limit
      .box({-0.01f, -0.013f, 0.0f}, {0.01f, -0.007f, 0.1f})   // across, middle -0.010: slide
      .box({-0.01f, -0.014f, 0.0f}, {0.01f, -0.008f, 0.1f});  // across, middle -0.011: frame
  ObjText parts;
  add_service_suppressor(parts)
      .box({-0.01f, -0.1f, -0.08f}, {0.01f, -0.02f, -0.02f})       // magazine
      .box({-0.002f, -0.046f, -0.05f}, {0.002f, -0.04f, -0.045f})  // cartridge hidden in the grip
      .box({-0.002f, -0.036f, -0.05f}, {0.002f, -0.03f, -0.045f})  // cartridge that shows
      .box({0.02f, 0.008f, 0.0f}, {0.03f, 0.02f, 0.05f})           // slide part
      .box({-0.005f, -0.005f, 0.08f}, {0.005f, 0.005f, 0.12f})     // barrel: only its front face shows
      .box({0.05f, -0.05f, -0.2f}, {0.06f, -0.04f, -0.1f});        // anything else: frame
  return {body.text(), parts.text()};
}

ObjFiles service_pistol_files() {
  ServicePistolModels models = service_pistol_models();
  return {{"model_0.obj", std::move(models.parts)}, {"model_1.obj", std::move(models.body)}};
}

ObjFiles fiveseven_models() {
  const float unit = 1.0f / 13.4874f;
  ObjText parts;
  parts.box({-0.05f, -0.7f, 0.0f}, {0.05f, -0.3f, 0.2f})               // magazine: reaches below y -0.556
      .box({-0.1f, 0.31f, -0.5f}, {0.1f, 0.4f, 0.5f})                  // slide
      .box({-0.1f, -0.3f, -0.5f}, {0.1f, 0.3f, 0.5f})                  // frame
      .triangle({0, 0.1f, 0.5f}, {0.01f, 0.3f, 0.5f}, {0, 0.4f, 0.6f})   // magazine, cut at y 0.2
      .triangle({0, 0.3f, 0.5f}, {0.01f, 0.35f, 0.5f}, {0, 0.4f, 0.6f})  // magazine, wholly above 0.2
      .triangle({2, 2, 2}, {2.0000002f, 2, 2}, {2, 3, 2});               // two corners weld: no island
  return {
      {"model_0.obj", parts.text()},
      {"model_1.obj", ObjText().box({-0.1f, -0.2f, 0.0f}, {0.1f, 0.0f, 0.3f}).text()},
      {"model_2.obj", ObjText().box({0, 0, 0}, {unit, unit, unit}).text()},
      {"model_3.obj", ObjText().box({-0.02f, -0.02f, -1.0f}, {0.02f, 0.02f, -0.2f}).text()},
  };
}

AssetSet obj_asset_set(const ObjFiles& files) {
  auto items = std::make_shared<std::vector<AssetItem>>();
  for (const auto& [name, text] : files) {
    items->push_back({name, std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end())});
  }
  return items;
}

void write_obj_files(const std::filesystem::path& folder, const ObjFiles& files) {
  for (const auto& [name, text] : files) write_text(folder / name, text);
}

}  // namespace bs::testkit
