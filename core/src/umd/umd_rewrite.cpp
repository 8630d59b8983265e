#include "umd/umd_rewrite.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <limits>
#include <numeric>
#include <optional>
#include <system_error>

#include "reader/byte_writer.h"
#include "text/utf8.h"

namespace bs {
namespace {

constexpr std::uint32_t kFooterMagic = 0x9FE3C5A3;
constexpr std::uint64_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();

// The operating system's text for the last failed stream operation, with what was being done.
ArchiveError io_failure(std::string_view what, const std::filesystem::path& path) {
  const int code = errno;
  const std::string reason = code != 0 ? std::generic_category().message(code) : std::string("unbekannter Fehler");
  return ArchiveError::io(fmt::format("{} {}: {}", what, path_to_utf8(path), reason));
}

// The entry's name exactly as the directory stores it (before its zero byte).
std::span<const std::uint8_t> raw_name_bytes(const UmdEntry& entry) {
  return {reinterpret_cast<const std::uint8_t*>(entry.raw_name.data()), entry.raw_name.size()};
}

std::uint64_t align16(std::uint64_t pos) { return (pos + 15) & ~std::uint64_t{15}; }

// Where every entry goes in the new container, computed before anything is opened so that a
// result beyond the u32 fields is refused without touching the disk.
struct Layout {
  std::vector<std::size_t> data_order;       // entry indices by old offset, stable
  std::vector<std::uint32_t> new_offsets;    // per entry, directory order
  std::vector<std::uint32_t> new_sizes;      // per entry, directory order
  std::vector<std::uint8_t> directory;
  std::uint32_t dir_offset = 0;
};

std::expected<Layout, ArchiveError> plan_layout(const UmdArchive& archive,
                                                const std::vector<std::optional<std::span<const std::uint8_t>>>& data) {
  Layout layout;
  const std::size_t n = archive.entries.size();
  layout.data_order.resize(n);
  std::iota(layout.data_order.begin(), layout.data_order.end(), std::size_t{0});
  std::stable_sort(layout.data_order.begin(), layout.data_order.end(), [&](std::size_t a, std::size_t b) {
    return archive.entries[a].offset < archive.entries[b].offset;
  });
  layout.new_offsets.resize(n);
  layout.new_sizes.resize(n);
  std::uint64_t pos = 0;
  for (const std::size_t i : layout.data_order) {
    const UmdEntry& entry = archive.entries[i];
    const std::uint64_t size = data[i] ? data[i]->size() : entry.size;
    pos = align16(pos);
    if (size > kMaxU32) {
      return std::unexpected(
          ArchiveError::kein_archiv(fmt::format("Eintrag {} ist zu gross fuer den Container ({} Bytes)", entry.name, size)));
    }
    if (pos > kMaxU32) {
      return std::unexpected(ArchiveError::kein_archiv(
          fmt::format("Container waere groesser als 4 GiB: {} beginnt bei {}", entry.name, pos)));
    }
    layout.new_offsets[i] = static_cast<std::uint32_t>(pos);
    layout.new_sizes[i] = static_cast<std::uint32_t>(size);
    pos += size;
  }

  write_compact_index(static_cast<std::int64_t>(n), layout.directory);
  for (std::size_t i = 0; i < n; ++i) {
    const UmdEntry& entry = archive.entries[i];
    const std::span<const std::uint8_t> name = raw_name_bytes(entry);
    write_compact_index(static_cast<std::int64_t>(name.size()) + 1, layout.directory);
    append_bytes(layout.directory, name);
    append_u8(layout.directory, 0);
    append_u32(layout.directory, layout.new_offsets[i]);
    append_u32(layout.directory, layout.new_sizes[i]);
    append_u32(layout.directory, entry.flags);
  }
  const std::uint64_t total = pos + layout.directory.size() + 20;
  if (total > kMaxU32) {
    return std::unexpected(
        ArchiveError::kein_archiv(fmt::format("Container waere groesser als 4 GiB ({} Bytes)", total)));
  }
  layout.dir_offset = static_cast<std::uint32_t>(pos);
  return layout;
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  const bool same = std::filesystem::equivalent(a, b, ec);
  return !ec && same;
}

}  // namespace

std::expected<void, ArchiveError> write_umd_container(const UmdArchive& archive,
                                                      std::span<const UmdReplacement> replacements,
                                                      const std::filesystem::path& output) {
  // A later replacement for the same entry takes the place of an earlier one.
  std::vector<std::optional<std::span<const std::uint8_t>>> data(archive.entries.size());
  for (const UmdReplacement& r : replacements) {
    const auto it = std::find_if(archive.entries.begin(), archive.entries.end(),
                                 [&](const UmdEntry& e) { return iequals_ascii(e.name, r.name); });
    if (it == archive.entries.end()) {
      return std::unexpected(ArchiveError::kein_archiv(fmt::format("Eintrag nicht gefunden: {}", r.name)));
    }
    data[static_cast<std::size_t>(it - archive.entries.begin())] = r.data;
  }
  auto layout = plan_layout(archive, data);
  if (!layout) return std::unexpected(layout.error());
  // Creating the output truncates it: it must never be the container being read.
  if (same_file(archive.path, output)) {
    return std::unexpected(ArchiveError::kein_archiv(
        fmt::format("Ziel ist der Quellcontainer selbst: {}", path_to_utf8(output))));
  }

  errno = 0;
  std::ifstream source(archive.path, std::ios::binary);
  if (!source) return std::unexpected(io_failure("Oeffnen von", archive.path));
  errno = 0;
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(io_failure("Anlegen von", output));

  std::vector<char> buffer(kUmdCopyBufferSize, 0);
  static constexpr char kZeros[16] = {};
  std::uint64_t pos = 0;
  for (const std::size_t i : layout->data_order) {
    const UmdEntry& entry = archive.entries[i];
    const std::uint64_t start = layout->new_offsets[i];
    errno = 0;
    if (start > pos && !out.write(kZeros, static_cast<std::streamsize>(start - pos))) {
      return std::unexpected(io_failure("Schreiben von", output));
    }
    if (data[i]) {
      const auto bytes = *data[i];
      if (!out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        return std::unexpected(io_failure("Schreiben von", output));
      }
    } else {
      if (!source.seekg(static_cast<std::streamoff>(entry.offset))) {
        return std::unexpected(io_failure("Positionieren in", archive.path));
      }
      std::uint64_t left = entry.size;
      while (left > 0) {
        const auto chunk = static_cast<std::streamsize>(std::min<std::uint64_t>(left, buffer.size()));
        errno = 0;
        if (!source.read(buffer.data(), chunk)) {
          if (source.eof()) {
            return std::unexpected(ArchiveError::io(fmt::format(
                "{} endet vorzeitig: {} ({} Bytes ab {}) reicht ueber das Dateiende", path_to_utf8(archive.path),
                entry.name, entry.size, entry.offset)));
          }
          return std::unexpected(io_failure("Lesen von", archive.path));
        }
        if (!out.write(buffer.data(), chunk)) return std::unexpected(io_failure("Schreiben von", output));
        left -= static_cast<std::uint64_t>(chunk);
      }
    }
    pos = start + layout->new_sizes[i];
  }

  std::vector<std::uint8_t> tail = std::move(layout->directory);
  const std::uint64_t total = layout->dir_offset + tail.size() + 20;
  append_u32(tail, kFooterMagic);
  append_u32(tail, layout->dir_offset);
  append_u32(tail, static_cast<std::uint32_t>(total));
  append_u32(tail, archive.footer_word4);
  append_u32(tail, archive.footer_word5);
  errno = 0;
  if (!out.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size())) ||
      !out.flush()) {
    return std::unexpected(io_failure("Schreiben von", output));
  }
  out.close();
  if (!out) return std::unexpected(io_failure("Schliessen von", output));
  return {};
}

std::vector<std::size_t> find_all_pattern_offsets(std::span<const std::uint8_t> bytes,
                                                  std::span<const std::uint8_t> pattern) {
  std::vector<std::size_t> offsets;
  if (pattern.empty() || bytes.size() < pattern.size()) return offsets;
  for (std::size_t at = 0; at + pattern.size() <= bytes.size(); ++at) {
    if (std::equal(pattern.begin(), pattern.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at))) {
      offsets.push_back(at);
    }
  }
  return offsets;
}

std::expected<UmdRename, ArchiveError> rename_umd_entry_in_place(const std::filesystem::path& container,
                                                                 std::string_view file_name, std::uint8_t byte) {
  auto archive = read_umd_directory(container);
  if (!archive) return std::unexpected(archive.error());

  const auto file_part = [](std::string_view name) {
    const std::size_t slash = name.find_last_of("\\/");
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
  };
  const auto entry = std::find_if(archive->entries.begin(), archive->entries.end(),
                                  [&](const UmdEntry& e) { return iequals_ascii(file_part(e.name), file_name); });
  if (entry == archive->entries.end()) {
    return std::unexpected(ArchiveError::kein_archiv(fmt::format("Kein Eintrag {}", file_name)));
  }

  errno = 0;
  std::ifstream in(container, std::ios::binary);
  if (!in) return std::unexpected(io_failure("Oeffnen von", container));
  const std::uint64_t dir_length = archive->file_size - 20 - archive->dir_offset;
  std::vector<std::uint8_t> directory(static_cast<std::size_t>(dir_length));
  errno = 0;
  if (!in.seekg(static_cast<std::streamoff>(archive->dir_offset)) ||
      !in.read(reinterpret_cast<char*>(directory.data()), static_cast<std::streamsize>(directory.size()))) {
    return std::unexpected(io_failure("Lesen von", container));
  }
  in.close();

  const std::span<const std::uint8_t> name = raw_name_bytes(*entry);
  const std::vector<std::size_t> found = find_all_pattern_offsets(directory, name);
  if (found.size() != 1) {
    return std::unexpected(ArchiveError::kein_archiv(
        fmt::format("Name steht {}x in der Tabelle -- erwartet genau einmal", found.size())));
  }
  const std::size_t dot_index = std::string_view(entry->raw_name).rfind('.');
  if (dot_index == std::string_view::npos) return std::unexpected(ArchiveError::kein_archiv("Name ohne Endung"));
  // The changed byte must be a character of this name, never the byte before it.
  if (dot_index == 0) {
    return std::unexpected(ArchiveError::kein_archiv("Name beginnt mit dem Punkt -- kein Zeichen vor der Endung"));
  }
  // A zero byte would cut the stored name and a separator would add a folder level to it.
  if (byte == 0 || byte == '\\' || byte == '/') {
    return std::unexpected(
        ArchiveError::kein_archiv(fmt::format("Byte 0x{:02X} ist in einem Eintragsnamen nicht erlaubt", byte)));
  }
  const std::uint64_t target = archive->dir_offset + found.front() + dot_index - 1;

  errno = 0;
  std::fstream file(container, std::ios::binary | std::ios::in | std::ios::out);
  if (!file) return std::unexpected(io_failure("Oeffnen von", container));
  char previous = 0;
  errno = 0;
  if (!file.seekg(static_cast<std::streamoff>(target)) || !file.read(&previous, 1)) {
    return std::unexpected(io_failure("Lesen von", container));
  }
  const char next = static_cast<char>(byte);
  errno = 0;
  if (!file.seekp(static_cast<std::streamoff>(target)) || !file.write(&next, 1) || !file.flush()) {
    return std::unexpected(io_failure("Schreiben von", container));
  }
  file.close();
  if (!file) return std::unexpected(io_failure("Schliessen von", container));
  return UmdRename{target, static_cast<std::uint8_t>(previous)};
}

}  // namespace bs
