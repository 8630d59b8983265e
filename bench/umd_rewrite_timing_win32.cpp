// The container rewrite as the Windows program runs it (always through the copy buffer), beside
// Windows' own CopyFileExW of the same file and a plain write of as many bytes from memory (the
// disk's own rate). Every side is timed until its output is on the disk (FlushFileBuffers). One
// process per measurement, so that each side's peak working set is its own;
// bench/umd_rewrite_wine.sh runs the rounds under Wine and prints them and their medians.
//
//   bs_umd_rewrite_timing make <folder>      writes <folder>\dynamic-pc.umd (1 GiB, 20,000 entries)
//   bs_umd_rewrite_timing copy <folder>      CopyFileExW of it; prints "copy <seconds> <peak MiB>"
//   bs_umd_rewrite_timing rewrite <folder>   50 entries replaced; prints "rewrite <seconds> <peak MiB>"
//   bs_umd_rewrite_timing disk <folder>      as many bytes written plainly; prints "disk <seconds> <peak MiB>"
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <vector>

#include "testkit/bench_container.h"
#include "umd/umd_archive.h"
#include "umd/umd_rewrite.h"

namespace {

constexpr std::uint64_t kContainerBytes = std::uint64_t{1} << 30;
constexpr std::size_t kEntries = 20000;
constexpr std::size_t kReplaced = 50;

double peak_mib() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Waits until the file's written bytes are on the disk; false when it cannot.
bool flush_to_disk(const std::filesystem::path& file) {
  const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const BOOL flushed = FlushFileBuffers(handle);
  CloseHandle(handle);
  return flushed != 0;
}

int copy(const std::filesystem::path& folder) {
  const auto target = folder / "copy.umd";
  const auto start = std::chrono::steady_clock::now();
  const BOOL ok = CopyFileExW((folder / "dynamic-pc.umd").c_str(), target.c_str(), nullptr, nullptr, nullptr, 0) &&
                 flush_to_disk(target);
  const double seconds = seconds_since(start);
  if (!ok) {
    std::fprintf(stderr, "CopyFileExW failed: %lu\n", GetLastError());
    return 1;
  }
  std::printf("copy %.4f %.1f\n", seconds, peak_mib());
  DeleteFileW(target.c_str());
  return 0;
}

int rewrite(const std::filesystem::path& folder) {
  const auto archive = bs::read_umd_directory(folder / "dynamic-pc.umd");
  if (!archive) {
    std::fprintf(stderr, "%s\n", bs::display_archive_error(archive.error()).c_str());
    return 1;
  }
  std::vector<std::vector<std::uint8_t>> new_data;
  std::vector<bs::UmdReplacement> replacements;
  for (std::size_t k = 0; k < kReplaced; ++k) new_data.emplace_back(40000 + 1000 * k, static_cast<std::uint8_t>(k));
  for (std::size_t k = 0; k < kReplaced; ++k) {
    replacements.push_back({archive->entries[k * (kEntries / kReplaced)].name, new_data[k]});
  }
  const auto target = folder / "rebuilt.umd";
  const auto start = std::chrono::steady_clock::now();
  const auto written = bs::write_umd_container(*archive, replacements, target);
  const bool flushed = written && flush_to_disk(target);
  const double seconds = seconds_since(start);
  if (!written) {
    std::fprintf(stderr, "%s\n", bs::display_archive_error(written.error()).c_str());
    return 1;
  }
  if (!flushed) {
    std::fprintf(stderr, "FlushFileBuffers failed: %lu\n", GetLastError());
    return 1;
  }
  std::printf("rewrite %.4f %.1f\n", seconds, peak_mib());
  DeleteFileW(target.c_str());
  return 0;
}

int disk(const std::filesystem::path& folder) {
  const auto target = folder / "plain.bin";
  const std::uint64_t bytes = std::filesystem::file_size(folder / "dynamic-pc.umd");
  // 64 KiB at a time, the step of CopyFileExW and of the rewrite's writes (see
  // fileio/output_file_win32.cpp): larger writes measure the file cache's large pages, not the disk.
  const std::vector<char> buffer(std::size_t{64} << 10, 'x');
  const auto start = std::chrono::steady_clock::now();
  const HANDLE handle =
      CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  bool ok = handle != INVALID_HANDLE_VALUE;
  for (std::uint64_t left = bytes; ok && left > 0;) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::uint64_t>(left, buffer.size()));
    ok = WriteFile(handle, buffer.data(), chunk, &written, nullptr) && written > 0;
    left -= written;
  }
  ok = ok && FlushFileBuffers(handle);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  const double seconds = seconds_since(start);
  if (!ok) {
    std::fprintf(stderr, "plain write failed: %lu\n", GetLastError());
    return 1;
  }
  std::printf("disk %.4f %.1f\n", seconds, peak_mib());
  DeleteFileW(target.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bs_umd_rewrite_timing make|copy|rewrite|disk <folder>\n");
    return 2;
  }
  const std::string_view mode = argv[1];
  const std::filesystem::path folder = argv[2];
  if (mode == "make") {
    bs::testkit::write_bench_container(folder / "dynamic-pc.umd", kContainerBytes, kEntries, false);
    return 0;
  }
  if (mode == "copy") return copy(folder);
  if (mode == "rewrite") return rewrite(folder);
  if (mode == "disk") return disk(folder);
  std::fprintf(stderr, "unknown mode %s\n", argv[1]);
  return 2;
}
