#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "fileio/range_reader.h"
#include "fileio/checked_entry.h"
#include "fileio/file_pointer.h"

namespace bs {
namespace {

// Reads at the file's position, with no stream buffer between the system's cache and the caller.
// Windows has no scatter read into arbitrary memory (its scatter read wants page-sized pieces and
// unbuffered files), and under Wine a read per piece of a few dozen KiB costs more than the
// copy of its bytes; so a run of several pieces is read in reads of up to 1 MiB into a
// buffer of this reader's own and copied to the pieces from there. A run of one piece is read
// straight to its place.
class EntryRangeReader final : public RangeReader {
 public:
  explicit EntryRangeReader(checked::OpenEntry file) : file_(std::move(file)) {}

  std::expected<std::uint64_t, std::error_code> read_run(std::uint64_t offset,
                                                         std::span<const std::span<std::uint8_t>> pieces) override {
    if (auto moved = pointer_.move_to(file_, offset); !moved) return std::unexpected(moved.error());
    if (pieces.size() == 1) return read_into(pieces.front());
    std::uint64_t wanted = 0;
    for (const std::span<std::uint8_t> piece : pieces) wanted += piece.size();
    std::uint64_t delivered = 0;
    std::span<std::uint8_t> have;  // read into the buffer and not yet handed out
    for (std::span<std::uint8_t> piece : pieces) {
      while (!piece.empty()) {
        if (have.empty()) {
          // Never past the run: the next run mostly starts where this one ends.
          if (buffer_.empty()) buffer_.resize(kBufferSize);
          const auto next = static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, wanted - delivered));
          const auto got = read_into(std::span(buffer_).first(next));
          if (!got) return std::unexpected(got.error());
          if (*got == 0) return delivered;  // the end of the file
          have = std::span(buffer_).first(static_cast<std::size_t>(*got));
        }
        const std::size_t n = std::min(piece.size(), have.size());
        std::copy_n(have.begin(), n, piece.begin());
        have = have.subspan(n);
        piece = piece.subspan(n);
        delivered += n;
      }
    }
    return delivered;
  }

 private:
  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;

  // Fills `into` as far as the file goes; how many bytes came.
  std::expected<std::uint64_t, std::error_code> read_into(std::span<std::uint8_t> into) {
    std::uint64_t delivered = 0;
    while (!into.empty()) {
      const auto got = file_.read_some(into);
      if (!got) {
        pointer_.lost();
        return std::unexpected(got.error());
      }
      pointer_.advance(*got);
      if (*got == 0) break;  // the end of the file
      delivered += *got;
      into = into.subspan(*got);
    }
    return delivered;
  }

  checked::OpenEntry file_;
  FilePointer pointer_;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace

// Read front to back: the sequential-scan hint makes the system read ahead further and drop
// pages behind the reader early. The files read this way (the container, the user's Double Agent
// files) are only read, so a link may lead to them.
std::expected<std::unique_ptr<RangeReader>, std::error_code> open_range_reader(const std::filesystem::path& path) {
  auto file = checked::open_to_read(path, true);
  if (!file) return std::unexpected(file.error());
  return std::make_unique<EntryRangeReader>(std::move(*file));
}

}  // namespace bs
