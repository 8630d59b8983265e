/*
 * Puts together synthetic packages from named kit meshes for the weapon passes. The two larger
 * packages share one object list, add their own objects to its end and close with the untouched
 * mesh, while the wired one builds its short list by itself. Each list then goes to
 * package_with_objects in the order it was filled, so the order of the pushes matters.
 */
#include "testkit/weapon_package.h"

#include <string>
#include <vector>

#include "testkit/mesh_package.h"
#include "testkit/solid_meshes.h"
#include "testkit/weapon_frames.h"

namespace bs::testkit {

namespace {

// The weapon meshes and the texture; the untouched mesh is not among them.
std::vector<KitObject> weapon_objects() {
  // The pushes follow kWeaponMeshNames, with the texture slipped in after the two frames. Nothing
  // here checks that, so a new or moved mesh needs the same change in the header's array.
  std::vector<KitObject> objects;
  const auto add = [&objects](std::string_view name, KitStaticMesh mesh) {
    objects.push_back(mesh_object(std::string(name), std::move(mesh)));
  };
  add("FN2000_SAM_Frame", fn2000_sam_frame().mesh);
  add("FN57_SAM_Frame", fn57_sam_frame().mesh);
  objects.push_back(data_object("Texture", "FN57_SAM_Skin", Bytes(64, 0xA5)));
  add("FN2000_SAM_ReflexSight", fn2000_reflex_sight().mesh);
  add("FN57_SAM_Slide", kit_box_mesh({-8.0f, -1.0f, 2.4f}, {12.0f, 1.0f, 3.4f}));
  add("FN2000_SAM_Grip", kit_box_mesh({2.0f, -1.0f, -4.0f}, {4.0f, 1.0f, 1.0f}));
  add("FN57_SAM_Mag", kit_box_mesh({-2.0f, -0.6f, -4.0f}, {0.0f, 0.6f, 0.0f}));
  // The laser sight reaches out of the bevel's exclusion box at the front and holds the hiding
  // point, so a hidden sight stays inside its bounds.
  add("FN57_SAM_OCPMK2", kit_box_mesh({8.0f, -1.0f, -1.5f}, {13.0f, 1.0f, 0.5f}));
  std::vector<KitPolygon> glow = kit_box_faces({9.0f, kGlowLowY, 2.5f}, {9.5f, 1.61f, 3.0f});
  // Moving the second box's faces into the first list makes one mesh of both dots.
  for (KitPolygon& face : kit_box_faces({9.0f, 1.7f, 2.5f}, {9.5f, 1.8f, 3.0f})) glow.push_back(std::move(face));
  add("FN57_SAM_Glow", kit_solid_mesh(glow));
  add("FN2000_SAM_Stock", kit_box_mesh({-12.0f, -1.5f, 0.0f}, {-4.0f, 1.5f, 4.0f}));
  add("FN2000_SAM_Scope_MK2", kit_box_mesh({-2.0f, -1.0f, -1.9f}, {6.0f, 1.0f, 1.0f}));
  return objects;
}

KitObject untouched_object() {
  return mesh_object(std::string(kUntouchedMeshName), kit_box_mesh({0.0f, -0.2f, 0.0f}, {9.0f, 0.2f, 1.0f}));
}

}  // namespace

Bytes weapon_meshes_package() {
  std::vector<KitObject> objects = weapon_objects();
  objects.push_back(untouched_object());
  return package_with_objects(objects);
}

Bytes da_weapon_meshes_package(std::string_view missing) {
  std::vector<KitObject> objects = weapon_objects();
  // Each box is 3 long but starts only 1 further on, from x 0 to 3 up to x 7 to 10, so they
  // overlap yet no two have the same bounds.
  float x = 0.0f;
  for (const std::string_view name : kDaOnlyMeshNames) {
    objects.push_back(mesh_object(std::string(name), kit_box_mesh({x, -1.0f, -1.0f}, {x + 3.0f, 1.0f, 1.0f})));
    x += 1.0f;
  }
  objects.push_back(untouched_object());
  std::vector<KitImport> imports;
  for (const std::string_view material : kGameWeaponMaterials) {
    // Leaving a material out moves the later ones up: without FN57_SAM, FN2000_SAM_Frame becomes
    // object -1 instead of -2. A name outside the list leaves all ten in.
    if (material != missing) imports.push_back({"Engine", "Shader", std::string(material)});
  }
  return package_with_objects(objects, PackageLayout::Plain, imports);
}

Bytes wired_frames_package(std::size_t lines) {
  const auto wired = [lines](KitStaticMesh mesh) {
    // The mesh needs 1 to 65535 vertices, since the count is a 16-bit divisor below.
    const auto count = static_cast<std::uint16_t>(mesh.vertices.size());
    for (std::size_t i = 0; i < lines; ++i) {
      mesh.wireframe.push_back(static_cast<std::uint16_t>(i % count));
      mesh.wireframe.push_back(static_cast<std::uint16_t>((i + 1) % count));
    }
    return mesh;
  };
  return package_with_objects({mesh_object("FN2000_SAM_Frame", wired(fn2000_sam_frame().mesh)),
                               mesh_object("FN57_SAM_Frame", wired(fn57_sam_frame().mesh)),
                               data_object("Texture", "FN57_SAM_Skin", Bytes(64, 0xA5)), untouched_object()});
}

}  // namespace bs::testkit
