/*
 * Gives readers one way to a package, whether the bytes are the package or a .lin around it, and
 * tells whether export data arrived.
 */
#include "dagent/da_input.h"

#include <algorithm>

#include "dagent/lin_extract.h"
#include "upkg/package.h"

namespace bs {

std::expected<std::span<const std::uint8_t>, std::string> package_or_lin(std::span<const std::uint8_t> bytes,
                                                                         std::string_view name,
                                                                         std::vector<std::uint8_t>& holder) {
  // The tag is compared lowest byte first.
  const bool tagged = bytes.size() >= 4 && bytes[0] == (kPackageTag & 0xFF) &&
                      bytes[1] == ((kPackageTag >> 8) & 0xFF) && bytes[2] == ((kPackageTag >> 16) & 0xFF) &&
                      bytes[3] == (kPackageTag >> 24);
  if (tagged) return bytes;
  auto extracted = find_in_lin(bytes, name);
  if (!extracted) return std::unexpected(std::move(extracted.error()));
  holder = std::move(*extracted);
  // This span points into `holder`, which must outlive it unchanged; a tagged input leaves
  // `holder` untouched.
  return std::span<const std::uint8_t>(holder);
}

bool not_delivered(std::span<const std::uint8_t> data) {
  // Empty data counts as not delivered, since all_of is true for no elements.
  const auto probe = data.first(std::min<std::size_t>(data.size(), 64));
  return std::all_of(probe.begin(), probe.end(), [](std::uint8_t b) { return b == 0; });
}

}  // namespace bs
