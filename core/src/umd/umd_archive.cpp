/*
 * Reads a container back to front: the file length gives the place of the footer, the footer that
 * of the directory, and the directory the offset and size of each entry's data. read_umd_directory
 * does this from disk and parse_umd_file from memory; both go through read_footer and
 * decode_umd_directory and end by building the name index. Lookups use that index while its entry
 * count fits the archive, and walk the entries otherwise. Entry data is fetched later by
 * read_umd_entry, which opens the file anew, so no stream stays open between calls.
 */
#include "umd/umd_archive.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <ostream>
#include <system_error>

#include "reader/byte_reader.h"
#include "text/debug_text.h"
#include "text/utf8.h"
#include "umd/umd_name_index.h"

namespace bs {

namespace {

// The smallest directory entry: a one-byte length, a one-byte name and three u32.
constexpr std::size_t kMinDirectoryEntry = 14;

// std::unexpected converts to a std::expected of whatever value type the caller returns, so one
// helper serves functions with different results.
std::unexpected<ArchiveError> fail(ArchiveError error) { return std::unexpected(std::move(error)); }

// The C library's text for the error of the last failed stream operation.
ArchiveError io_error_from_errno(int error) {
  // A stream can fail without setting errno, for instance when a read meets the end of the file;
  // EIO then stands in, so the text never reports success.
  if (error == 0) error = EIO;
  return ArchiveError::io(fmt::format("{} (os error {})", std::generic_category().message(error), error));
}

std::expected<std::ifstream, ArchiveError> open_input(const std::filesystem::path& path) {
  // Cleared first, so that a value left by an earlier call is not reported as the reason for this
  // failure.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(io_error_from_errno(errno));
  return in;
}

// Leaves the stream positioned at its end; whoever reads next has to seek first, as read_at does.
std::expected<std::uint64_t, ArchiveError> stream_length(std::ifstream& in) {
  errno = 0;
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  if (!in || end < 0) return fail(io_error_from_errno(errno));
  return static_cast<std::uint64_t>(end);
}

std::expected<void, ArchiveError> read_at(std::ifstream& in, std::uint64_t offset, std::span<std::uint8_t> out) {
  errno = 0;
  in.seekg(static_cast<std::streamoff>(offset));
  if (in) in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  // A short read counts as a failure, so on success `out` is completely filled. An empty `out`
  // succeeds, which is what lets entries of size 0 be read.
  if (!in || static_cast<std::size_t>(in.gcount()) != out.size()) return fail(io_error_from_errno(errno));
  return {};
}

// Little-endian whatever the host's byte order: A3 C5 E3 9F gives 0x9FE3C5A3. The bytes are
// widened before the shift because a plain byte promotes to int, where a shift by 24 can reach the
// sign bit. The caller guarantees that at + 3 is inside `bytes`.
std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// Checks the footer (the file's last 20 bytes) and gives the archive without entries.
std::expected<UmdArchive, ArchiveError> read_footer(std::uint64_t file_size, std::span<const std::uint8_t> footer) {
  // Callers have already made sure that file_size is at least kUmdFooterSize; otherwise the
  // unsigned subtraction below would wrap to a huge bound.
  UmdArchive archive;
  archive.file_size = file_size;
  const std::uint32_t magic = u32_at(footer, 0);
  if (magic != kUmdMagic)
    return fail(ArchiveError::kein_archiv(
        fmt::format("Kennung 0x{:08X} statt 0x{:08X} am Dateiende (der Kopf dieses Formats steht HINTEN)", magic,
                    kUmdMagic)));
  archive.dir_offset = u32_at(footer, 4);
  archive.footer_word4 = u32_at(footer, 12);
  archive.footer_word5 = u32_at(footer, 16);
  // Equality is refused too, since even an empty directory needs a byte for its count. In a
  // 37-byte file the footer starts at 17, so 16 is the largest offset accepted. Both readers rely
  // on this when they subtract dir_offset to get the directory's length.
  if (archive.dir_offset >= file_size - kUmdFooterSize)
    return fail(ArchiveError::kein_archiv(fmt::format("dir_offset 0x{:08X} liegt hinter der Tabelle", archive.dir_offset)));
  return archive;
}

ArchiveError too_small(std::uint64_t file_size) {
  return ArchiveError::kein_archiv(fmt::format("Datei zu klein ({} Bytes) fuer einen Fussblock", file_size));
}

// Gives the index of the single match. The index and the walk must apply the same rule: whole
// name, or a trailing part that starts right after a separator. The name index is used only if it
// covers as many entries as the archive has now; a change that keeps the count, such as a rename,
// is not noticed here, so the index has to be rebuilt or dropped after it.
std::expected<std::size_t, std::string> find_entry_index(const UmdArchive& archive, std::string_view wanted) {
  const std::string lower = ascii_lower(wanted);
  std::size_t first = 0;
  std::size_t count = 0;
  if (archive.name_index && archive.name_index->entry_count() == archive.entries.size()) {
    const auto matches = archive.name_index->find(lower);
    first = matches.first;
    count = matches.count;
  } else {
    // Two matches already make the name ambiguous, so the walk stops there; `first` keeps the
    // earliest one.
    for (std::size_t i = 0; i < archive.entries.size() && count < 2; ++i) {
      const std::string name = ascii_lower(archive.entries[i].name);
      // The character just before the trailing part must be a separator. For
      // "data\animations\esam.ukx" (24 characters) and "esam.ukx" (8) that is position 15, a
      // backslash, so it matches; for "sam.ukx" it is position 16, an "e", so it does not.
      const bool match = name == lower || (name.size() > lower.size() && name.ends_with(lower) &&
                                           (name[name.size() - lower.size() - 1] == '\\' ||
                                            name[name.size() - lower.size() - 1] == '/'));
      if (match && count++ == 0) first = i;
    }
  }
  if (count == 0) return std::unexpected(fmt::format("{} is not in the container", wanted));
  if (count > 1) return std::unexpected(fmt::format("{} matches more than one container entry", wanted));
  return first;
}

}  // namespace

std::string display_archive_error(const ArchiveError& error) {
  switch (error.kind) {
    case ArchiveError::Kind::Io: return fmt::format("E/A-Fehler: {}", error.message);
    case ArchiveError::Kind::KeinArchiv: return fmt::format("Kein Epic-Archiv: {}", error.message);
    case ArchiveError::Kind::Lese: break;
  }
  // Reached by Lese, the one kind whose details sit in `lese` instead of `message`.
  return fmt::format("Tabellenfehler: {}", display_read_error(error.lese));
}

std::string debug_archive_error(const ArchiveError& error) {
  switch (error.kind) {
    case ArchiveError::Kind::Io: return fmt::format("Io({})", debug_quoted(error.message));
    case ArchiveError::Kind::KeinArchiv: return fmt::format("KeinArchiv({})", debug_quoted(error.message));
    case ArchiveError::Kind::Lese: break;
  }
  return fmt::format("Lese({})", debug_read_error(error.lese));
}

// GoogleTest finds this overload through the argument's namespace and uses it to print an
// ArchiveError in a failed expectation.
void PrintTo(const ArchiveError& error, std::ostream* os) { *os << debug_archive_error(error); }

std::expected<std::vector<UmdEntry>, ArchiveError> decode_umd_directory(std::span<const std::uint8_t> directory) {
  ByteReader r(directory);
  auto count = r.read_compact_index();
  if (!count) return fail(ArchiveError::from_read(count.error()));
  // A compact index is signed, so negative counts are possible and must be refused before the cast
  // to std::size_t below.
  if (*count < 0 || *count > kMaxUmdEntries)
    return fail(ArchiveError::kein_archiv(fmt::format("Unplausible Eintragsanzahl {}", *count)));
  std::vector<UmdEntry> entries;
  // Limits the reservation to what the remaining bytes could hold: a count of 10,000,000 with
  // nothing behind it reserves 0 entries instead of memory for ten million.
  entries.reserve(std::min<std::size_t>(static_cast<std::size_t>(*count), r.remaining() / kMinDirectoryEntry));
  for (std::int64_t i = 0; i < *count; ++i) {
    auto length = r.read_compact_index();
    if (!length) return fail(ArchiveError::from_read(length.error()));
    // Zero is refused because the stored length includes the terminator, and negative lengths must
    // not reach the cast in read_bytes below.
    if (*length < 1 || *length > kMaxUmdNameLength)
      return fail(ArchiveError::from_read(ReadError::unplausibel(fmt::format("Namenslaenge {}", *length))));
    auto stored = r.read_bytes(static_cast<std::size_t>(*length));
    if (!stored) return fail(ArchiveError::from_read(stored.error()));
    UmdEntry entry;
    // Without a zero byte std::find returns the end, and the whole stored name is kept.
    const auto zero = std::find(stored->begin(), stored->end(), std::uint8_t{0});
    entry.raw_name.assign(stored->begin(), zero);
    entry.name = utf8_lossy(entry.raw_name);
    // The order of the pointers is the order of the words in the file; changing it would swap the
    // fields.
    for (std::uint32_t* field : {&entry.offset, &entry.size, &entry.flags}) {
      auto value = r.read_u32();
      if (!value) return fail(ArchiveError::from_read(value.error()));
      *field = *value;
    }
    entries.push_back(std::move(entry));
  }
  // Bytes left over after the last counted entry are ignored.
  return entries;
}

// The index is replaced, not altered, so copies of the archive that share the old one keep it
// unchanged.
void index_umd_names(UmdArchive& archive) { archive.name_index = std::make_shared<const UmdNameIndex>(archive.entries); }

std::expected<UmdArchive, ArchiveError> read_umd_directory(const std::filesystem::path& path) {
  auto in = open_input(path);
  if (!in) return fail(in.error());
  auto file_size = stream_length(*in);
  if (!file_size) return fail(file_size.error());
  // Has to come before the subtraction that finds the footer, which would wrap for a shorter file.
  if (*file_size < kUmdFooterSize) return fail(too_small(*file_size));
  std::uint8_t footer[kUmdFooterSize];
  if (auto read = read_at(*in, *file_size - kUmdFooterSize, footer); !read) return fail(read.error());
  auto archive = read_footer(*file_size, footer);
  if (!archive) return archive;
  // The directory lies between dir_offset and the footer, all of it inside the file just measured.
  std::vector<std::uint8_t> directory(static_cast<std::size_t>(*file_size - kUmdFooterSize - archive->dir_offset));
  if (auto read = read_at(*in, archive->dir_offset, directory); !read) return fail(read.error());
  auto entries = decode_umd_directory(directory);
  if (!entries) return fail(entries.error());
  archive->path = path;
  archive->entries = std::move(*entries);
  index_umd_names(*archive);
  return archive;
}

std::expected<UmdArchive, ArchiveError> parse_umd_file(std::span<const std::uint8_t> file) {
  if (file.size() < kUmdFooterSize) return fail(too_small(file.size()));
  auto archive = read_footer(file.size(), file.last(kUmdFooterSize));
  if (!archive) return archive;
  // read_footer has ensured dir_offset < size - 20, so this subspan is in range and holds at least
  // one byte.
  auto entries = decode_umd_directory(file.subspan(archive->dir_offset, file.size() - kUmdFooterSize - archive->dir_offset));
  if (!entries) return fail(entries.error());
  archive->entries = std::move(*entries);
  index_umd_names(*archive);
  return archive;
}

// The offset is tested first so that the subtraction after it cannot go below zero. Comparing the
// size with the rest of the file also avoids adding two 32-bit fields, where 16 + 0xFFFFFFF0 would
// wrap to 0 and pass. An entry of size 0 at the very end of the file is accepted.
std::expected<std::vector<std::uint8_t>, ArchiveError> read_umd_entry(const UmdArchive& archive, const UmdEntry& entry) {
  auto in = open_input(archive.path);
  if (!in) return fail(in.error());
  auto file_size = stream_length(*in);
  if (!file_size) return fail(file_size.error());
  // Checked before anything is allocated: a damaged directory may name sizes far beyond the file.
  if (entry.offset > *file_size || entry.size > *file_size - entry.offset)
    return fail(ArchiveError::io(fmt::format("Datei endet vor dem Ende des Eintrags ({} Bytes ab Offset {}, Datei hat {} Bytes)",
                                             entry.size, entry.offset, *file_size)));
  std::vector<std::uint8_t> bytes(entry.size);
  if (auto read = read_at(*in, entry.offset, bytes); !read) return fail(read.error());
  return bytes;
}

std::expected<std::string, std::string> find_container_entry(const UmdArchive& archive, std::string_view wanted) {
  auto index = find_entry_index(archive, wanted);
  if (!index) return std::unexpected(index.error());
  return archive.entries[*index].name;
}

std::optional<std::size_t> find_entry_by_full_name(const UmdArchive& archive, std::string_view name) {
  if (archive.name_index && archive.name_index->entry_count() == archive.entries.size()) {
    // Names equal apart from ASCII case share a file name and thus a group in the index, so
    // `whole` is the same first entry that the walk below would find.
    const std::size_t whole = archive.name_index->find(ascii_lower(name)).whole;
    if (whole == UmdNameIndex::kNone) return std::nullopt;
    return whole;
  }
  const auto it = std::find_if(archive.entries.begin(), archive.entries.end(),
                               [&](const UmdEntry& e) { return iequals_ascii(e.name, name); });
  if (it == archive.entries.end()) return std::nullopt;
  return static_cast<std::size_t>(it - archive.entries.begin());
}

std::expected<std::vector<std::uint8_t>, std::string> read_umd_entry_named(const UmdArchive& archive,
                                                                          std::string_view wanted) {
  // A second entry of the same name would have made the lookup ambiguous, so the match found is
  // also the first entry whose name equals the stored name.
  auto index = find_entry_index(archive, wanted);
  if (!index) return std::unexpected(index.error());
  auto bytes = read_umd_entry(archive, archive.entries[*index]);
  // The wanted name is put in front because the ArchiveError itself holds only offsets, sizes or
  // system text.
  if (!bytes) return std::unexpected(fmt::format("{}: {}", wanted, debug_archive_error(bytes.error())));
  return std::move(*bytes);
}

std::expected<std::vector<std::uint8_t>, std::string> read_umd_entry_named(const std::filesystem::path& path,
                                                                          std::string_view wanted) {
  auto archive = read_umd_directory(path);
  if (!archive) return std::unexpected(display_archive_error(archive.error()));
  return read_umd_entry_named(*archive, wanted);
}

}  // namespace bs
