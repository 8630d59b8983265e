#pragma once
// What every reader of Double Agent data shares: it accepts a package itself or a .lin holding
// it, and it recognises an export whose data the .lin extraction did not deliver.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bs {

// The package: `bytes` themselves when at least four of them begin with the package tag, else
// the file `name` taken out of them as a .lin (kept in `holder`), or find_in_lin's error.
std::expected<std::span<const std::uint8_t>, std::string> package_or_lin(std::span<const std::uint8_t> bytes,
                                                                         std::string_view name,
                                                                         std::vector<std::uint8_t>& holder);

// True for empty export data and for data whose first 64 bytes (or all, when fewer) are zero:
// the extraction leaves what no chunk delivered zero.
bool not_delivered(std::span<const std::uint8_t> data);

}  // namespace bs
