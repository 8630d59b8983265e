#pragma once
// Writing the content container: a complete new container built from an existing one with
// some entries replaced, and the one-byte rename of an entry inside the container's directory.
// Neither keeps anything; both report failures as ArchiveError.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fileio/output_file.h"
#include "fileio/spliced_output.h"
#include "umd/umd_archive.h"

namespace bs {

// New bytes for one entry, named by its full stored name (ASCII case ignored, no trailing-path
// matching). The bytes are borrowed from the caller.
struct UmdReplacement {
  std::string name;
  std::span<const std::uint8_t> data;
};

// Size of the one copy buffer through which untouched entries are streamed where the system
// cannot move them itself.
inline constexpr std::size_t kUmdCopyBufferSize = 8 * 1024 * 1024;

// Writes a new container at `output`: every entry in the order of its old offset, each at the
// next multiple of 16 (zero bytes between), replaced entries with their new bytes and the others
// copied from the archive's file; then the directory in the archive's own order and the footer
// with the archive's fourth and fifth words. The source file is only read.
//
// Refused before anything is opened: a replacement naming no entry ("Eintrag nicht gefunden:
// {}"), an output that is the source container itself, and a result whose offsets or sizes do
// not fit the format's u32 fields (4 GiB). After a failed write the output is left as far as it
// got; the caller deletes it.
std::expected<void, ArchiveError> write_umd_container(const UmdArchive& archive,
                                                      std::span<const UmdReplacement> replacements,
                                                      const std::filesystem::path& output);

// How the rewrite opens its output: first the spliced writer, through which the system moves the
// kept entries itself (output path, source container, size of the new container); where the
// system cannot do that, the writer of the copy buffer (output path).
struct UmdOutputOpeners {
  std::function<std::expected<std::unique_ptr<SplicedOutput>, std::error_code>(
      const std::filesystem::path&, const std::filesystem::path&, std::uint64_t)>
      spliced = open_spliced_output;
  std::function<std::expected<std::unique_ptr<OutputFile>, std::error_code>(const std::filesystem::path&)> buffered =
      open_output_file;
};

// The same through the given openers; every pair of them gives the same bytes.
std::expected<void, ArchiveError> write_umd_container(const UmdArchive& archive,
                                                      std::span<const UmdReplacement> replacements,
                                                      const std::filesystem::path& output,
                                                      const UmdOutputOpeners& open);

struct UmdRename {
  std::uint64_t position = 0;  // absolute file position of the changed byte
  std::uint8_t previous = 0;   // the byte that stood there

  friend bool operator==(const UmdRename&, const UmdRename&) = default;
};

// Changes the byte just before the last dot of the stored name of the first entry whose file
// name (after the last slash or backslash) equals `file_name` (ASCII case ignored), inside the
// container file itself. The stored name must occur exactly once in the directory bytes. Writes
// exactly one byte; calling it again with the returned byte restores the file.
std::expected<UmdRename, ArchiveError> rename_umd_entry_in_place(const std::filesystem::path& container,
                                                                 std::string_view file_name, std::uint8_t byte);

// How the rename writes its one byte into the existing container: path, absolute position, bytes;
// the system's error on failure.
using UmdByteWriter = std::function<std::error_code(const std::filesystem::path&, std::uint64_t,
                                                    std::span<const std::uint8_t>)>;

// The same with the byte written through `write` (the plain form writes it straight to the file).
std::expected<UmdRename, ArchiveError> rename_umd_entry_in_place(const std::filesystem::path& container,
                                                                 std::string_view file_name, std::uint8_t byte,
                                                                 const UmdByteWriter& write);

// Every offset at which `pattern` occurs in `bytes`, ascending, overlaps included; none for an
// empty pattern or a buffer shorter than the pattern.
std::vector<std::size_t> find_all_pattern_offsets(std::span<const std::uint8_t> bytes,
                                                  std::span<const std::uint8_t> pattern);

}  // namespace bs
