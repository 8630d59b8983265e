// SHA-256 throughput. The game's container is hashed whole on every content build, so the file
// digest should run at least as fast as sha256sum and close to OpenSSL; sha256_speed.sh runs
// BM_Sha256File beside both tools on one 1 GiB file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "sha256/sha256.h"

namespace {

void hash_buffer(benchmark::State& state, bs::Sha256Engine engine) {
  if (engine == bs::Sha256Engine::sha_extensions && !bs::sha256_extensions_available()) {
    state.SkipWithError("this CPU has no SHA extensions");
    return;
  }
  std::vector<std::uint8_t> bytes(std::size_t{64} << 20);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
  for (auto _ : state) benchmark::DoNotOptimize(bs::sha256(bytes, engine));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_Sha256BufferPortable(benchmark::State& state) { hash_buffer(state, bs::Sha256Engine::portable); }
void BM_Sha256BufferShaExtensions(benchmark::State& state) { hash_buffer(state, bs::Sha256Engine::sha_extensions); }
BENCHMARK(BM_Sha256BufferPortable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha256BufferShaExtensions)->Unit(benchmark::kMillisecond);

// The file named by BS_SHA256_BENCH_FILE, read in chunks as the program reads the container.
// The label is the digest, so a script can check it against other tools.
void BM_Sha256File(benchmark::State& state) {
  const char* name = std::getenv("BS_SHA256_BENCH_FILE");
  if (name == nullptr || *name == '\0') {
    state.SkipWithError("set BS_SHA256_BENCH_FILE to a large file");
    return;
  }
  std::uintmax_t size = 0;
  std::string digest;
  for (auto _ : state) {
    const auto result = bs::sha256_file(name);
    if (!result) {
      state.SkipWithError(result.error().message().c_str());
      return;
    }
    digest = bs::digest_text(*result);
  }
  size = std::filesystem::file_size(name);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.SetLabel(digest);
}
BENCHMARK(BM_Sha256File)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
