#pragma once
// The process's resident-set figures on Linux, for the benchmarks that report peak memory:
// VmHWM is the resident-set peak since the last reset through clear_refs.

#include <fstream>
#include <string>

namespace bs::bench {

inline void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A "kB" field of a /proc/<pid>/status file, in MiB; 0 when it is missing.
inline double status_mib(const std::string& path, const std::string& field) {
  std::ifstream status(path);
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(field.size())) / 1024.0;
  }
  return 0;
}

inline double peak_rss_mib() { return status_mib("/proc/self/status", "VmHWM:"); }
inline double current_rss_mib() { return status_mib("/proc/self/status", "VmRSS:"); }

}  // namespace bs::bench
