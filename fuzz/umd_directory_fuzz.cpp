// Arbitrary bytes as a whole container and as directory bytes alone; every entry that reads is
// then looked up by its name through the index and by walking, and both must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "umd/umd_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  (void)bs::decode_umd_directory(bytes);
  auto archive = bs::parse_umd_file(bytes);
  if (!archive) {
    (void)bs::display_archive_error(archive.error());
    (void)bs::debug_archive_error(archive.error());
    return 0;
  }
  bs::UmdArchive walked = *archive;
  walked.name_index.reset();
  for (const bs::UmdEntry& entry : archive->entries) {
    const std::string_view name = entry.name;
    const std::string_view last = name.substr(name.find_last_of("\\/") == std::string_view::npos ? 0 : name.find_last_of("\\/") + 1);
    for (const std::string_view wanted : {name, last}) {
      if (bs::find_container_entry(*archive, wanted) != bs::find_container_entry(walked, wanted)) std::abort();
    }
  }
  return 0;
}
