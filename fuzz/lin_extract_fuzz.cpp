// Arbitrary bytes as a Double Agent .lin: the scan for each of the names the program takes out
// must return a file no longer than the .lin or one of its messages, never read outside the
// bytes or allocate for a length the bytes cannot back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "dagent/lin_extract.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> lin(data, size);
  for (const std::string_view name : {"Ingredients_obj.usx", "Ingredients_Tex.utx", "x"}) {
    const auto file = bs::find_in_lin(lin, name);
    if (file && file->size() > size) std::abort();
    if (!file && file.error().empty()) std::abort();
  }
  return 0;
}
