/*
 * Checks the digests against known values and the different ways of computing them against each
 * other. Known messages run on each engine the CPU has, then a message cut into pieces must match
 * its whole digest, and a file must match its buffer. The single-block function and the
 * hexadecimal text are tested on their own.
 */
#include "sha256/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/files.h"
#include "testkit/temp_dir.h"

namespace bs {
namespace {

struct Vector {
  const char* name;
  std::string message;
  const char* digest;
};

// FIPS 180-4 example messages plus the lengths around the padding boundary: 55 bytes fit one
// block with their padding, 56 to 64 bytes need a second block.
std::vector<Vector> fips_vectors() {
  // 112 bytes leave a tail of 48, which still fits its padding in the second block. A million
  // bytes are exactly 15625 blocks, so, as with 64 bytes, the last block is padding alone.
  return {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"55 bytes", std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {"56 bytes", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"64 bytes", std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {"112 bytes",
       "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
       "nopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {"million a", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
}

// The span points into the string, which must outlive it.
std::span<const std::uint8_t> span_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Sha256, FipsVectorsOnEveryEngineThisCpuHas) {
  std::vector<Sha256Engine> engines = {Sha256Engine::portable};
  // Without this test the stream would fall back to portable code and the same engine would run
  // twice.
  if (sha256_extensions_available()) engines.push_back(Sha256Engine::sha_extensions);
  for (const Sha256Engine engine : engines) {
    for (const Vector& v : fips_vectors()) {
      EXPECT_EQ(digest_text(sha256(span_of(v.message), engine)), v.digest)
          << v.name << " engine " << static_cast<int>(engine);
    }
  }
}

TEST(Sha256, PiecesInAnySplitGiveTheWholeDigest) {
  // Odd piece sizes cross the block boundary at every offset.
  std::string message;
  for (int i = 0; i < 1000; ++i) message.push_back(static_cast<char>(i * 7 + 3));
  const Sha256Digest whole = sha256(span_of(message), Sha256Engine::portable);
  for (const Sha256Engine engine : {Sha256Engine::portable, sha256_best_engine()}) {
    // Pieces of 64 bypass the pending buffer until the last 40 bytes; pieces of 65 leave one more
    // byte pending each time; 200 can fill the buffer, compress whole blocks and leave a new rest
    // in one call.
    for (std::size_t piece : {1u, 13u, 63u, 64u, 65u, 200u}) {
      Sha256Stream stream(engine);
      for (std::size_t pos = 0; pos < message.size(); pos += piece) {
        stream.update(span_of(message).subspan(pos, std::min(piece, message.size() - pos)));
      }
      EXPECT_EQ(stream.finish(), whole) << "piece " << piece;
    }
  }
}

TEST(Sha256, BlockFunctionIsTheCompressionOfOneBlock) {
  // "abc" padded by hand into its single block.
  std::array<std::uint8_t, 64> block{};
  block[0] = 'a';
  block[1] = 'b';
  block[2] = 'c';
  block[3] = 0x80;
  // The message length in bits, 3 * 8, fits the last byte of the length field.
  block[63] = 24;
  Sha256State state = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  sha256_block(state, block);
  // The first and last words of the "abc" digest listed above.
  EXPECT_EQ(state[0], 0xba7816bfu);
  EXPECT_EQ(state[7], 0xf20015adu);
}

TEST(Sha256, FileDigestMatchesBufferDigestAndReportsErrors) {
  testkit::TempDir dir("sha256");
  // Larger than one read chunk and not a multiple of the block size.
  std::vector<std::uint8_t> bytes((std::size_t{4} << 20) + 1234);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
  testkit::write_file(dir.path() / "big.bin", bytes);
  testkit::write_file(dir.path() / "empty.bin", {});

  const auto big = sha256_file(dir.path() / "big.bin");
  // Stops the test here on failure, as the result may only be dereferenced when it holds a digest.
  ASSERT_TRUE(big.has_value());
  EXPECT_EQ(*big, sha256(bytes));
  const auto empty = sha256_file(dir.path() / "empty.bin");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(digest_text(*empty), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

  EXPECT_FALSE(sha256_file(dir.path() / "missing.bin").has_value());
}

TEST(HexText, TwoLowerCaseDigitsPerByteAppended) {
  std::string out = "x";
  const std::uint8_t bytes[] = {0x00, 0x0A, 0xFF};
  hex_text(bytes, out);
  EXPECT_EQ(out, "x000aff");
  hex_text({}, out);
  EXPECT_EQ(out, "x000aff");
}

}  // namespace
}  // namespace bs
