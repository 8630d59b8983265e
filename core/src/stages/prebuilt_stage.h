#pragma once
// Prebuilt stages (BSF1): named lists of parts made once in advance against the game's original
// bytes. Each part names its target package or file, optionally one object in it, the SHA-256 of
// the bytes it expects and of the bytes it gives, and a BSD1 delta between the two.
//
// File form, integers little-endian, every name a u32 byte length and that many bytes of UTF-8:
// "BSF1", stage name, u32 entry count, then per entry: target name, u8 has-object, object name
// (always stored), 32-byte original digest, 32-byte result digest, u32 delta length, the delta.
// The stage ends exactly after the last entry.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bs {

struct PrebuiltEntry {
  std::string target;
  std::optional<std::string> object;  // absent for a part that changes the whole file
  std::array<std::uint8_t, 32> original_digest{};
  std::array<std::uint8_t, 32> result_digest{};
  std::vector<std::uint8_t> delta;

  friend bool operator==(const PrebuiltEntry&, const PrebuiltEntry&) = default;
};

struct PrebuiltStage {
  std::string name;
  std::vector<PrebuiltEntry> entries;

  friend bool operator==(const PrebuiltStage&, const PrebuiltStage&) = default;
};

// A stage blob as the asset store names it.
struct NamedStageBlob {
  std::string name;
  std::span<const std::uint8_t> bytes;
};

std::expected<PrebuiltStage, std::string> parse_prebuilt_stage(std::span<const std::uint8_t> bytes);

// Reads one length-prefixed UTF-8 name at `pos` and moves `pos` past it.
std::expected<std::string, std::string> read_prebuilt_name(std::span<const std::uint8_t> bytes, std::size_t& pos);

// Parses the blobs in order; the first failure gives "{}: {}" (blob name, parser message).
std::expected<std::vector<PrebuiltStage>, std::string> parse_prebuilt_stages(std::span<const NamedStageBlob> blobs);

// Whether `a` names `b`: equal, or `a` ends with a backslash or slash followed by `b`, ignoring
// ASCII case.
bool prebuilt_name_matches(std::string_view a, std::string_view b);

// The entries, in stage order, whose target matches the package name or the other way round.
std::vector<const PrebuiltEntry*> entries_matching_name(std::span<const PrebuiltEntry> entries,
                                                        std::string_view package_name);

}  // namespace bs
