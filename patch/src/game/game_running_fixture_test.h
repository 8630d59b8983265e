#pragma once
// A game folder whose program really runs, and a wait for the running check to change, for the
// tests of finding a running game.

#include <chrono>
#include <filesystem>
#include <thread>

#include "game/game_folder.h"
#include "testkit/game_folder.h"

namespace bs::game_running_test {

// A synthetic game folder whose program is a real one that runs until it is ended.
inline std::filesystem::path make_runnable_game(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  testkit::make_game_folder(root);
  fs::copy_file(BS_DUMMY_GAME_EXE, game_exe_path(root), fs::copy_options::overwrite_existing);
#ifndef _WIN32
  // POSIX runs only a file marked executable.
  fs::permissions(game_exe_path(root), fs::perms::owner_all, fs::perm_options::add);
#endif
  return root;
}

// Whether the game in `root` is seen running (or not, as `wanted` says) within ten seconds.
inline bool becomes(bool wanted, const std::filesystem::path& root) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (is_game_running(root) != wanted) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace bs::game_running_test
