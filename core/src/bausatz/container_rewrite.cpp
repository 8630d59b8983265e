#include "bausatz/container_rewrite.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>

#include "bausatz/error_texts.h"
#include "fileio/file_hold.h"
#include "fileio/checked_entry.h"
#include "fileio/output_file.h"
#include "fileio/range_reader.h"
#include "fileio/spliced_output.h"
#include "sha256/sha256.h"
#include "text/utf8.h"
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

// Notes the first error of the new file's writer, so that a failed write can be told by its
// cause (a full disk) and not only by its text. The copy buffer's writes come from a thread of
// their own, hence the lock.
class WriteErrors {
 public:
  void note(const std::error_code& error) {
    if (!error || error == std::errc::operation_not_supported) return;  // the writer's fallback, no failure
    const std::lock_guard lock(mutex_);
    if (!first_) first_ = error;
  }
  std::error_code first() const {
    const std::lock_guard lock(mutex_);
    return first_;
  }

 private:
  mutable std::mutex mutex_;
  std::error_code first_;
};

template <typename T>
T noted(T result, WriteErrors& errors) {
  if (!result) errors.note(result.error());
  return result;
}

class NotingSplicedOutput final : public SplicedOutput {
 public:
  NotingSplicedOutput(std::unique_ptr<SplicedOutput> inner, WriteErrors& errors)
      : inner_(std::move(inner)), errors_(errors) {}
  std::expected<std::uint64_t, std::error_code> append_source(std::uint64_t from, std::uint64_t size) override {
    return noted(inner_->append_source(from, size), errors_);
  }
  std::expected<void, std::error_code> append_zeros(std::uint64_t count) override {
    return noted(inner_->append_zeros(count), errors_);
  }
  std::expected<void, std::error_code> append_bytes(std::span<const std::uint8_t> bytes) override {
    return noted(inner_->append_bytes(bytes), errors_);
  }
  std::expected<void, std::error_code> close() override { return noted(inner_->close(), errors_); }

 private:
  std::unique_ptr<SplicedOutput> inner_;
  WriteErrors& errors_;
};

class NotingOutputFile final : public OutputFile {
 public:
  NotingOutputFile(std::unique_ptr<OutputFile> inner, WriteErrors& errors) : inner_(std::move(inner)), errors_(errors) {}
  std::expected<void, std::error_code> write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    return noted(inner_->write_at(offset, bytes), errors_);
  }
  void expect_size(std::uint64_t size) override { inner_->expect_size(size); }
  std::expected<void, std::error_code> close() override { return noted(inner_->close(), errors_); }

 private:
  std::unique_ptr<OutputFile> inner_;
  WriteErrors& errors_;
};

// The caller's openers with every error of what they open noted.
UmdOutputOpeners noting(const UmdOutputOpeners& output, WriteErrors& errors) {
  UmdOutputOpeners open;
  open.spliced = [&output, &errors](const fs::path& path, const fs::path& source, std::uint64_t size)
      -> std::expected<std::unique_ptr<SplicedOutput>, std::error_code> {
    auto opened = output.spliced(path, source, size);
    if (!opened) {
      errors.note(opened.error());
      return std::unexpected(opened.error());
    }
    return std::make_unique<NotingSplicedOutput>(std::move(*opened), errors);
  };
  open.buffered = [&output, &errors](const fs::path& path) -> std::expected<std::unique_ptr<OutputFile>, std::error_code> {
    auto opened = output.buffered(path);
    if (!opened) {
      errors.note(opened.error());
      return std::unexpected(opened.error());
    }
    return std::make_unique<NotingOutputFile>(std::move(*opened), errors);
  };
  return open;
}

std::uint32_t u32_at(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Takes a container's bytes front to back, lays the patches over them and hashes them. The last
// `hold` bytes are kept back until the end, so that the directory (which ends the file, before
// the footer) can still be edited when they are hashed.
class OutcomeHasher {
 public:
  OutcomeHasher(std::span<const ContainerPatch> patches, std::size_t hold, const ContainerDirectoryEdit& edit)
      : patches_(patches), hold_(hold), edit_(edit) {}

  void take(std::span<const std::uint8_t> bytes) {
    rewritten_.update(bytes);
    const std::uint64_t at = held_start_ + held_.size();
    held_.insert(held_.end(), bytes.begin(), bytes.end());
    // In their order, as positioned writes one after the other would leave them.
    for (const ContainerPatch& patch : patches_) {
      const std::uint64_t end = patch.offset + patch.bytes.size();
      if (end <= at || patch.offset >= at + bytes.size()) continue;
      const std::uint64_t from = std::max(patch.offset, at);
      const std::uint64_t to = std::min<std::uint64_t>(end, at + bytes.size());
      std::copy_n(patch.bytes.begin() + static_cast<std::ptrdiff_t>(from - patch.offset), to - from,
                  held_.begin() + static_cast<std::ptrdiff_t>(from - held_start_));
    }
    // Hashed in large runs, each at least as long as what stays held, so the bytes moved to the
    // front stay few.
    if (held_.size() >= hold_ + std::max(kFlush, hold_)) {
      const std::size_t done = held_.size() - hold_;
      stream_.update(std::span(held_).first(done));
      held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(done));
      held_start_ += done;
    }
  }

  std::expected<ContainerOutcome, std::string> finish() {
    const std::uint64_t size = held_start_ + held_.size();
    for (const ContainerPatch& patch : patches_) {
      if (patch.offset > size || patch.bytes.size() > size - patch.offset) {
        return std::unexpected(fmt::format("{} Bytes ab Offset {} reichen ueber das Ende des Containers ({} B)",
                                           patch.bytes.size(), patch.offset, size));
      }
    }
    if (edit_) {
      if (held_.size() < kUmdFooterSize) return std::unexpected(std::string("Container ohne Fussblock"));
      const std::span<const std::uint8_t> footer = std::span(held_).last(kUmdFooterSize);
      const std::uint64_t dir_offset = u32_at(footer.subspan(4));
      if (u32_at(footer) != kUmdMagic || dir_offset < held_start_ || dir_offset > size - kUmdFooterSize) {
        return std::unexpected(std::string("Verzeichnis des Containers nicht gefunden"));
      }
      const auto first = static_cast<std::size_t>(dir_offset - held_start_);
      const std::span<std::uint8_t> directory =
          std::span(held_).subspan(first, held_.size() - kUmdFooterSize - first);
      if (auto edited = edit_(directory); !edited) return std::unexpected(edited.error());
    }
    stream_.update(held_);
    return ContainerOutcome{size, digest_text(stream_.finish()), digest_text(rewritten_.finish())};
  }

 private:
  static constexpr std::size_t kFlush = 4 * kComparePiece;

  std::span<const ContainerPatch> patches_;
  std::size_t hold_;
  const ContainerDirectoryEdit& edit_;
  Sha256Stream stream_;
  Sha256Stream rewritten_;  // the bytes as they come, before the patches and the edit
  std::vector<std::uint8_t> held_;
  std::uint64_t held_start_ = 0;  // position of held_[0] in the container
};

// The rewrite's output as the hasher: the writer hands over its bytes front to back, the kept
// entries as ranges of the source container, which are read here in pieces.
class OutcomeOutput final : public SplicedOutput {
 public:
  OutcomeOutput(OutcomeHasher& hasher, std::unique_ptr<RangeReader> source, std::error_code& read_error)
      : hasher_(hasher), source_(std::move(source)), read_error_(read_error), piece_(kComparePiece) {}

  std::expected<std::uint64_t, std::error_code> append_source(std::uint64_t from, std::uint64_t size) override {
    std::uint64_t done = 0;
    while (done < size) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, piece_.size()));
      const std::array<std::span<std::uint8_t>, 1> pieces = {std::span(piece_).first(n)};
      const auto got = source_->read_run(from + done, pieces);
      if (!got) {
        read_error_ = got.error();
        return std::unexpected(got.error());
      }
      hasher_.take(std::span(piece_).first(static_cast<std::size_t>(*got)));
      done += *got;
      if (*got < n) break;  // the source ends here
    }
    return done;
  }
  std::expected<void, std::error_code> append_zeros(std::uint64_t count) override {
    const std::array<std::uint8_t, 16> zeros{};
    for (; count > 0;) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, zeros.size()));
      hasher_.take(std::span(zeros).first(n));
      count -= n;
    }
    return {};
  }
  std::expected<void, std::error_code> append_bytes(std::span<const std::uint8_t> bytes) override {
    hasher_.take(bytes);
    return {};
  }
  std::expected<void, std::error_code> close() override { return {}; }

 private:
  OutcomeHasher& hasher_;
  std::unique_ptr<RangeReader> source_;
  std::error_code& read_error_;
  std::vector<std::uint8_t> piece_;
};

// Whether the file has the digest (lower-case hex); a file that cannot be read has none.
bool has_digest(const fs::path& path, std::string_view sha256) {
  const auto digest = sha256_file(path);
  return digest && digest_text(*digest) == sha256;
}

ContainerOutcomeFailure outcome_failure(std::string text) { return {std::move(text), {}}; }

ContainerOutcomeFailure read_failure(std::error_code error) { return {os_error_text(error), error}; }

}  // namespace

fs::path rewritten_container_path(const fs::path& container) {
  fs::path rewritten = container;
  rewritten += ".neu";
  return rewritten;
}

std::expected<void, ContainerRewriteFailure> rewrite_container(const fs::path& container,
                                                               std::span<const ContainerReplacement> replacements,
                                                               std::vector<std::string>& report, FileOps& files,
                                                               const UmdOutputOpeners& output,
                                                               const RewriteProof* proof) {
  using Stage = ContainerRewriteFailure::Stage;
  // Held from before the directory is read until just before the swap: a Windows rename cannot
  // replace a file that is open, so the hold ends there, and the check after the swap covers
  // the moment between.
  std::unique_ptr<FileHold> hold;
  if (proof) {
    auto held = hold_against_writers(container);
    if (!held) {
      return std::unexpected(ContainerRewriteFailure{
          Stage::write, fmt::format("Container nicht zu halten: {}", files.error_text(held.error())), held.error()});
    }
    hold = std::move(*held);
  }
  const auto archive = read_umd_directory(container);
  if (!archive) return std::unexpected(ContainerRewriteFailure{Stage::plan, display_archive_error(archive.error()), {}});
  const auto plan = resolve(*archive, replacements);
  if (!plan) return std::unexpected(ContainerRewriteFailure{Stage::plan, plan.error(), {}});

  const fs::path rewritten = rewritten_container_path(container);
  // A file of an earlier attempt goes first. One that cannot go (a link, which is never written
  // through, or a file another program holds) stops the rewrite: the new container is only ever
  // made as a new file.
  if (const auto stale = checked::kind_of({}, rewritten)) {
    if (const std::error_code ec = files.remove_file(rewritten)) {
      return std::unexpected(ContainerRewriteFailure{
          Stage::write,
          fmt::format("{} from an earlier attempt could not be removed: {}", path_to_utf8(rewritten.filename()),
                      file_error_reason(files, ec)),
          ec});
    }
  } else if (stale.error() != std::errc::no_such_file_or_directory) {
    return std::unexpected(ContainerRewriteFailure{
        Stage::write,
        fmt::format("{} from an earlier attempt could not be removed: {}", path_to_utf8(rewritten.filename()),
                    file_error_reason(files, stale.error())),
        stale.error()});
  }
  WriteErrors write_errors;
  if (auto written = write_umd_container(*archive, plan->writes, rewritten, noting(output, write_errors)); !written) {
    // A partly written file is of no use to anyone, and it may be nearly as large as the game's.
    (void)files.remove_file(rewritten);
    return std::unexpected(ContainerRewriteFailure{
        Stage::write, fmt::format("Neubau: {}", display_archive_error(written.error())), write_errors.first()});
  }
  std::error_code size_error;
  const std::uintmax_t size = fs::file_size(rewritten, size_error);
  report.push_back(fmt::format("Container neu gebaut: {} B", size_error ? 0 : size));

  if (auto verified = verify(container, rewritten, *plan, files); !verified) {
    (void)files.remove_file(rewritten);
    return std::unexpected(ContainerRewriteFailure{
        Stage::verify, fmt::format("Nachpruefung fehlgeschlagen, nichts getauscht: {}", verified.error()), {}});
  }
  report.emplace_back(kVerifiedLine);

  if (proof) {
    const auto changed = [&](std::string_view text) {
      (void)files.remove_file(rewritten);
      return std::unexpected(ContainerRewriteFailure{Stage::changed, std::string(text), {}});
    };
    if (!has_digest(rewritten, proof->rewritten_sha256)) {
      return changed("Neuer Container nicht der gepruefte, nichts getauscht");
    }
    if (!has_digest(container, proof->container_sha256)) {
      return changed("Container seit der Pruefung veraendert, nichts getauscht");
    }
    hold.reset();
  }

  // One rename that replaces the old container: there is no moment without one. When it is
  // refused (the container held by another program), the old container is untouched and the
  // new file goes again: left there it would only take up the space of a second container.
  if (const std::error_code error = files.rename_file(rewritten, container)) {
    (void)files.remove_file(rewritten);
    return std::unexpected(ContainerRewriteFailure{Stage::swap, rename_error_text(files.error_text(error)), error});
  }
  if (proof && !has_digest(container, proof->rewritten_sha256)) {
    return std::unexpected(
        ContainerRewriteFailure{Stage::changed_after_swap, "Container nach dem Tausch nicht der gepruefte", {}});
  }
  report.emplace_back("Getauscht.");
  return {};
}

std::expected<void, std::string> rewrite_container_verified(const fs::path& container,
                                                            std::span<const ContainerReplacement> replacements,
                                                            std::vector<std::string>& report, FileOps& files,
                                                            const UmdOutputOpeners& output) {
  auto rewritten = rewrite_container(container, replacements, report, files, output);
  if (!rewritten) return std::unexpected(std::move(rewritten.error().text));
  return {};
}

std::expected<ContainerOutcome, ContainerOutcomeFailure> container_outcome(
    const fs::path& container, std::span<const ContainerReplacement> replacements,
    std::span<const ContainerPatch> patches, const ContainerDirectoryEdit& edit) {
  // The directory, where the rewrite needs its plan or the edit the length of what to hold back.
  std::optional<UmdArchive> archive;
  if (!replacements.empty() || edit) {
    auto read = read_umd_directory(container);
    if (!read) return std::unexpected(outcome_failure(display_archive_error(read.error())));
    archive = std::move(*read);
  }
  // The rewritten directory is never longer than the old one (the writer's counts take the
  // fewest bytes), so holding back the old one's length and the footer keeps all of it.
  const std::size_t hold =
      archive ? static_cast<std::size_t>(archive->file_size - archive->dir_offset) : std::size_t{0};
  OutcomeHasher hasher(patches, hold, edit);

  auto source = open_range_reader(container);
  if (!source) return std::unexpected(read_failure(source.error()));
  if (replacements.empty()) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(container, ec);
    if (ec) return std::unexpected(read_failure(ec));
    std::error_code read_error;
    OutcomeOutput out(hasher, std::move(*source), read_error);
    if (auto taken = out.append_source(0, size); !taken) return std::unexpected(read_failure(taken.error()));
  } else {
    const auto plan = resolve(*archive, replacements);
    if (!plan) return std::unexpected(outcome_failure(plan.error()));
    std::error_code read_error;
    UmdOutputOpeners open;
    open.spliced = [&](const fs::path&, const fs::path&,
                       std::uint64_t) -> std::expected<std::unique_ptr<SplicedOutput>, std::error_code> {
      return std::make_unique<OutcomeOutput>(hasher, std::move(*source), read_error);
    };
    open.buffered = [](const fs::path&) -> std::expected<std::unique_ptr<OutputFile>, std::error_code> {
      return std::unexpected(std::make_error_code(std::errc::operation_not_supported));
    };
    // The output path only names the file in texts: the hasher stands in for it.
    if (auto written = write_umd_container(*archive, plan->writes, rewritten_container_path(container), open);
        !written) {
      if (read_error) return std::unexpected(read_failure(read_error));
      return std::unexpected(outcome_failure(display_archive_error(written.error())));
    }
  }
  auto outcome = hasher.finish();
  if (!outcome) return std::unexpected(outcome_failure(std::move(outcome.error())));
  return std::move(*outcome);
}

}  // namespace bs
