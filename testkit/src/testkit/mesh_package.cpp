/*
 * Builds packages whose mesh bodies depend on their own file offset, which is known only once the
 * package is laid out. It therefore builds twice: the first package is parsed for the export
 * offsets and thrown away, and the second is written with them. This holds only while both builds
 * get the same objects, imports and layout.
 */
#include "testkit/mesh_package.h"

#include <stdexcept>

#include "upkg/package.h"

namespace bs::testkit {

namespace {

Bytes build(const std::vector<KitObject>& objects, PackageLayout layout, const std::vector<KitImport>& imports,
            const std::vector<std::int64_t>& offsets) {
  PackageBuilder builder(layout);
  builder.add_name("None");  // name 0: the kit bodies' property lists close with it
  for (const KitImport& import : imports) {
    builder.add_import(import.class_package, import.class_name, import.object_name, import.outer);
  }
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const KitObject& object = objects[i];
    // A mesh wins over raw data when an object has both. `offsets` needs one entry per object,
    // even for raw data, where it is not used.
    Bytes data = object.mesh ? static_mesh_body(*object.mesh, static_cast<std::uint64_t>(offsets[i])) : object.data;
    builder.add_export(object.class_name, object.name, std::move(data));
  }
  return builder.build();
}

}  // namespace

KitObject mesh_object(std::string name, KitStaticMesh mesh) {
  return KitObject{"StaticMesh", std::move(name), std::move(mesh), {}};
}

KitObject data_object(std::string class_name, std::string name, Bytes data) {
  return KitObject{std::move(class_name), std::move(name), std::nullopt, std::move(data)};
}

KitObject mesh_lookalike_object(std::string class_name, std::string name) {
  // Written for offset 0: no object of a package starts there, so the mark is always wrong.
  return data_object(std::move(class_name), std::move(name), static_mesh_body(kit_square_mesh(), 0));
}

Bytes package_with_objects(const std::vector<KitObject>& objects, PackageLayout layout,
                           const std::vector<KitImport>& imports) {
  // Offset 0 serves as a placeholder; the marks written for it are wrong but do not change the
  // body lengths.
  const Bytes first = build(objects, layout, imports, std::vector<std::int64_t>(objects.size(), 0));
  auto package = parse_package(first);
  if (!package) throw std::runtime_error("the kit package does not parse: " + debug_package_error(package.error()));
  std::vector<std::int64_t> offsets;
  // Export i is object i, as build() adds them in order, so these offsets can be indexed by object
  // in the second pass.
  for (const ExportEntry& entry : package->exports) offsets.push_back(entry.serial_offset);
  return build(objects, layout, imports, offsets);
}

}  // namespace bs::testkit
