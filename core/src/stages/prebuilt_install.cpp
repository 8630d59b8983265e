#include "stages/prebuilt_install.h"

#include <algorithm>
#include <optional>
#include <fmt/format.h>

#include "sha256/sha256.h"
#include "sha256/sha256_task.h"
#include "stages/prebuilt_delta.h"
#include "staticmesh/mesh_jump_marks.h"
#include "text/utf8.h"
#include "textur/jump_marks.h"
#include "upkg/package.h"
#include "upkg/package_edit.h"

namespace bs {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The package as the parts applied so far left it: the caller's bytes until the first part
// changes them, so that a stage copies the package only when it writes it anew. `digest` is the
// SHA-256 of `view` when a check has already worked it out (or the caller knew it), so that the
// next whole-file part does not digest the same bytes again.
struct PackageBytes {
  std::span<const std::uint8_t> view;
  Bytes owned;
  bool changed = false;
  std::optional<Sha256Digest> digest;

  void take(Bytes bytes, std::optional<Sha256Digest> known = std::nullopt) {
    owned = std::move(bytes);
    view = owned;
    changed = true;
    digest = known;
  }
};

// Why a part was refused, in the order of its checks: the bytes it applies to are not the ones it
// was made for, its delta failed (with the delta's message), or it did not give the bytes built
// in advance.
struct PartFailure {
  enum class Kind { wrong_original, broken_delta, wrong_result };
  Kind kind;
  std::string delta_message;
};

// Applies a part's delta to `original` under both digest checks. `known` is the digest of
// `original` when an earlier check worked it out, and a part made for other bytes is refused at
// once. Otherwise the original is digested on a second thread while this one applies the delta
// and digests the result; the outcomes are judged in the order of the checks, so the failure
// reported is the one that checking and applying step by step would report, and a refused part
// gives no bytes.
std::expected<Bytes, PartFailure> apply_checked(const PrebuiltEntry& entry, std::span<const std::uint8_t> original,
                                                const std::optional<Sha256Digest>& known) {
  if (known && *known != entry.original_digest) {
    return std::unexpected(PartFailure{PartFailure::Kind::wrong_original, {}});
  }
  std::optional<Sha256Task> original_digest;
  if (!known) original_digest.emplace(original);
  auto result = apply_prebuilt_delta(original, entry.delta);
  const bool result_fits = result && sha256(std::span<const std::uint8_t>(*result)) == entry.result_digest;
  if (original_digest && original_digest->get() != entry.original_digest) {
    return std::unexpected(PartFailure{PartFailure::Kind::wrong_original, {}});
  }
  if (!result) return std::unexpected(PartFailure{PartFailure::Kind::broken_delta, std::move(result.error())});
  if (!result_fits) return std::unexpected(PartFailure{PartFailure::Kind::wrong_result, {}});
  return std::move(*result);
}

std::expected<void, std::string> apply_whole_file(const PrebuiltStage& stage, const PrebuiltEntry& entry,
                                                  std::string_view package_name, PackageBytes& current) {
  auto result = apply_checked(entry, current.view, current.digest);
  if (!result) {
    switch (result.error().kind) {
      case PartFailure::Kind::wrong_original:
        return std::unexpected(fmt::format(
            "{}: {} is not the game's original any more, the prebuilt data does not fit it.", stage.name, package_name));
      case PartFailure::Kind::broken_delta:
        return std::unexpected(fmt::format("{}: {}: {}.", stage.name, package_name, result.error().delta_message));
      case PartFailure::Kind::wrong_result:
        break;
    }
    return std::unexpected(
        fmt::format("{}: {} did not come out as it was built. Nothing was installed.", stage.name, package_name));
  }
  current.take(std::move(*result), entry.result_digest);
  return {};
}

// The object parts of a stage gathered between whole-file parts and written into the package
// together, so that the package is copied once for all of them. Each part is checked as it comes,
// against the object as the parts before it left it, with the checks and in the order that
// applying the parts one at a time has; the first that fails is the one reported.
class ObjectBatch {
 public:
  ObjectBatch(const PrebuiltStage& stage, std::string_view package_name, PackageBytes& current)
      : stage_(stage), package_name_(package_name), current_(current) {}

  std::expected<void, std::string> add(const PrebuiltEntry& entry) {
    const std::string& object = *entry.object;
    if (!base_) {
      auto parsed = parse_package(current_.view);
      if (!parsed) return std::unexpected(fmt::format("{}: {}", package_name_, display_package_error(parsed.error())));
      base_ = std::move(*parsed);
    }
    const std::vector<ExportEntry>& exports = base_->exports;
    std::size_t index = 0;
    while (index < exports.size() && !(exports[index].object_name == object && size_of(index) > 0)) ++index;
    if (index == exports.size()) {
      return std::unexpected(fmt::format("{}: {} is missing in {}.", stage_.name, object, package_name_));
    }
    Pending* pending = pending_for(index);
    std::span<const std::uint8_t> data;
    std::optional<Sha256Digest> known;
    if (pending) {
      data = pending->data;
      known = pending->digest;
    } else {
      const auto offset = static_cast<std::uint64_t>(exports[index].serial_offset);
      const auto size = static_cast<std::uint64_t>(exports[index].serial_size);
      if (size > UINT64_MAX - offset || offset + size > current_.view.size()) {
        return std::unexpected(fmt::format("{} lies outside {}", object, package_name_));
      }
      data = current_.view.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
    }
    auto result = apply_checked(entry, data, known);
    if (!result) {
      switch (result.error().kind) {
        case PartFailure::Kind::wrong_original:
          return std::unexpected(
              fmt::format("{}: {} in {} is not the game's original, the prebuilt data does not fit it.", stage_.name,
                          object, package_name_));
        case PartFailure::Kind::broken_delta:
          return std::unexpected(fmt::format("{}: {}: {}.", stage_.name, object, result.error().delta_message));
        case PartFailure::Kind::wrong_result:
          break;
      }
      return std::unexpected(
          fmt::format("{}: {} did not come out as it was built. Nothing was installed.", stage_.name, object));
    }
    growth_ += static_cast<std::int64_t>(result->size()) - static_cast<std::int64_t>(data.size());
    if (auto fits = check_object_replacement(*base_, current_.view, growth_); !fits) {
      return std::unexpected(fmt::format("{}: {}", object, display_package_error(fits.error())));
    }
    if (pending) {
      pending->data = std::move(*result);
      pending->digest = entry.result_digest;
    } else {
      pending_.push_back({index, object, std::move(*result), entry.result_digest});
    }
    return {};
  }

  // Writes the gathered parts into the package; the next part reads the package anew.
  std::expected<void, std::string> flush() {
    if (pending_.empty()) {
      base_.reset();
      return {};
    }
    std::vector<PackageEdit> edits;
    edits.reserve(pending_.size());
    for (const Pending& p : pending_) edits.push_back(ReplaceObjectData{p.export_index, p.data});
    auto replaced = apply_package_edits(*base_, current_.view, edits);
    if (!replaced) {
      return std::unexpected(fmt::format("{}: {}", pending_.front().object, display_package_error(replaced.error())));
    }
    current_.take(std::move(*replaced));
    pending_.clear();
    base_.reset();
    growth_ = 0;
    return {};
  }

 private:
  struct Pending {
    std::size_t export_index;
    std::string object;
    Bytes data;
    Sha256Digest digest;  // of `data`: the result digest its last part was checked against
  };

  Pending* pending_for(std::size_t index) {
    for (Pending& p : pending_) {
      if (p.export_index == index) return &p;
    }
    return nullptr;
  }

  // The size of the export's data as the gathered parts leave it.
  std::int64_t size_of(std::size_t index) {
    if (const Pending* p = pending_for(index)) return static_cast<std::int64_t>(p->data.size());
    return base_->exports[index].serial_size;
  }

  const PrebuiltStage& stage_;
  std::string_view package_name_;
  PackageBytes& current_;
  std::optional<Package> base_;  // the package as `current_` holds it, read at the first part
  std::vector<Pending> pending_;
  std::int64_t growth_ = 0;  // the change in size of the object data by the gathered parts
};

std::string wrong_marks(const PrebuiltStage& stage, std::size_t count, std::string_view package_name) {
  return fmt::format("{}: {} jump marks in {} are wrong. Nothing was installed.", stage.name, count, package_name);
}

// Objects that moved carry stale absolute jump marks: static meshes in their tail blocks, textures
// in their mips. They are written for their new places, then checked.
std::expected<void, std::string> repair_jump_marks(const PrebuiltStage& stage, std::string_view package_name,
                                                   std::span<const std::uint8_t> before, Bytes& current) {
  const std::size_t dot = package_name.rfind('.');
  const std::string kind = ascii_lower(dot == std::string_view::npos ? package_name : package_name.substr(dot + 1));
  if (kind == "usx") {
    if (auto rewritten = rewrite_package_objects(before, current); !rewritten) {
      return std::unexpected(std::move(rewritten.error()));
    }
    const auto marks = read_package_static_meshes(current);
    if (!marks) return std::unexpected(marks.error());
    if (!marks->faults.empty()) return std::unexpected(wrong_marks(stage, marks->faults.size(), package_name));
  } else if (kind == "utx") {
    if (auto refreshed = refresh_texture_jump_marks(current); !refreshed) {
      return std::unexpected(std::move(refreshed.error()));
    }
    const auto marks = check_texture_jump_marks(current);
    if (!marks) return std::unexpected(marks.error());
    if (!marks->wrong.empty()) return std::unexpected(wrong_marks(stage, marks->wrong.size(), package_name));
  }
  return {};
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> install_prebuilt_stage(const PrebuiltStage& stage,
                                                                             std::string_view package_name,
                                                                             std::span<const std::uint8_t> package,
                                                                             std::optional<Sha256Digest>& digest,
                                                                             std::span<const std::string> leave_out,
                                                                             std::vector<std::string>& report) {
  PackageBytes current{package, {}, false, digest};
  ObjectBatch objects(stage, package_name, current);
  std::size_t applied = 0;
  std::size_t left_out = 0;
  bool names_object = false;
  for (const PrebuiltEntry* entry : entries_matching_name(stage.entries, package_name)) {
    if (!entry->object) {
      if (auto flushed = objects.flush(); !flushed) return std::unexpected(std::move(flushed.error()));
      if (auto done = apply_whole_file(stage, *entry, package_name, current); !done) {
        return std::unexpected(std::move(done.error()));
      }
      ++applied;
      continue;
    }
    names_object = true;
    if (std::find(leave_out.begin(), leave_out.end(), *entry->object) != leave_out.end()) {
      ++left_out;
      continue;
    }
    if (auto done = objects.add(*entry); !done) return std::unexpected(std::move(done.error()));
    ++applied;
  }
  if (auto flushed = objects.flush(); !flushed) return std::unexpected(std::move(flushed.error()));
  if (applied > 0 && names_object) {
    // Every applied part has written the package anew, so `owned` holds it. The repair may change
    // it in place, after which no digest is known for it.
    current.digest.reset();
    if (auto repaired = repair_jump_marks(stage, package_name, package, current.owned); !repaired) {
      return std::unexpected(std::move(repaired.error()));
    }
  }
  report.push_back(fmt::format("Fertigteil {}: {} -- {} Stueck(e) eingesetzt{}", stage.name, package_name, applied,
                               left_out > 0 ? fmt::format(", {} ausgelassen (anderer Durchgang)", left_out) : ""));
  digest = current.digest;
  if (!current.changed) return Bytes(package.begin(), package.end());
  return std::move(current.owned);
}

std::expected<std::vector<std::uint8_t>, std::string> install_prebuilt_stage(const PrebuiltStage& stage,
                                                                             std::string_view package_name,
                                                                             std::span<const std::uint8_t> package,
                                                                             std::span<const std::string> leave_out,
                                                                             std::vector<std::string>& report) {
  std::optional<Sha256Digest> digest;
  return install_prebuilt_stage(stage, package_name, package, digest, leave_out, report);
}

}  // namespace bs
