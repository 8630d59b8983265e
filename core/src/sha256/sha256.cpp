/*
 * Computes SHA-256 digests of buffers, streams and files and writes them as hexadecimal text. The
 * digest functions all feed a Sha256Stream, which picks its compression code once, when it is
 * constructed. update() compresses full 64-byte blocks and keeps the rest in pending_; finish()
 * pads that rest, compresses it and turns the state words into bytes. The order is therefore
 * construct, update as often as needed, finish once.
 */
#include "sha256/sha256.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <memory>

#include "fileio/errno_error.h"
#include "sha256/sha256_engines.h"

namespace bs {

namespace sha256_detail {

// One constant per round. A const at namespace scope would be local to this file; the extern
// declaration in sha256_engines.h is what makes it visible to other engines.
const std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

namespace {

// n must be 1 to 31, since n = 0 would shift by 32, which is undefined. The callers here use 2 to
// 25.
constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Bytes are widened before the shift, as a promoted int could overflow at << 24. 61 62 63 80 gives
// 0x61626380 on a host of either byte order.
std::uint32_t load_be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

}  // namespace

void compress_portable(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count) {
  for (; count > 0; --count, blocks += 64) {
    std::uint32_t w[64];
    for (int t = 0; t < 16; ++t) w[t] = load_be32(blocks + 4 * t);
    // Each word needs words up to 16 places back, so t must rise and the first 16 must already be
    // loaded.
    for (int t = 16; t < 64; ++t) {
      const std::uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
      const std::uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
      w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int t = 0; t < 64; ++t) {
      const std::uint32_t big_s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
      const std::uint32_t ch = (e & f) ^ (~e & g);
      const std::uint32_t t1 = h + big_s1 + ch + kRoundConstants[t] + w[t];
      const std::uint32_t big_s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
      const std::uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
      const std::uint32_t t2 = big_s0 + maj;
      // The order matters: each variable takes its neighbour's old value before that is
      // overwritten, and e needs d before d becomes c.
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // Adding to the old state, not replacing it, chains each block to those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

}  // namespace sha256_detail

namespace {

constexpr Sha256State kInitialState = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// Large enough that reading costs little per byte, small enough to never matter for memory.
constexpr std::size_t kFileChunk = std::size_t{4} << 20;

}  // namespace

bool sha256_extensions_available() {
  // The CPU does not change while the program runs; ask it once.
  static const bool available = sha256_detail::cpu_has_sha_extensions();
  return available;
}

Sha256Engine sha256_best_engine() {
  return sha256_extensions_available() ? Sha256Engine::sha_extensions : Sha256Engine::portable;
}

// Neither sets the initial state nor pads; the caller supplies both.
void sha256_block(Sha256State& state, std::span<const std::uint8_t, 64> block) {
  sha256_detail::compress_portable(state.data(), block.data(), 1);
}

Sha256Stream::Sha256Stream(Sha256Engine engine)
    : compress_(engine == Sha256Engine::sha_extensions && sha256_extensions_available()
                    ? &sha256_detail::compress_sha_extensions
                    : &sha256_detail::compress_portable),
      state_(kInitialState) {}

// Between calls pending_size_ stays below 64. With 13 bytes pending, 200 new ones give 51 to fill
// the block, 128 compressed directly and 21 kept.
void Sha256Stream::update(std::span<const std::uint8_t> bytes) {
  total_bytes_ += bytes.size();
  if (pending_size_ > 0) {
    const std::size_t take = std::min(bytes.size(), pending_.size() - pending_size_);
    std::copy_n(bytes.data(), take, pending_.data() + pending_size_);
    pending_size_ += take;
    bytes = bytes.subspan(take);
    // Without this return the code below would reset pending_size_ to 0 and lose the bytes just
    // collected.
    if (pending_size_ < pending_.size()) return;
    compress_(state_.data(), pending_.data(), 1);
    pending_size_ = 0;
  }
  // Whole blocks are compressed straight from the caller's bytes.
  const std::size_t whole = bytes.size() / 64;
  if (whole > 0) compress_(state_.data(), bytes.data(), whole);
  bytes = bytes.subspan(whole * 64);
  std::copy(bytes.begin(), bytes.end(), pending_.begin());
  pending_size_ = bytes.size();
}

Sha256Digest Sha256Stream::finish() {
  const std::uint64_t bit_length = total_bytes_ * 8;
  // The tail, 0x80, zeros up to 56 modulo 64, and the length: one block, or two when the
  // tail is 56 bytes or longer.
  std::array<std::uint8_t, 128> tail{};
  std::copy_n(pending_.data(), pending_size_, tail.data());
  tail[pending_size_] = 0x80;
  // The marker and the length need 9 bytes: 55 + 9 = 64 just fits, 56 + 9 does not.
  const std::size_t blocks = pending_size_ < 56 ? 1 : 2;
  // Written backwards from the end of the last block, so the length is big-endian: for "abc"
  // tail[63] is 24 and the seven bytes before it are 0.
  for (int i = 0; i < 8; ++i) tail[blocks * 64 - 1 - i] = static_cast<std::uint8_t>(bit_length >> (8 * i));
  compress_(state_.data(), tail.data(), blocks);

  Sha256Digest digest;
  for (std::size_t i = 0; i < 8; ++i) {
    digest[4 * i] = static_cast<std::uint8_t>(state_[i] >> 24);
    digest[4 * i + 1] = static_cast<std::uint8_t>(state_[i] >> 16);
    digest[4 * i + 2] = static_cast<std::uint8_t>(state_[i] >> 8);
    digest[4 * i + 3] = static_cast<std::uint8_t>(state_[i]);
  }
  return digest;
}

Sha256Digest sha256(std::span<const std::uint8_t> bytes, Sha256Engine engine) {
  Sha256Stream stream(engine);
  stream.update(bytes);
  return stream.finish();
}

Sha256Digest sha256(std::span<const std::byte> bytes) {
  return sha256(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Sha256Digest sha256(std::string_view bytes) {
  return sha256(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::expected<Sha256Digest, std::error_code> sha256_file(const std::filesystem::path& path) {
  // Cleared so that a value left by an earlier call is not reported as this file's error.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::unexpected(errno_error());
  }
  const auto buffer = std::make_unique_for_overwrite<char[]>(kFileChunk);
  Sha256Stream stream;
  // The last, short read sets the fail state but still delivers bytes, so they are hashed before
  // the loop tests the stream again. A file of exactly one chunk causes a second read of 0 bytes,
  // which changes nothing.
  while (in) {
    in.read(buffer.get(), static_cast<std::streamsize>(kFileChunk));
    const auto got = static_cast<std::size_t>(in.gcount());
    stream.update(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(buffer.get()), got));
  }
  // Only bad() marks a read error; the fail state is also set by the normal end of the file.
  if (in.bad()) {
    return std::unexpected(errno_error());
  }
  return stream.finish();
}

void hex_text(std::span<const std::uint8_t> bytes, std::string& out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  // Appends to what out already holds; empty input leaves it unchanged.
  out.reserve(out.size() + bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
}

std::string digest_text(const Sha256Digest& digest) {
  std::string out;
  hex_text(digest, out);
  return out;
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) { return digest_text(sha256(bytes)); }

}  // namespace bs
