#pragma once
// A small reader of 32-bit Windows PE images (PE32) for tests: the file header, the exports,
// the names of the imported DLLs and the version resource. Every offset and count is checked
// against the bytes; a damaged image gives an error text, never a crash.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace bs::testkit {

inline constexpr std::uint16_t kPeMachineI386 = 0x014c;
inline constexpr std::uint16_t kPeFileDll = 0x2000;  // IMAGE_FILE_DLL in the characteristics

struct PeExport {
  std::string name;       // empty for an export by ordinal only
  std::uint32_t ordinal;  // with the ordinal base added, as importers see it
  std::uint32_t rva;      // the code's address; 0 for a forwarder
  std::string forwarder;  // "dll.name" when the export forwards to another DLL
};

struct PeVersionInfo {
  std::uint32_t file_version_ms = 0, file_version_ls = 0;
  std::uint32_t product_version_ms = 0, product_version_ls = 0;
  std::map<std::string, std::string> strings;  // StringFileInfo values of every string table (UTF-8)
};

struct PeImage {
  std::uint16_t machine = 0;
  std::uint16_t characteristics = 0;
  std::vector<PeExport> exports;            // in the order of the export address table
  std::vector<std::string> imported_dlls;   // as the import directory names them
  std::optional<PeVersionInfo> version;     // the first RT_VERSION resource, if any

  bool is_dll() const { return (characteristics & kPeFileDll) != 0; }
  const PeExport* find_export(std::string_view name) const;
};

std::expected<PeImage, std::string> read_pe_image(std::span<const std::uint8_t> bytes);

}  // namespace bs::testkit
