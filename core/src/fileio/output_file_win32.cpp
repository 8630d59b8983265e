#include <algorithm>
#include <cstdint>
#include <utility>

#include "fileio/checked_entry.h"
#include "fileio/file_pointer.h"
#include "fileio/output_file.h"

namespace bs {
namespace {

// Writes go out at the file's position, which the rewrite, writing front to back, never needs to
// move. No stream buffer lies between the caller's bytes and the system.
//
// A run of bytes is handed over 64 KiB at a time, the step of the system's own file copy. Larger
// writes make Linux (under Wine) fill its file cache with large pages, and on a virtual machine
// that hands freed memory back to its host those come from memory the host must first give back
// again: a 1 GiB write there took 1.5 s in steps of 1 MiB and 0.23 s in steps of 64 KiB.
constexpr std::size_t kWriteStep = std::size_t{64} << 10;

class EntryOutputFile final : public OutputFile {
 public:
  explicit EntryOutputFile(checked::OpenEntry entry) : entry_(std::move(entry)) {}

  std::expected<void, std::error_code> write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    if (auto moved = pointer_.move_to(entry_, offset); !moved) return std::unexpected(moved.error());
    while (!bytes.empty()) {
      const auto step = bytes.first(std::min(bytes.size(), kWriteStep));
      if (const std::error_code ec = entry_.write_all(step)) {
        pointer_.lost();
        return std::unexpected(ec);
      }
      bytes = bytes.subspan(step.size());
      pointer_.advance(step.size());
    }
    return {};
  }

  // The file is set to its final length at once. Writes into a file that must grow with every
  // one of them are much slower under Wine (the system's own file copy sets the length first
  // as well); a failure only leaves the writes to grow the file.
  void expect_size(std::uint64_t size) override { (void)entry_.set_size(size); }

  std::expected<void, std::error_code> close() override {
    if (const std::error_code ec = entry_.close()) return std::unexpected(ec);
    return {};
  }

 private:
  checked::OpenEntry entry_;  // the new file with its folders held while it is written
  FilePointer pointer_;
};

}  // namespace

// A stale file of that name (a run cut short left it) is removed through the checked operations
// first, and the file is then made new: a link at the name is refused, never written through
// into whatever it leads to.
std::expected<std::unique_ptr<OutputFile>, std::error_code> open_output_file(const std::filesystem::path& path) {
  auto file = checked::create_file_anew({}, path);
  if (!file) return std::unexpected(file.error());
  return std::make_unique<EntryOutputFile>(std::move(*file));
}

}  // namespace bs
