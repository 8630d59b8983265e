// Arbitrary bytes into the package reader: every input must give a Package or a PackageError,
// never a crash, a hang or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <span>

#include "upkg/package.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  auto package = bs::parse_package(bytes);
  if (!package) {
    (void)bs::display_package_error(package.error());
    (void)bs::debug_package_error(package.error());
    return 0;
  }
  (void)bs::serial_data_end(package->exports);
  return 0;
}
