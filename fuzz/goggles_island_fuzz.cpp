// Arbitrary bytes as ESam.ukx for the goggles island search: it fails with a text or returns at
// least one model, each with an island of at least 8 x 8 cells inside the sheet (or none, all
// bounds 0) and footprint corners on the u16 texture scale; every probe line is the hole
// protection's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "samkopf/goggles_island.h"

namespace {

bool inside_sheet(float low, float high) { return low >= 0.0f && high <= 1.0f && (high - low) * 64.0f >= 8.0f; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bs::EnvLookup probe = [](std::string_view name) {
    return name == "BRILLEPROBE" ? std::optional<std::string>("1") : std::nullopt;
  };
  const bs::DiagnosticSink sink = [](std::string_view line) {
    if (!line.starts_with("    Lochschutz: ")) std::abort();
  };
  const auto islands = bs::place_goggles_island(std::span<const std::uint8_t>(data, size), probe, sink);
  if (!islands) {
    if (islands.error().empty()) std::abort();
    return 0;
  }
  if (islands->empty()) std::abort();
  for (const bs::GogglesIsland& island : *islands) {
    if (island.has_island) {
      if (!inside_sheet(island.u0, island.u1) || !inside_sheet(island.v0, island.v1)) std::abort();
    } else if (island.u0 != 0 || island.u1 != 0 || island.v0 != 0 || island.v1 != 0) {
      std::abort();
    }
    for (const bs::UvTriangle& t : island.goggles_uv) {
      for (const auto& corner : t.corners) {
        if (!(corner[0] >= 0.0f && corner[0] < 32.0f && corner[1] >= 0.0f && corner[1] < 32.0f)) std::abort();
      }
    }
  }
  return 0;
}
