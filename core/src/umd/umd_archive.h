#pragma once
// Reading the game's content container ("Epic-Archiv", System\dynamic-pc.umd): the 20-byte
// footer at the end of the file, the directory it points to, lookup of an entry by name and
// reading one entry's bytes. Nothing here writes to the container.
//
// Layout: entry data from offset 0; the directory at dir_offset (a compact entry count, then per
// entry a compact name length including the zero terminator, the name bytes and three u32:
// offset, size, flags); the footer (magic, dir_offset, total size, two words kept as they are).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reader/read_error.h"

namespace bs {

inline constexpr std::uint32_t kUmdMagic = 0x9FE3C5A3;
inline constexpr std::size_t kUmdFooterSize = 20;
inline constexpr std::int64_t kMaxUmdEntries = 10'000'000;
inline constexpr std::int64_t kMaxUmdNameLength = 4096;

struct UmdEntry {
  std::string name;      // the stored name up to its first zero byte, as UTF-8 (bad sequences become U+FFFD)
  std::string raw_name;  // the same bytes as stored, so a rewrite gives them back unchanged
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  std::uint32_t flags = 0;

  friend bool operator==(const UmdEntry&, const UmdEntry&) = default;
};

class UmdNameIndex;

struct UmdArchive {
  std::filesystem::path path;  // opened again for every entry read
  std::vector<UmdEntry> entries;  // directory order, not data order
  std::uint64_t file_size = 0;
  std::uint32_t dir_offset = 0;
  std::uint32_t footer_word4 = 0;
  std::uint32_t footer_word5 = 0;
  // Built when the directory is read, so that lookups by name do not walk every entry. Code
  // that changes `entries` afterwards calls index_umd_names again (or drops the index, and
  // lookups walk the entries).
  std::shared_ptr<const UmdNameIndex> name_index;
};

struct ArchiveError {
  enum class Kind : std::uint8_t { Io, KeinArchiv, Lese };

  Kind kind = Kind::Io;
  std::string message;  // Io: the system's error text; KeinArchiv: why the file is no container
  ReadError lese;       // Lese: the directory did not decode

  static ArchiveError io(std::string message) { return {Kind::Io, std::move(message), {}}; }
  static ArchiveError kein_archiv(std::string message) { return {Kind::KeinArchiv, std::move(message), {}}; }
  static ArchiveError from_read(ReadError error) { return {Kind::Lese, {}, std::move(error)}; }

  friend bool operator==(const ArchiveError&, const ArchiveError&) = default;
};

// "E/A-Fehler: {}", "Kein Epic-Archiv: {}" or "Tabellenfehler: {}".
std::string display_archive_error(const ArchiveError& error);
// Io("…"), KeinArchiv("…") or Lese(Ende { … }).
std::string debug_archive_error(const ArchiveError& error);
void PrintTo(const ArchiveError& error, std::ostream* os);

// Reads the footer and the directory of the container at `path`, never the data area.
std::expected<UmdArchive, ArchiveError> read_umd_directory(const std::filesystem::path& path);

// The same over a whole container held in memory; `path` is left empty.
std::expected<UmdArchive, ArchiveError> parse_umd_file(std::span<const std::uint8_t> file);

// Decodes directory bytes (from dir_offset up to the footer) into entries.
std::expected<std::vector<UmdEntry>, ArchiveError> decode_umd_directory(std::span<const std::uint8_t> directory);

// The entry's `size` bytes from `offset`, read from the archive's file (always Io on failure).
std::expected<std::vector<std::uint8_t>, ArchiveError> read_umd_entry(const UmdArchive& archive, const UmdEntry& entry);

// The stored name of the one entry that equals `wanted` or ends with "\" or "/" followed by it,
// ignoring ASCII case; else "{} is not in the container" or "{} matches more than one container
// entry".
std::expected<std::string, std::string> find_container_entry(const UmdArchive& archive, std::string_view wanted);

// The directory index of the first entry whose whole stored name equals `name`, ignoring ASCII
// case (no trailing-path matching); nothing when no entry has that name.
std::optional<std::size_t> find_entry_by_full_name(const UmdArchive& archive, std::string_view name);

// Lookup (as find_container_entry) and entry read in one, in an archive whose directory was read
// before, so that a build reading many entries reads and indexes the directory once; every
// failure as a message text.
std::expected<std::vector<std::uint8_t>, std::string> read_umd_entry_named(const UmdArchive& archive,
                                                                          std::string_view wanted);

// Directory, lookup and entry read in one; every failure as a message text.
std::expected<std::vector<std::uint8_t>, std::string> read_umd_entry_named(const std::filesystem::path& path,
                                                                          std::string_view wanted);

// (Re)builds the archive's name index from its entries.
void index_umd_names(UmdArchive& archive);

}  // namespace bs
