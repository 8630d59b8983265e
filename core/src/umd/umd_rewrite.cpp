#include "umd/umd_rewrite.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <limits>
#include <mutex>
#include <numeric>
#include <optional>
#include <system_error>
#include <thread>

#include "fileio/background_writer.h"
#include "fileio/output_file.h"
#include "fileio/range_reader.h"
#include "fileio/spliced_output.h"
#include "fileio/write_at.h"
#include "reader/byte_writer.h"
#include "text/utf8.h"

namespace bs {
namespace {

constexpr std::uint32_t kFooterMagic = 0x9FE3C5A3;
constexpr std::uint64_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();

// The operating system's text for a failed operation, with what was being done.
ArchiveError io_failure(std::string_view what, const std::filesystem::path& path, const std::error_code& error) {
  return ArchiveError::io(fmt::format("{} {}: {}", what, path_to_utf8(path), error.message()));
}

// The same for the last failed stream operation.
ArchiveError io_failure(std::string_view what, const std::filesystem::path& path) {
  const int code = errno;
  if (code == 0) return ArchiveError::io(fmt::format("{} {}: unbekannter Fehler", what, path_to_utf8(path)));
  return io_failure(what, path, std::error_code(code, std::generic_category()));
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

  // The output position after entry `i`.
  std::uint64_t end(std::size_t i) const { return std::uint64_t{new_offsets[i]} + new_sizes[i]; }
  // The length of the new container: data, directory and footer.
  std::uint64_t total_size() const { return std::uint64_t{dir_offset} + directory.size() + 20; }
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

// The error for a source container that ends inside the kept entry.
ArchiveError source_ends_in(const UmdArchive& archive, const UmdEntry& entry) {
  return ArchiveError::io(fmt::format("{} endet vorzeitig: {} ({} Bytes ab {}) reicht ueber das Dateiende",
                                      path_to_utf8(archive.path), entry.name, entry.size, entry.offset));
}

// The one copy buffer, filled in output order with alignment zeros, replaced bytes and pieces of
// kept entries. The pieces of kept entries are only noted at first; when a step of the buffer is
// full they are read, each straight to its place (entries lying back to back in the source come
// in with one read), and the step is handed to the background writer, which writes it at its
// place in the output while the next steps are filled and read. Steps follow each other through
// the buffer and start again at its front once the writer is done with them. A step is 1 MiB:
// large writes are what the system's cache takes fastest on Windows, and with the reads and
// writes going on side by side the size matters little on Linux.
class CopyBuffer {
 public:
  CopyBuffer(const UmdArchive& archive, RangeReader& source, OutputFile& out, const std::filesystem::path& output)
      : archive_(archive), source_(source), output_(output), buffer_(kUmdCopyBufferSize, 0), writer_(out) {}
  CopyBuffer(const CopyBuffer&) = delete;
  CopyBuffer& operator=(const CopyBuffer&) = delete;

  // The output position of the next byte.
  std::uint64_t position() const { return step_position_ + used_; }

  std::expected<void, ArchiveError> zeros(std::size_t count) {
    while (count > 0) {
      if (auto room = make_room(); !room) return room;
      const std::size_t n = std::min(count, kStep - used_);
      std::fill_n(step_ + used_, n, std::uint8_t{0});
      used_ += n;
      count -= n;
    }
    return {};
  }

  std::expected<void, ArchiveError> bytes(std::span<const std::uint8_t> data) {
    while (!data.empty()) {
      if (auto room = make_room(); !room) return room;
      const std::size_t n = std::min(data.size(), kStep - used_);
      std::copy_n(data.begin(), n, step_ + used_);
      used_ += n;
      data = data.subspan(n);
    }
    return {};
  }

  // Notes the kept entry's bytes for reading from the source.
  std::expected<void, ArchiveError> kept(std::size_t entry_index) {
    const UmdEntry& entry = archive_.entries[entry_index];
    std::uint64_t from = entry.offset;
    std::uint64_t left = entry.size;
    while (left > 0) {
      if (auto room = make_room(); !room) return room;
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kStep - used_));
      pieces_.push_back({used_, n, from, entry_index});
      used_ += n;
      from += n;
      left -= n;
    }
    return {};
  }

  // Reads and hands over the last step and waits until everything is written.
  std::expected<void, ArchiveError> finish() {
    if (auto last = next_step(); !last) return last;
    return waited(0);
  }

 private:
  static constexpr std::size_t kStep = 1024 * 1024;
  static constexpr std::size_t kSteps = kUmdCopyBufferSize / kStep;
  static_assert(kUmdCopyBufferSize % kStep == 0 && kSteps >= 2);

  struct Piece {
    std::size_t at;        // place in the step
    std::size_t size;
    std::uint64_t source;  // position in the source container
    std::size_t entry;     // index of the entry in the directory
  };

  std::expected<void, ArchiveError> make_room() {
    if (used_ < kStep) return {};
    return next_step();
  }

  // Reads the noted pieces, hands the step's filled part to the writer and moves on to the next
  // step, once the writer has written what that step held before.
  std::expected<void, ArchiveError> next_step() {
    if (auto read = read_pieces(); !read) return read;
    if (used_ > 0) writer_.write_at(step_position_, {step_, used_});
    step_position_ += used_;
    used_ = 0;
    step_ += kStep;
    if (step_ == buffer_.data() + buffer_.size()) step_ = buffer_.data();
    return waited(kSteps - 1);
  }

  std::expected<void, ArchiveError> waited(std::size_t pending) {
    if (auto written = writer_.wait(pending); !written) {
      return std::unexpected(io_failure("Schreiben von", output_, written.error()));
    }
    return {};
  }

  // One read for every run of pieces that follow each other in the source.
  std::expected<void, ArchiveError> read_pieces() {
    std::size_t first = 0;
    while (first < pieces_.size()) {
      std::size_t end = first + 1;
      while (end < pieces_.size() && pieces_[end].source == pieces_[end - 1].source + pieces_[end - 1].size) ++end;
      spans_.clear();
      std::uint64_t wanted = 0;
      for (std::size_t k = first; k < end; ++k) {
        const Piece& p = pieces_[k];
        std::uint8_t* at = step_ + p.at;
        // Pieces without a gap between them in the step are one piece to the reader.
        if (!spans_.empty() && spans_.back().data() + spans_.back().size() == at) {
          spans_.back() = {spans_.back().data(), spans_.back().size() + p.size};
        } else {
          spans_.push_back({at, p.size});
        }
        wanted += p.size;
      }
      const auto got = source_.read_run(pieces_[first].source, spans_);
      if (!got) return std::unexpected(io_failure("Lesen von", archive_.path, got.error()));
      if (*got < wanted) return std::unexpected(ends_early(first, end, *got));
      first = end;
    }
    pieces_.clear();
    return {};
  }

  // The entry in whose bytes the source container ended.
  ArchiveError ends_early(std::size_t first, std::size_t end, std::uint64_t delivered) const {
    std::size_t k = first;
    while (k + 1 < end && delivered >= pieces_[k].size) delivered -= pieces_[k++].size;
    return source_ends_in(archive_, archive_.entries[pieces_[k].entry]);
  }

  const UmdArchive& archive_;
  RangeReader& source_;
  const std::filesystem::path& output_;
  std::vector<std::uint8_t> buffer_;
  std::uint8_t* step_ = buffer_.data();
  std::uint64_t step_position_ = 0;  // output position of the step's first byte
  std::size_t used_ = 0;             // bytes filled in the current step
  std::vector<Piece> pieces_;
  std::vector<std::span<std::uint8_t>> spans_;
  BackgroundWriter writer_;  // after the buffer: ends its writes before the buffer goes
};

using NewData = std::vector<std::optional<std::span<const std::uint8_t>>>;

// The directory and the footer that end the new container.
std::vector<std::uint8_t> container_tail(const UmdArchive& archive, const Layout& layout) {
  std::vector<std::uint8_t> tail = layout.directory;
  append_u32(tail, kFooterMagic);
  append_u32(tail, layout.dir_offset);
  append_u32(tail, static_cast<std::uint32_t>(layout.total_size()));
  append_u32(tail, archive.footer_word4);
  append_u32(tail, archive.footer_word5);
  return tail;
}

// Decides, on a thread of its own and ahead of the writer, which kept entries continue the kept
// entry before them in data order unchanged: the same distance between them in the source as in
// the new container, and only zeros between them in the source. Such a stretch of entries is a
// single range of the source, which the writer hands to the system in one call instead of an
// entry and a gap at a time. The search reads only the few gap bytes, so it stays well ahead of
// the writer, which waits for it only at the start.
class StretchScan {
 public:
  StretchScan(const UmdArchive& archive, const Layout& layout, const NewData& data)
      : archive_(archive), layout_(layout), data_(data), joins_(layout.data_order.size(), 0) {
    auto source = open_range_reader(archive.path);
    if (!source) {
      give_up();
      return;
    }
    try {
      thread_ = std::jthread([this, reader = std::move(*source)](std::stop_token stop) { scan(stop, *reader); });
    } catch (const std::system_error&) {
      give_up();  // no thread: every entry goes on its own
    }
  }
  StretchScan(const StretchScan&) = delete;
  StretchScan& operator=(const StretchScan&) = delete;

  // Whether the entry at place `k + 1` in data order continues the one at `k`.
  bool continues(std::size_t k) {
    std::unique_lock lock(mutex_);
    decided_changed_.wait(lock, [&] { return decided_ > k; });
    return joins_[k] != 0;
  }

 private:
  void scan(const std::stop_token& stop, RangeReader& source) {
    const std::vector<std::size_t>& order = layout_.data_order;
    for (std::size_t k = 0; k + 1 < order.size() && !stop.stop_requested(); ++k) {
      joins_[k] = joined(order[k], order[k + 1], source) ? 1 : 0;
      publish(k + 1);
    }
    give_up();
  }

  bool joined(std::size_t a, std::size_t b, RangeReader& source) const {
    if (data_[a] || data_[b]) return false;
    const UmdEntry& ea = archive_.entries[a];
    const UmdEntry& eb = archive_.entries[b];
    const std::uint64_t source_end = std::uint64_t{ea.offset} + ea.size;
    if (eb.offset < source_end || eb.offset - source_end != layout_.new_offsets[b] - layout_.end(a)) return false;
    const auto gap = static_cast<std::size_t>(eb.offset - source_end);  // below 16: the output's gap
    if (gap == 0) return true;
    std::array<std::uint8_t, 16> bytes{};
    const std::array<std::span<std::uint8_t>, 1> pieces = {std::span<std::uint8_t>(bytes.data(), gap)};
    const auto got = source.read_run(source_end, pieces);
    return got && *got == gap &&
           std::all_of(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(gap), [](std::uint8_t v) { return v == 0; });
  }

  // A mutex and a condition variable rather than an atomic's wait: the C++ library of the
  // Windows build has no native wait for atomics, and the fallback it takes instead is known to
  // miss a wake-up now and then, which would leave the rewrite waiting here for ever.
  void publish(std::size_t decided) {
    {
      const std::lock_guard lock(mutex_);
      decided_ = decided;
    }
    decided_changed_.notify_all();
  }

  // Everything not decided yet stays apart.
  void give_up() { publish(joins_.size()); }

  const UmdArchive& archive_;
  const Layout& layout_;
  const NewData& data_;
  std::vector<std::uint8_t> joins_;  // per place in data order, written before `decided_` passes it
  std::mutex mutex_;
  std::condition_variable decided_changed_;
  std::size_t decided_ = 0;  // places decided so far, guarded by `mutex_`
  std::jthread thread_;  // last: stops and ends before the members it uses go
};

// Writes the new container front to back with the kept entries moved by the system. Returns
// false where the system cannot splice between these files; the output then holds nothing of
// use and is written again through the copy buffer.
std::expected<bool, ArchiveError> write_spliced(const UmdArchive& archive, const NewData& data, const Layout& layout,
                                                SplicedOutput& out, const std::filesystem::path& output) {
  const auto failed = [&](std::string_view what, const std::error_code& error) -> std::expected<bool, ArchiveError> {
    if (error == std::errc::operation_not_supported) return false;
    return std::unexpected(io_failure(what, output, error));
  };
  StretchScan stretches(archive, layout, data);
  const std::vector<std::size_t>& order = layout.data_order;
  std::uint64_t position = 0;
  for (std::size_t k = 0; k < order.size();) {
    const std::size_t i = order[k];
    const std::uint64_t start = layout.new_offsets[i];
    if (auto gap = out.append_zeros(start - position); !gap) return failed("Schreiben von", gap.error());
    std::size_t last = k;
    if (data[i]) {
      if (auto put = out.append_bytes(*data[i]); !put) return failed("Schreiben von", put.error());
    } else {
      while (last + 1 < order.size() && stretches.continues(last)) ++last;
      const std::uint64_t length = layout.end(order[last]) - start;
      const auto moved = out.append_source(archive.entries[i].offset, length);
      if (!moved) return failed("Kopieren nach", moved.error());
      if (*moved < length) {
        // The first entry of the stretch that the source did not hold to its end.
        std::size_t short_one = k;
        while (short_one < last && layout.end(order[short_one]) - start <= *moved) ++short_one;
        return std::unexpected(source_ends_in(archive, archive.entries[order[short_one]]));
      }
    }
    position = layout.end(order[last]);
    k = last + 1;
  }
  if (auto put = out.append_bytes(container_tail(archive, layout)); !put) return failed("Schreiben von", put.error());
  if (auto closed = out.close(); !closed) return failed("Schliessen von", closed.error());
  return true;
}

// Writes the new container through the one copy buffer.
std::expected<void, ArchiveError> write_buffered(const UmdArchive& archive, const NewData& data, const Layout& layout,
                                                 RangeReader& source, OutputFile& out,
                                                 const std::filesystem::path& output) {
  out.expect_size(layout.total_size());
  CopyBuffer copy(archive, source, out, output);
  for (const std::size_t i : layout.data_order) {
    const std::uint64_t start = layout.new_offsets[i];
    if (auto gap = copy.zeros(static_cast<std::size_t>(start - copy.position())); !gap) return gap;
    if (auto put = data[i] ? copy.bytes(*data[i]) : copy.kept(i); !put) return put;
  }
  if (auto last = copy.finish(); !last) return last;
  if (auto written = out.write_at(layout.dir_offset, container_tail(archive, layout)); !written) {
    return std::unexpected(io_failure("Schreiben von", output, written.error()));
  }
  if (auto closed = out.close(); !closed) return std::unexpected(io_failure("Schliessen von", output, closed.error()));
  return {};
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
  return write_umd_container(archive, replacements, output, UmdOutputOpeners{});
}

std::expected<void, ArchiveError> write_umd_container(const UmdArchive& archive,
                                                      std::span<const UmdReplacement> replacements,
                                                      const std::filesystem::path& output,
                                                      const UmdOutputOpeners& open) {
  // A later replacement for the same entry takes the place of an earlier one.
  NewData data(archive.entries.size());
  for (const UmdReplacement& r : replacements) {
    const auto index = find_entry_by_full_name(archive, r.name);
    if (!index) return std::unexpected(ArchiveError::kein_archiv(fmt::format("Eintrag nicht gefunden: {}", r.name)));
    data[*index] = r.data;
  }
  const auto layout = plan_layout(archive, data);
  if (!layout) return std::unexpected(layout.error());
  // Creating the output truncates it: it must never be the container being read.
  if (same_file(archive.path, output)) {
    return std::unexpected(ArchiveError::kein_archiv(
        fmt::format("Ziel ist der Quellcontainer selbst: {}", path_to_utf8(output))));
  }

  auto source = open_range_reader(archive.path);
  if (!source) return std::unexpected(io_failure("Oeffnen von", archive.path, source.error()));
  if (auto spliced = open.spliced(output, archive.path, layout->total_size())) {
    auto written = write_spliced(archive, data, *layout, **spliced, output);
    if (!written) return std::unexpected(written.error());
    if (*written) return {};
  } else if (spliced.error() != std::errc::operation_not_supported) {
    return std::unexpected(io_failure("Anlegen von", output, spliced.error()));
  }
  auto out = open.buffered(output);
  if (!out) return std::unexpected(io_failure("Anlegen von", output, out.error()));
  return write_buffered(archive, data, *layout, **source, **out, output);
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
  return rename_umd_entry_in_place(container, file_name, byte, write_bytes_at_offset);
}

std::expected<UmdRename, ArchiveError> rename_umd_entry_in_place(const std::filesystem::path& container,
                                                                 std::string_view file_name, std::uint8_t byte,
                                                                 const UmdByteWriter& write) {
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
  // The byte that stands there is the name's own, already read with the directory.
  const std::uint8_t previous = directory[found.front() + dot_index - 1];
  const std::array<std::uint8_t, 1> next = {byte};
  if (const std::error_code error = write(container, target, next)) {
    return std::unexpected(io_failure("Schreiben von", container, error));
  }
  return UmdRename{target, previous};
}

}  // namespace bs
