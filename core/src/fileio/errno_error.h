#pragma once
// The error of the last failed C or POSIX call, as an error code.

#include <cerrno>
#include <system_error>

namespace bs {

// errno as a generic error code; EIO where errno was not set.
inline std::error_code errno_error() { return {errno != 0 ? errno : EIO, std::generic_category()}; }

}  // namespace bs
