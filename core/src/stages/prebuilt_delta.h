#pragma once
// The BSD1 delta: how a prebuilt part turns the game's original bytes into the bytes built in
// advance. After the magic come the lengths of the original and of the result (u32 each), then
// operations that append to the result: 0x00 copies a range of the original (u32 position,
// u32 length), 0x01 carries new bytes (u32 length, then the bytes).

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace bs {

inline constexpr std::uint8_t kDeltaCopy = 0x00;
inline constexpr std::uint8_t kDeltaInsert = 0x01;
inline constexpr std::size_t kDeltaHeaderSize = 12;

// The result of running the delta over the original bytes, or one of the delta's messages.
std::expected<std::vector<std::uint8_t>, std::string> apply_prebuilt_delta(std::span<const std::uint8_t> original,
                                                                           std::span<const std::uint8_t> delta);

}  // namespace bs
