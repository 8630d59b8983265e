#pragma once
// Watching allocations in tests: the largest single allocation made while a piece of work runs,
// to show that a reader given a damaged count reserves only what the bytes can hold. Only the
// sanitizer build offers the allocation hooks; elsewhere the work still runs, but the probe
// answers nothing.

#include <cstddef>
#include <functional>
#include <optional>

namespace bs::testkit {

std::optional<std::size_t> largest_allocation_during(const std::function<void()>& work);

}  // namespace bs::testkit
