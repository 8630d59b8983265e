/*
 * Checks that an access empties the cell only while it runs, even when it throws, and that a
 * nested access ends the process.
 */
#include "ui/state_cell.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace bs::ui {
namespace {

TEST(UiStateCell, EachAccessTakesTheStateAndGivesItBack) {
  UiState initial;
  initial.game_folder = "/games/sccT";
  UiStateCell cell(std::move(initial));
  cell.with_state([&](UiState& state) {
    EXPECT_FALSE(cell.available()) << "taken for the call";
    state.tab = 3;
  });
  EXPECT_TRUE(cell.available());
  // The 3 written by the earlier access shows that the same state came back, not a fresh one.
  EXPECT_EQ(cell.with_state([](UiState& state) { return state.tab; }), 3u);
  EXPECT_EQ(current_game_folder(cell), std::optional<std::filesystem::path>("/games/sccT"));

  // Given back also when the call throws.
  EXPECT_THROW(cell.with_state([](UiState&) { throw std::runtime_error("paint failed"); }), std::runtime_error);
  EXPECT_TRUE(cell.available());
  EXPECT_EQ(cell.with_state([](UiState& state) { return state.tab; }), 3u);
}

TEST(UiStateCell, AReentrantAccessStopsTheProgram) {
#ifdef _WIN32
  GTEST_SKIP() << "death tests start a second process, which Wine runs slowly";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  UiStateCell cell{UiState{}};
  // The inner call finds the cell's pointer null; the pattern needs to match only part of what
  // stderr receives.
  EXPECT_DEATH(cell.with_state([&](UiState&) { cell.with_state([](UiState&) {}); }), "already in use");
#endif
}

}  // namespace
}  // namespace bs::ui
