#pragma once
// A large synthetic content container for the rewrite benchmarks (native and under Wine).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace bs::testkit {

// `entries` entries of pseudo-random sizes (half to one and a half times the average) that fill
// about `bytes`, the data in entry order, the directory in a shuffled order, names
// "Data\Bench\Folder<k % 97>\entry_<k>.utx". Written straight to disk through one small buffer,
// so that making it does not raise the process's memory peak. `aligned` puts every entry on a
// multiple of 16 with zeros between, as the rewrite itself lays out a container; otherwise the
// entries lie back to back.
void write_bench_container(const std::filesystem::path& path, std::uint64_t bytes, std::size_t entries,
                           bool aligned);

// The name of entry `k` of a bench container.
std::string bench_entry_name(std::size_t k);

}  // namespace bs::testkit
