#pragma once
// Writes small but real Unreal Engine 2 packages from the format rules, in the plain layout or
// the SCX layout, for tests and fuzz seeds. The file is laid out as the game's packages are:
// header, name table, object data, import table, export table.
//
//   PackageBuilder b(PackageLayout::Scx);
//   const auto mesh = b.add_export("StaticMesh", "Rifle", bytes);  // imports Engine.StaticMesh
//   b.add_export("Texture", "RifleSkin", other, mesh);              // outer: the mesh
//   Bytes package = b.build();

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/files.h"

namespace bs::testkit {

enum class PackageLayout { Plain, Scx };

class PackageBuilder {
 public:
  // Version 129 is what the game's own packages carry; versions below 64 use terminated names.
  explicit PackageBuilder(PackageLayout layout = PackageLayout::Plain, std::uint16_t version = 129,
                          std::uint16_t licensee = 0);

  // Adds a name (or finds it; names are unique, compared byte for byte) and gives its index.
  std::int64_t add_name(std::string_view name);
  // Adds the name once more, even when the table has it already, and gives the new index: real
  // packages sometimes list a name twice (often "None").
  std::int64_t add_name_again(std::string_view name);

  // Adds an import and gives its object index (-1 for the first import).
  std::int64_t add_import(std::string_view class_package, std::string_view class_name, std::string_view object_name,
                          std::int32_t outer = 0);

  // The object index of the import of a class `name` from `package` (Core.Package `package`
  // outer, Core.Class `name`), adding both imports when they are not there yet.
  std::int64_t class_import(std::string_view name, std::string_view package = "Engine");

  // Adds an export with its serial data and gives its object index (1 for the first export).
  // The text form imports the class through class_import; the index form takes any object
  // index (0 for a class defined by the package itself).
  std::int64_t add_export(std::string_view class_name, std::string_view object_name, Bytes data,
                          std::int32_t outer = 0, std::uint32_t object_flags = 0x00070004);
  std::int64_t add_export_with_class(std::int64_t class_index, std::string_view object_name, Bytes data,
                                     std::int32_t outer = 0, std::uint32_t object_flags = 0x00070004,
                                     std::int64_t super_index = 0);

  void set_package_flags(std::uint32_t flags) { package_flags_ = flags; }
  // SCX only: the header text (stored inverted) and the word at 12 that readers carry along.
  void set_scx_text(std::optional<std::string> text) { scx_text_ = std::move(text); }
  void set_scx_word(std::uint32_t word) { scx_word_ = word; }

  // The whole package. Export serial offsets point at the data as laid out here.
  Bytes build() const;

 private:
  struct Import {
    std::int64_t class_package, class_name, object_name;
    std::int32_t outer;
  };
  struct Export {
    std::int64_t class_index, super_index, name_index;
    std::int32_t outer;
    std::uint32_t flags;
    Bytes data;
  };

  PackageLayout layout_;
  std::uint16_t version_;
  std::uint16_t licensee_;
  std::uint32_t package_flags_ = 0x00000001;
  std::uint32_t scx_word_ = 0;
  std::optional<std::string> scx_text_ = std::string("Brisca test package");
  std::vector<std::string> names_;
  std::vector<Import> imports_;
  std::vector<Export> exports_;
};

// The package with its last export's serial size changed, for a range that leaves the package:
// the export table ends a package this builder wrote, and its last entry ends with the compact
// size and offset.
Bytes with_last_export_size(Bytes package, std::int64_t size);

}  // namespace bs::testkit
