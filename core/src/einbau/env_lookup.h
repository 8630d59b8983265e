#pragma once
// How the content build reads developer environment variables: a lookup handed in by the
// caller (the program passes the process environment, tests a table), so that the library
// itself never touches global state. A variable that is unset, or whose value is not valid
// text, gives nothing.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace bs {

using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

}  // namespace bs
