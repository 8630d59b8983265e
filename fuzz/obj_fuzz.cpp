// Arbitrary text into the OBJ reader and, when it reads, into the builders of the service pistol
// and the FiveSeven: every input must give a model or an error text, never a crash or a hang. A
// model that reads holds positions and triangles, and none of its triangles whose positions all
// exist has two corners at equal positions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "neuwaffen/fiveseven_geometry.h"
#include "neuwaffen/obj_model.h"
#include "neuwaffen/service_pistol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto model = bs::parse_obj(text);
  if (!model) return 0;
  if (model->positions.empty() || model->triangles.empty()) std::abort();
  std::vector<bs::ObjTriangle> again = model->triangles;
  bs::drop_degenerate_obj_triangles(again, model->positions);
  if (again != model->triangles) std::abort();
  if (!bs::check_obj_positions(*model, "fuzz.obj")) return 0;

  (void)bs::build_service_pistol(text, text);
  const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
  auto items = std::make_shared<std::vector<bs::AssetItem>>();
  for (const char* name : {"model_0.obj", "model_1.obj", "model_2.obj", "model_3.obj"}) items->push_back({name, bytes});
  (void)bs::build_fiveseven_geometry(bs::embedded_file_source(std::move(items)), bs::Fassung::Bewaehrt);
  return 0;
}
