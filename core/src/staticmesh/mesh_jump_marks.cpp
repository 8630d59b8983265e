#include "staticmesh/mesh_jump_marks.h"

#include <algorithm>
#include <limits>
#include <fmt/format.h>
#include <optional>

#include "rest/restblock.h"
#include "staticmesh/static_mesh.h"
#include "upkg/package.h"

namespace bs {

namespace {

// The export's data when it has some and it lies wholly inside the package.
std::optional<std::span<const std::uint8_t>> filled_export_data(const ExportEntry& entry,
                                                                std::span<const std::uint8_t> package) {
  if (entry.serial_size == 0) return std::nullopt;
  return export_data(entry, package);
}

// Whether two tail blocks differ at most in the four bytes of the skip mark of `old_parsed`.
bool same_but_mark(std::span<const std::uint8_t> old_rest, std::span<const std::uint8_t> new_rest,
                   const Restblock& old_parsed) {
  if (old_rest.size() != new_rest.size()) return false;
  const std::size_t behind_mark = old_parsed.lazy_payload.size() + old_parsed.tail.size();
  if (old_rest.size() < behind_mark + 4) return std::equal(old_rest.begin(), old_rest.end(), new_rest.begin());
  const std::size_t mark_at = old_rest.size() - behind_mark - 4;
  return std::equal(old_rest.begin(), old_rest.begin() + static_cast<std::ptrdiff_t>(mark_at), new_rest.begin()) &&
         std::equal(old_rest.begin() + static_cast<std::ptrdiff_t>(mark_at + 4), old_rest.end(),
                    new_rest.begin() + static_cast<std::ptrdiff_t>(mark_at + 4));
}

struct Patch {
  std::size_t at = 0;
  std::vector<std::uint8_t> bytes;
};

}  // namespace

std::expected<PackageMeshMarks, std::string> read_package_static_meshes(std::span<const std::uint8_t> bytes) {
  auto package = parse_package(bytes);
  if (!package) return std::unexpected(debug_package_error(package.error()));

  PackageMeshMarks result;
  for (const ExportEntry& entry : package->exports) {
    const auto data = filled_export_data(entry, bytes);
    if (!data) continue;
    // Every class is tried: what does not read as a static mesh is passed over.
    auto mesh = read_static_mesh(*data, package->names);
    if (!mesh) continue;
    const std::uint64_t block_at =
        static_cast<std::uint64_t>(entry.serial_offset) + data->size() - mesh->rest.size();
    auto block = parse_restblock(mesh->rest, true, block_at);
    if (block) {
      ++result.clean;
    } else if (entry.class_name == "StaticMesh") {
      // Only a mesh can be a broken mesh: models, polygons, textures and fonts sometimes read as
      // a mesh body by chance, and their "tail block" failing says nothing about the package.
      result.faults.push_back(fmt::format("{}: {}", entry.object_name, block.error()));
    }
  }
  return result;
}

std::expected<std::size_t, std::string> rewrite_package_objects(std::span<const std::uint8_t> old_bytes,
                                                                std::vector<std::uint8_t>& new_bytes) {
  auto old_package = parse_package(old_bytes);
  if (!old_package) return std::unexpected(debug_package_error(old_package.error()));
  auto new_package = parse_package(new_bytes);
  if (!new_package) return std::unexpected(debug_package_error(new_package.error()));
  if (old_package->exports.size() != new_package->exports.size()) {
    return std::unexpected(std::string("Objektzahl hat sich geaendert"));
  }

  std::vector<Patch> patches;
  for (std::size_t i = 0; i < old_package->exports.size(); ++i) {
    const ExportEntry& old_entry = old_package->exports[i];
    const ExportEntry& new_entry = new_package->exports[i];
    const auto old_data = filled_export_data(old_entry, old_bytes);
    const auto new_data = filled_export_data(new_entry, new_bytes);
    if (!old_data || !new_data) continue;
    auto old_mesh = read_static_mesh(*old_data, old_package->names);
    if (!old_mesh) continue;
    auto new_mesh = read_static_mesh(*new_data, new_package->names);
    if (!new_mesh) continue;

    const std::size_t block_length = old_mesh->rest.size();
    const std::uint64_t old_at = static_cast<std::uint64_t>(old_entry.serial_offset) + old_data->size() - block_length;
    auto old_block = parse_restblock(old_mesh->rest, true, old_at);
    if (!old_block) continue;

    // Every tail block stays at the end of its object: it only moves with it.
    const std::vector<std::uint8_t>& new_rest = new_mesh->rest;
    const std::uint64_t new_at =
        static_cast<std::uint64_t>(new_entry.serial_offset) + new_data->size() - new_rest.size();
    if (same_but_mark(old_mesh->rest, new_rest, *old_block)) {
      // The object only moved: its old block, marked for the new place.
      std::vector<std::uint8_t> remarked = old_mesh->rest;
      if (!fix_skip_mark(remarked, new_at, old_block->lazy_payload.size())) continue;
      if (remarked != old_mesh->rest) patches.push_back({static_cast<std::size_t>(new_at), std::move(remarked)});
    } else {
      // The object itself was changed: its new block is kept and only its mark is mended. The new
      // data was made for the object's place before the change, which gives the payload's length;
      // a block that does not read there is left as it is.
      const std::uint64_t made_at =
          static_cast<std::uint64_t>(old_entry.serial_offset) + new_data->size() - new_rest.size();
      auto new_block = parse_restblock(new_rest, true, made_at);
      if (!new_block) continue;
      std::vector<std::uint8_t> remarked = new_rest;
      if (!fix_skip_mark(remarked, new_at, new_block->lazy_payload.size())) continue;
      if (remarked != new_rest) patches.push_back({static_cast<std::size_t>(new_at), std::move(remarked)});
    }
  }

  for (const Patch& patch : patches) {
    std::copy(patch.bytes.begin(), patch.bytes.end(), new_bytes.begin() + static_cast<std::ptrdiff_t>(patch.at));
  }
  return patches.size();
}

MeshMarkFollower::Followed MeshMarkFollower::look_at(const ExportEntry& entry, std::span<const std::uint8_t> bytes,
                                                     std::span<const std::string> names) {
  Followed followed;
  const auto data = filled_export_data(entry, bytes);
  if (!data) return followed;
  auto mesh = read_static_mesh(*data, names);
  if (!mesh) return followed;
  followed.mesh = true;
  followed.block_at = data->size() - mesh->rest.size();
  read_block_at_place(followed, entry, bytes);
  return followed;
}

void MeshMarkFollower::read_block_at_place(Followed& followed, const ExportEntry& entry,
                                           std::span<const std::uint8_t> bytes) {
  followed.mark.reset();
  const auto data = filled_export_data(entry, bytes);
  if (!followed.mesh || !data) return;
  const auto block = data->subspan(followed.block_at);
  auto parsed = parse_restblock(block, true, static_cast<std::uint64_t>(entry.serial_offset) + followed.block_at);
  if (!parsed) return;
  followed.mark = data->size() - parsed->tail.size() - parsed->lazy_payload.size() - 4;
  followed.payload = parsed->lazy_payload.size();
}

MeshMarkFollower::MeshMarkFollower(const Package& package, std::span<const std::uint8_t> bytes) {
  exports_.reserve(package.exports.size());
  for (const ExportEntry& entry : package.exports) exports_.push_back(look_at(entry, bytes, package.names));
}

std::expected<std::size_t, std::string> MeshMarkFollower::follow_replacement(const Package& old_package,
                                                                             std::span<const std::uint8_t> old_bytes,
                                                                             std::size_t index,
                                                                             const Package& new_package,
                                                                             std::vector<std::uint8_t>& new_bytes) {
  if (old_package.exports.size() != new_package.exports.size() || exports_.size() != new_package.exports.size()) {
    return std::unexpected(std::string("Objektzahl hat sich geaendert"));
  }
  std::size_t patched = 0;
  for (std::size_t i = 0; i < exports_.size(); ++i) {
    Followed& followed = exports_[i];
    const ExportEntry& old_entry = old_package.exports[i];
    const ExportEntry& new_entry = new_package.exports[i];

    if (i == index) {
      // The replaced mesh: its new block marked for its place, with the payload the old block had.
      const std::optional<std::uint64_t> payload =
          followed.mark ? std::optional<std::uint64_t>(followed.payload) : std::nullopt;
      followed = look_at(new_entry, new_bytes, new_package.names);
      if (!payload || !followed.mesh) continue;
      const std::size_t block_at = static_cast<std::size_t>(new_entry.serial_offset) + followed.block_at;
      const auto end = static_cast<std::size_t>(new_entry.serial_offset + new_entry.serial_size);
      std::vector<std::uint8_t> block(new_bytes.begin() + static_cast<std::ptrdiff_t>(block_at),
                                      new_bytes.begin() + static_cast<std::ptrdiff_t>(end));
      if (!fix_skip_mark(block, block_at, *payload)) continue;
      if (!std::equal(block.begin(), block.end(), new_bytes.begin() + static_cast<std::ptrdiff_t>(block_at))) {
        std::copy(block.begin(), block.end(), new_bytes.begin() + static_cast<std::ptrdiff_t>(block_at));
        ++patched;
      }
      read_block_at_place(followed, new_entry, new_bytes);
      continue;
    }

    if (!followed.mesh || new_entry.serial_offset == old_entry.serial_offset) continue;
    if (new_entry.serial_size != old_entry.serial_size || !filled_export_data(new_entry, new_bytes)) {
      // Not an object that only moved: looked at anew, and left as it is.
      followed = look_at(new_entry, new_bytes, new_package.names);
      continue;
    }
    if (!followed.mark) {
      // Its block did not read at its old place; at the new one it might.
      read_block_at_place(followed, new_entry, new_bytes);
      continue;
    }
    // The mark is the absolute offset past the payload: it moves by what the object moved.
    const std::size_t at = static_cast<std::size_t>(new_entry.serial_offset) + *followed.mark;
    // Read from the old bytes, so that two exports sharing their data move its mark only once.
    const std::size_t old_at = static_cast<std::size_t>(old_entry.serial_offset) + *followed.mark;
    std::uint32_t mark = 0;
    for (std::size_t b = 0; b < 4; ++b) mark |= static_cast<std::uint32_t>(old_bytes[old_at + b]) << (8 * b);
    const std::int64_t moved = new_entry.serial_offset - old_entry.serial_offset;
    const std::int64_t new_mark = static_cast<std::int64_t>(mark) + moved;
    if (new_mark < 0 || new_mark > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max())) {
      read_block_at_place(followed, new_entry, new_bytes);
      continue;
    }
    for (std::size_t b = 0; b < 4; ++b) new_bytes[at + b] = static_cast<std::uint8_t>(new_mark >> (8 * b));
    ++patched;
  }
  return patched;
}

}  // namespace bs
