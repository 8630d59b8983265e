// The rebuild that sets aside many earlier content files and the removal of everything, as the
// Windows program runs them, timed under Wine (or on Windows), where a look for a name that is
// not there reads its whole folder: the time per file stays flat when no step looks up a name
// that is gone in a folder of thousands once per file. Run by hand:
//
//   bs_content_swap_timing <folder> [files...]   for each number of files (2000 and 20000 unless
//                                                given): a game in <folder> with that many earlier
//                                                content files in 20 folders; prints
//                                                "<files> rebuild <seconds> uninstall <seconds>"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "earlier_content.h"

namespace {

constexpr std::size_t kFolders = 20;

template <typename Run>
double timed(Run run, bool& ok) {
  const auto start = std::chrono::steady_clock::now();
  ok = run() && ok;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bs_content_swap_timing <folder> [files...]\n");
    return 2;
  }
  const std::filesystem::path root = std::filesystem::path(argv[1]) / "game";
  std::vector<std::size_t> counts;
  for (int i = 2; i < argc; ++i) counts.push_back(std::strtoul(argv[i], nullptr, 10));
  if (counts.empty()) counts = {2000, 20000};
  bool ok = true;
  for (const std::size_t files : counts) {
    bs::bench::make_game_with_earlier_content(root, files, kFolders);
    const double rebuild = timed([&] { return bs::bench::rebuild_without_content(root); }, ok);
    bs::bench::make_game_with_earlier_content(root, files, kFolders);
    const double uninstall = timed([&] { return bs::bench::uninstall_everything(root); }, ok);
    std::printf("%zu rebuild %.2f uninstall %.2f\n", files, rebuild, uninstall);
    std::fflush(stdout);
  }
  std::filesystem::remove_all(root);
  if (!ok) std::fprintf(stderr, "a run failed\n");
  return ok ? 0 : 1;
}
