/*
 * Decodes prebuilt stage blobs into entries and picks the entries that belong to a given package.
 * One byte position runs through the whole parse: each reader checks the bytes left, takes its
 * field and moves the position on, so the fields must be read in file order. The first failed
 * check ends the parse with a message, and no partial stage is returned. Digests and deltas are
 * only copied out here, not compared or applied.
 */
#include "stages/prebuilt_stage.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>

#include "text/utf8.h"

namespace bs {
namespace {

constexpr const char* kDataEndsEarly = "the prebuilt data ends too early";
constexpr const char* kStageEndsEarly = "the prebuilt stage ends too early";

std::unexpected<std::string> fail(const char* message) { return std::unexpected(std::string(message)); }

// Returns nullopt and leaves `pos` alone when fewer than four bytes remain. `pos` is compared with
// the size first, because the unsigned subtraction would wrap if it lay past the end.
std::optional<std::uint32_t> read_u32(std::span<const std::uint8_t> bytes, std::size_t& pos) {
  if (pos > bytes.size() || bytes.size() - pos < 4) return std::nullopt;
  const std::uint32_t value = static_cast<std::uint32_t>(bytes[pos]) | static_cast<std::uint32_t>(bytes[pos + 1]) << 8 |
                              static_cast<std::uint32_t>(bytes[pos + 2]) << 16 |
                              static_cast<std::uint32_t>(bytes[pos + 3]) << 24;
  pos += 4;
  return value;
}

// `a` must be strictly longer than `b`, so that a character exists before the suffix. For
// "myfoo.usx" and "foo.usx" that character is 'y', so they do not match.
bool ends_with_separated(std::string_view a, std::string_view b) {
  if (a.size() <= b.size()) return false;
  const char separator = a[a.size() - b.size() - 1];
  return (separator == '\\' || separator == '/') && a.substr(a.size() - b.size()) == b;
}

}  // namespace

std::expected<std::string, std::string> read_prebuilt_name(std::span<const std::uint8_t> bytes, std::size_t& pos) {
  const auto length = read_u32(bytes, pos);
  if (!length) return fail(kDataEndsEarly);
  // The subtraction cannot wrap, since a successful read_u32 leaves `pos` at most at the end.
  if (*length > bytes.size() - pos) return fail(kStageEndsEarly);
  std::string name(reinterpret_cast<const char*>(bytes.data() + pos), *length);
  // A valid name comes back unchanged from the lossy conversion; a broken one does not.
  if (utf8_lossy(name) != name) return fail("the prebuilt stage carries a broken name");
  pos += *length;
  return name;
}

std::expected<PrebuiltStage, std::string> parse_prebuilt_stage(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4 || std::memcmp(bytes.data(), "BSF1", 4) != 0) return fail("this is not a prebuilt stage");
  std::size_t pos = 4;
  PrebuiltStage stage;
  auto name = read_prebuilt_name(bytes, pos);
  if (!name) return std::unexpected(std::move(name.error()));
  stage.name = std::move(*name);
  const auto count = read_u32(bytes, pos);
  if (!count) return fail(kDataEndsEarly);
  // Every entry takes at least 4 + 1 + 4 + 64 + 4 bytes, so the count cannot ask for more
  // entries than the bytes left could hold.
  constexpr std::size_t kSmallestEntry = 77;
  // With 770 bytes left, a count of 0xFFFFFFFF reserves 10 entries; the loop below then fails when
  // the bytes run out.
  stage.entries.reserve(std::min<std::size_t>(*count, (bytes.size() - pos) / kSmallestEntry));
  for (std::uint32_t i = 0; i < *count; ++i) {
    PrebuiltEntry entry;
    auto target = read_prebuilt_name(bytes, pos);
    if (!target) return std::unexpected(std::move(target.error()));
    entry.target = std::move(*target);
    if (pos >= bytes.size()) return fail(kStageEndsEarly);
    const bool has_object = bytes[pos++] != 0;
    // Read even when the flag is 0, because the digests start behind the stored name; the text is
    // then dropped.
    auto object = read_prebuilt_name(bytes, pos);
    if (!object) return std::unexpected(std::move(object.error()));
    if (has_object) entry.object = std::move(*object);
    if (bytes.size() - pos < 64) return fail(kStageEndsEarly);
    std::memcpy(entry.original_digest.data(), bytes.data() + pos, 32);
    std::memcpy(entry.result_digest.data(), bytes.data() + pos + 32, 32);
    pos += 64;
    const auto delta_length = read_u32(bytes, pos);
    if (!delta_length) return fail(kDataEndsEarly);
    if (*delta_length > bytes.size() - pos) return fail(kStageEndsEarly);
    entry.delta.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                       bytes.begin() + static_cast<std::ptrdiff_t>(pos + *delta_length));
    pos += *delta_length;
    stage.entries.push_back(std::move(entry));
  }
  if (pos != bytes.size()) return fail("the prebuilt stage has bytes left over");
  return stage;
}

std::expected<std::vector<PrebuiltStage>, std::string> parse_prebuilt_stages(std::span<const NamedStageBlob> blobs) {
  std::vector<PrebuiltStage> stages;
  stages.reserve(blobs.size());
  for (const NamedStageBlob& blob : blobs) {
    auto stage = parse_prebuilt_stage(blob.bytes);
    if (!stage) return std::unexpected(fmt::format("{}: {}", blob.name, stage.error()));
    stages.push_back(std::move(*stage));
  }
  return stages;
}

bool prebuilt_name_matches(std::string_view a, std::string_view b) {
  const std::string lower_a = ascii_lower(a);
  const std::string lower_b = ascii_lower(b);
  return lower_a == lower_b || ends_with_separated(lower_a, lower_b);
}

std::vector<const PrebuiltEntry*> entries_matching_name(std::span<const PrebuiltEntry> entries,
                                                        std::string_view package_name) {
  std::vector<const PrebuiltEntry*> matching;
  for (const PrebuiltEntry& entry : entries) {
    // Both directions are tried, since either side may carry the longer path.
    if (prebuilt_name_matches(entry.target, package_name) || prebuilt_name_matches(package_name, entry.target)) {
      // The pointers lead into the caller's entries and dangle once those are moved or destroyed.
      matching.push_back(&entry);
    }
  }
  return matching;
}

}  // namespace bs
