#include "stages/prebuilt_install.h"

#include <algorithm>
#include <fmt/format.h>

#include "einbau/mesh_jump_marks.h"
#include "sha256/sha256.h"
#include "stages/prebuilt_delta.h"
#include "text/utf8.h"
#include "textur/jump_marks.h"
#include "upkg/package.h"
#include "upkg/package_edit.h"

namespace bs {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::expected<void, std::string> apply_whole_file(const PrebuiltStage& stage, const PrebuiltEntry& entry,
                                                  std::string_view package_name, Bytes& current) {
  if (sha256(std::span<const std::uint8_t>(current)) != entry.original_digest) {
    return std::unexpected(fmt::format("{}: {} is not the game's original any more, the prebuilt data does not fit it.",
                                       stage.name, package_name));
  }
  auto result = apply_prebuilt_delta(current, entry.delta);
  if (!result) return std::unexpected(fmt::format("{}: {}: {}.", stage.name, package_name, result.error()));
  if (sha256(std::span<const std::uint8_t>(*result)) != entry.result_digest) {
    return std::unexpected(
        fmt::format("{}: {} did not come out as it was built. Nothing was installed.", stage.name, package_name));
  }
  current = std::move(*result);
  return {};
}

std::expected<void, std::string> apply_object(const PrebuiltStage& stage, const PrebuiltEntry& entry,
                                              std::string_view package_name, Bytes& current) {
  const std::string& object = *entry.object;
  // Every part applied before may have moved the data behind it, so the tables are read anew.
  const auto package = parse_package(current);
  if (!package) return std::unexpected(fmt::format("{}: {}", package_name, display_package_error(package.error())));
  const auto found = std::find_if(package->exports.begin(), package->exports.end(), [&](const ExportEntry& e) {
    return e.object_name == object && e.serial_size > 0;
  });
  if (found == package->exports.end()) {
    return std::unexpected(fmt::format("{}: {} is missing in {}.", stage.name, object, package_name));
  }
  const auto offset = static_cast<std::uint64_t>(found->serial_offset);
  const auto size = static_cast<std::uint64_t>(found->serial_size);
  if (size > UINT64_MAX - offset || offset + size > current.size()) {
    return std::unexpected(fmt::format("{} lies outside {}", object, package_name));
  }
  const std::span<const std::uint8_t> data =
      std::span<const std::uint8_t>(current).subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
  if (sha256(data) != entry.original_digest) {
    return std::unexpected(fmt::format("{}: {} in {} is not the game's original, the prebuilt data does not fit it.",
                                       stage.name, object, package_name));
  }
  auto result = apply_prebuilt_delta(data, entry.delta);
  if (!result) return std::unexpected(fmt::format("{}: {}: {}.", stage.name, object, result.error()));
  if (sha256(std::span<const std::uint8_t>(*result)) != entry.result_digest) {
    return std::unexpected(
        fmt::format("{}: {} did not come out as it was built. Nothing was installed.", stage.name, object));
  }
  const auto index = static_cast<std::size_t>(found - package->exports.begin());
  auto replaced = replace_object_data(*package, current, index, *result);
  if (!replaced) return std::unexpected(fmt::format("{}: {}", object, display_package_error(replaced.error())));
  current = std::move(*replaced);
  return {};
}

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
                                                                             std::span<const std::string> leave_out,
                                                                             std::vector<std::string>& report) {
  Bytes current(package.begin(), package.end());
  std::size_t applied = 0;
  std::size_t left_out = 0;
  bool names_object = false;
  for (const PrebuiltEntry* entry : entries_matching_name(stage.entries, package_name)) {
    if (!entry->object) {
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
    if (auto done = apply_object(stage, *entry, package_name, current); !done) {
      return std::unexpected(std::move(done.error()));
    }
    ++applied;
  }
  if (applied > 0 && names_object) {
    if (auto repaired = repair_jump_marks(stage, package_name, package, current); !repaired) {
      return std::unexpected(std::move(repaired.error()));
    }
  }
  report.push_back(fmt::format("Fertigteil {}: {} -- {} Stueck(e) eingesetzt{}", stage.name, package_name, applied,
                               left_out > 0 ? fmt::format(", {} ausgelassen (anderer Durchgang)", left_out) : ""));
  return current;
}

}  // namespace bs
