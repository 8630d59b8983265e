#pragma once
// The edits of apply_package_edits in one pass: the package's object data is held as a list of
// stretches (bytes of the input, new data of an object, appended data) that each edit changes,
// and the new package is written once at the end.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "upkg/package.h"
#include "upkg/package_edit.h"

namespace bs {

// The result of the edits applied in list order, byte for byte what they give applied one at a
// time to the parsed result of the one before; nothing where one pass cannot promise that: the
// bytes are not the package that `package` describes, object data overlaps or does not lie
// between the end of the names and the import table, or an edit would be refused or its result
// would not parse again (the caller then applies the edits one at a time, which gives the error).
std::optional<std::vector<std::uint8_t>> edit_package_in_one_pass(const Package& package,
                                                                  std::span<const std::uint8_t> bytes,
                                                                  std::span<const PackageEdit> edits);

}  // namespace bs
