#pragma once
// A writer of the rewritten container that fails as a disk that fills up does: the new file is
// there with the start of its bytes, and the write reports `error`. The system's own way of
// moving the kept entries is refused, so the rewrite always takes this writer.

#include <system_error>

#include "umd/umd_rewrite.h"

namespace bs::testkit {

UmdOutputOpeners failing_container_writer(std::error_code error);

}  // namespace bs::testkit
