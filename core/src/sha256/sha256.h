#pragma once
// SHA-256 (FIPS 180-4) and the lower-case hexadecimal text in which digests are written and
// compared. Files are identified by their digest everywhere: the install manifest, the known
// original container, prebuilt parts. The compression runs on the CPU's SHA extensions when it
// has them and on portable code otherwise; both give the same digests.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace bs {

using Sha256Digest = std::array<std::uint8_t, 32>;
using Sha256State = std::array<std::uint32_t, 8>;

// Which compression code runs. `sha_extensions` is the x86 SHA instruction set.
enum class Sha256Engine { portable, sha_extensions };

// Whether this CPU has the SHA extensions (and the SSE levels the code around them needs).
bool sha256_extensions_available();

// The fastest engine this CPU runs.
Sha256Engine sha256_best_engine();

// Updates the eight state words by the compression function over one 64-byte block (portable).
void sha256_block(Sha256State& state, std::span<const std::uint8_t, 64> block);

// Digest of bytes that arrive in pieces, so that a large file never has to be held whole.
// Asking for `sha_extensions` on a CPU without them runs the portable code.
class Sha256Stream {
 public:
  explicit Sha256Stream(Sha256Engine engine = sha256_best_engine());

  void update(std::span<const std::uint8_t> bytes);
  // The digest of everything given so far; the stream must not be used afterwards.
  Sha256Digest finish();

 private:
  using Compress = void (*)(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count);

  Compress compress_;
  Sha256State state_;
  std::array<std::uint8_t, 64> pending_{};
  std::size_t pending_size_ = 0;
  std::uint64_t total_bytes_ = 0;
};

// Digest of a whole buffer.
Sha256Digest sha256(std::span<const std::uint8_t> bytes, Sha256Engine engine = sha256_best_engine());
Sha256Digest sha256(std::span<const std::byte> bytes);
Sha256Digest sha256(std::string_view bytes);

// Digest of a file's bytes, read in chunks of a few MiB. The error is the operating system's
// (or the C library's) error of opening or reading the file.
std::expected<Sha256Digest, std::error_code> sha256_file(const std::filesystem::path& path);

// Appends two digits from "0123456789abcdef" per byte, high four bits first.
void hex_text(std::span<const std::uint8_t> bytes, std::string& out);

// The 64-character digest text.
std::string digest_text(const Sha256Digest& digest);

// The digest text of a buffer.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

}  // namespace bs
