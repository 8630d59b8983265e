#pragma once
// Editing a package without touching the input: the operations take the parsed Package and the
// bytes it came from and build a complete new package. They rely on the layout header, name
// table, object data, import table, export table, in this order in the file; the name table
// stays where it is. Every refusal is KeinPaket and shows as "Kein Unreal-Paket: {}". Many
// edits of one package go through apply_package_edits, which copies the package once for all
// of them; replace_object_data and append_objects are its one-edit forms.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "reader/read_error.h"
#include "upkg/package.h"

namespace bs {

// One object for append_objects: its name (a new name-table entry) and its data.
struct NewObject {
  std::string name;
  std::vector<std::uint8_t> data;
};

// The edits of apply_package_edits. An export number counts in the package as the edits before
// have left it: objects appended by an earlier edit follow the old exports. The bytes are
// borrowed from the caller.
struct ReplaceObjectData {
  std::size_t export_index = 0;
  std::span<const std::uint8_t> data;
};
struct AppendObjects {
  std::size_t template_index = 0;
  std::span<const NewObject> objects;
};
using PackageEdit = std::variant<ReplaceObjectData, AppendObjects>;

// The package with every edit applied in list order: byte for byte what replace_object_data and
// append_objects give when each edit is applied to the parsed result of the one before, and the
// first failure of those steps (an edit's refusal, or a result that does not parse again). No
// edits: the bytes as they are. However many edits there are, the package is copied once; only
// where the layout does not allow that (object data that overlaps or lies inside the header or
// the names, a package that is not what `package` says) are the edits applied one at a time.
std::expected<std::vector<std::uint8_t>, PackageError> apply_package_edits(const Package& package,
                                                                           std::span<const std::uint8_t> bytes,
                                                                           std::span<const PackageEdit> edits);

// The checks replace_object_data makes of the package before it replaces an object, with its
// errors: the tables in order, every object's data inside the file and before the import table,
// and the export table, moved by `growth` bytes (the change in size of the object data), still
// within the u32 offsets. For callers that gather replacements and apply them together but must
// refuse at the one that fails.
std::expected<void, PackageError> check_object_replacement(const Package& package, std::span<const std::uint8_t> bytes,
                                                           std::int64_t growth);

// The package with the data of export `export_index` replaced by `new_data`. Later objects move
// by the difference in size, the import and export tables follow, the export table is written
// anew and the header's import and export offsets are patched; bytes after the old export table
// are dropped. Refuses a target without data, tables out of order, object data reaching into the
// import table, object data outside the file and a result beyond the u32 offsets (4 GiB).
std::expected<std::vector<std::uint8_t>, PackageError> replace_object_data(const Package& package,
                                                                           std::span<const std::uint8_t> bytes,
                                                                           std::size_t export_index,
                                                                           std::span<const std::uint8_t> new_data);

// The SCX package with new objects appended as exports after all existing ones, in list order:
// each gets a new name entry (flags 0x04070010) after the existing names, its data after the
// existing object data, and the template export's class, outer and flags (super 0).
std::expected<std::vector<std::uint8_t>, PackageError> append_objects(const Package& package,
                                                                      std::span<const std::uint8_t> bytes,
                                                                      std::size_t template_index,
                                                                      std::span<const NewObject> objects);

// KeinPaket carrying the ReadError's display text.
PackageError read_error_to_message(const ReadError& error);

}  // namespace bs
