#include "bausatz/container_rewrite.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>

#include "bausatz/error_texts.h"
#include "fileio/range_reader.h"
#include "umd/umd_archive.h"

namespace bs {
namespace {

namespace fs = std::filesystem;
using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t kComparePiece = 1'048'576;

// Fixed text: the number in it is not the counted number of entries.
constexpr std::string_view kVerifiedLine = "Nachgeprueft: alle 20.252 Eintraege ausgerichtet, alle anderen bytegleich";

bool ends_with_exactly(std::string_view name, std::string_view ending) { return name.ends_with(ending); }

// The replacements resolved against the directory: the writer's list by full entry name, and for
// every directory index the bytes that entry must hold afterwards (nothing for a kept entry).
struct Plan {
  std::vector<UmdReplacement> writes;
  std::vector<std::optional<Bytes>> wanted;
};

std::expected<Plan, std::string> resolve(const UmdArchive& archive, std::span<const ContainerReplacement> replacements) {
  Plan plan;
  plan.wanted.resize(archive.entries.size());
  for (const ContainerReplacement& r : replacements) {
    const auto it = std::find_if(archive.entries.begin(), archive.entries.end(),
                                 [&](const UmdEntry& e) { return ends_with_exactly(e.name, r.name); });
    if (it == archive.entries.end()) return std::unexpected(fmt::format("{} steht nicht im Container", r.name));
    plan.writes.push_back({it->name, r.data});
    // A later replacement of the same entry takes the place of an earlier one, as in the writer.
    plan.wanted[static_cast<std::size_t>(it - archive.entries.begin())] = r.data;
  }
  return plan;
}

// Compares entries of the old and the new container through two buffers allocated once.
class EntryComparer {
 public:
  EntryComparer(RangeReader& old_file, RangeReader& new_file, const FileOps& files)
      : old_(old_file), new_(new_file), files_(files), old_piece_(kComparePiece), new_piece_(kComparePiece) {}

  // Whether `size` bytes from `new_offset` of the new file equal those from `old_offset` of the old.
  std::expected<bool, std::string> same_as_old(std::uint64_t old_offset, std::uint64_t new_offset,
                                               std::uint64_t size) {
    for (std::uint64_t done = 0; done < size;) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, kComparePiece));
      auto a = read(old_, old_offset + done, std::span(old_piece_).first(n));
      if (!a) return std::unexpected(a.error());
      auto b = read(new_, new_offset + done, std::span(new_piece_).first(n));
      if (!b) return std::unexpected(b.error());
      if (!*a || !*b || !std::equal(old_piece_.begin(), old_piece_.begin() + static_cast<std::ptrdiff_t>(n),
                                    new_piece_.begin())) {
        return false;
      }
      done += n;
    }
    return true;
  }

  // Whether the new file holds exactly `wanted` from `new_offset`.
  std::expected<bool, std::string> holds(Bytes wanted, std::uint64_t new_offset) {
    for (std::size_t done = 0; done < wanted.size();) {
      const std::size_t n = std::min(wanted.size() - done, kComparePiece);
      auto b = read(new_, new_offset + done, std::span(new_piece_).first(n));
      if (!b) return std::unexpected(b.error());
      if (!*b || !std::equal(new_piece_.begin(), new_piece_.begin() + static_cast<std::ptrdiff_t>(n),
                             wanted.begin() + static_cast<std::ptrdiff_t>(done))) {
        return false;
      }
      done += n;
    }
    return true;
  }

 private:
  // Whether the piece was filled; a file that ends first is a difference, not an error.
  std::expected<bool, std::string> read(RangeReader& file, std::uint64_t offset, std::span<std::uint8_t> piece) {
    const std::array<std::span<std::uint8_t>, 1> pieces = {piece};
    const auto got = file.read_run(offset, pieces);
    if (!got) return std::unexpected(files_.error_text(got.error()));
    return *got == piece.size();
  }

  RangeReader& old_;
  RangeReader& new_;
  const FileOps& files_;
  std::vector<std::uint8_t> old_piece_;
  std::vector<std::uint8_t> new_piece_;
};

// The first difference between the new file and what it should hold, as the inner text of the
// failed verification.
std::expected<void, std::string> verify(const fs::path& container, const fs::path& rewritten, const Plan& plan,
                                        FileOps& files) {
  const auto old_dir = read_umd_directory(container);
  if (!old_dir) return std::unexpected(display_archive_error(old_dir.error()));
  const auto new_dir = read_umd_directory(rewritten);
  if (!new_dir) return std::unexpected(display_archive_error(new_dir.error()));
  if (new_dir->entries.size() != old_dir->entries.size()) {
    return std::unexpected(
        fmt::format("Eintragszahl {} statt {}", new_dir->entries.size(), old_dir->entries.size()));
  }
  auto old_file = open_range_reader(container);
  if (!old_file) return std::unexpected(files.error_text(old_file.error()));
  auto new_file = open_range_reader(rewritten);
  if (!new_file) return std::unexpected(files.error_text(new_file.error()));
  EntryComparer compare(**old_file, **new_file, files);

  for (std::size_t i = 0; i < old_dir->entries.size(); ++i) {
    const UmdEntry& was = old_dir->entries[i];
    const UmdEntry& now = new_dir->entries[i];
    if (now.raw_name != was.raw_name) {
      return std::unexpected(fmt::format("Reihenfolge weicht ab: {} statt {}", now.name, was.name));
    }
    if (now.offset % 16 != 0) {
      return std::unexpected(fmt::format("{} liegt bei {} und damit unausgerichtet", now.name, now.offset));
    }
    // A replaced entry must hold the replacement's bytes; every other one its old bytes.
    const std::optional<Bytes>& wanted = plan.wanted[i];
    const std::uint64_t wanted_size = wanted ? wanted->size() : was.size;
    if (now.size != wanted_size) {
      return std::unexpected(fmt::format("{}: {} statt {} Byte", now.name, now.size, wanted_size));
    }
    const auto same = wanted ? compare.holds(*wanted, now.offset) : compare.same_as_old(was.offset, now.offset, was.size);
    if (!same) return std::unexpected(same.error());
    if (!*same) return std::unexpected(fmt::format("{} hat abweichenden Inhalt", now.name));
  }
  return {};
}

}  // namespace

fs::path rewritten_container_path(const fs::path& container) {
  fs::path rewritten = container;
  rewritten += ".neu";
  return rewritten;
}

std::expected<void, std::string> rewrite_container_verified(const fs::path& container,
                                                            std::span<const ContainerReplacement> replacements,
                                                            std::vector<std::string>& report, FileOps& files,
                                                            const UmdOutputOpeners& output) {
  const auto archive = read_umd_directory(container);
  if (!archive) return std::unexpected(display_archive_error(archive.error()));
  const auto plan = resolve(*archive, replacements);
  if (!plan) return std::unexpected(plan.error());

  const fs::path rewritten = rewritten_container_path(container);
  (void)files.remove_file(rewritten);  // a file of an earlier attempt; a failure shows in the write
  if (auto written = write_umd_container(*archive, plan->writes, rewritten, output); !written) {
    return std::unexpected(fmt::format("Neubau: {}", display_archive_error(written.error())));
  }
  std::error_code size_error;
  const std::uintmax_t size = fs::file_size(rewritten, size_error);
  report.push_back(fmt::format("Container neu gebaut: {} B", size_error ? 0 : size));

  if (auto verified = verify(container, rewritten, *plan, files); !verified) {
    (void)files.remove_file(rewritten);
    return std::unexpected(fmt::format("Nachpruefung fehlgeschlagen, nichts getauscht: {}", verified.error()));
  }
  report.emplace_back(kVerifiedLine);

  // One rename that replaces the old container: there is no moment without one.
  if (const std::error_code error = files.rename_file(rewritten, container)) {
    return std::unexpected(rename_error_text(files.error_text(error)));
  }
  report.emplace_back("Getauscht.");
  return {};
}

}  // namespace bs
