// Arbitrary bytes into the prebuilt stage reader: every input must give a stage or a message,
// never a crash, a hang or an allocation that the bytes cannot back. What reads is matched by
// every target name it carries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "stages/prebuilt_stage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  auto stage = bs::parse_prebuilt_stage(bytes);
  if (!stage) return 0;
  // Every entry takes at least 77 bytes of the file.
  if (stage->entries.size() > size / 77) std::abort();
  for (const bs::PrebuiltEntry& entry : stage->entries) {
    if (entry.delta.size() > size) std::abort();
    if (bs::entries_matching_name(stage->entries, entry.target).empty()) std::abort();
  }
  const bs::NamedStageBlob blob{"fuzz", bytes};
  if (!bs::parse_prebuilt_stages(std::span(&blob, 1))) std::abort();
  return 0;
}
