#pragma once
// The compression loops behind Sha256Stream. Each takes the eight state words and `count`
// consecutive 64-byte blocks. Internal to the sha256 module.

#include <cstddef>
#include <cstdint>

namespace bs::sha256_detail {

extern const std::uint32_t kRoundConstants[64];

void compress_portable(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count);

// Only defined to do work on x86-64; elsewhere `cpu_has_sha_extensions` is false and this is
// never called.
void compress_sha_extensions(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count);
bool cpu_has_sha_extensions();

}  // namespace bs::sha256_detail
