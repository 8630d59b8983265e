/*
 * Passes on the checked file operations' refusal error, so callers can compare against one value.
 */
#include "fileio/checked_entry.h"
#include "platform/platform.h"

namespace bs::platform {

std::error_code link_refused_error() { return checked::link_refused_error(); }

}  // namespace bs::platform
