#pragma once
// Paths compared by their levels as Windows compares names: the rule every place that asks
// whether two written paths (a manifest's entries, a recorded game folder, a found one) name the
// same thing uses.

#include <string>
#include <string_view>

namespace bs {

// Whether two paths name the same entry as Windows compares names: ASCII letter case, "\" and "/"
// alike, empty and "." levels and the trailing dots and blanks of a level ignored
// ("System.\d3d9.dll" is "system\D3D9.DLL").
bool same_entry(std::string_view a, std::string_view b);

// The one spelling of a path that every path `same_entry` calls the same shares (its levels as
// Windows names them, in lower case, joined by "\"), so that long lists are matched through a set
// rather than one comparison per pair.
std::string entry_key(std::string_view path);

}  // namespace bs
