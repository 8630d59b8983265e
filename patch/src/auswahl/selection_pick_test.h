#pragma once
// Selections for tests, written as (row id, choice id) pairs.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>
#include <utility>

#include "auswahl/catalogue.h"

namespace bs::auswahl_test {

// A selection from (row id, choice id) pairs; every other row holds its default (choice 0).
inline Selection pick(std::initializer_list<std::pair<std::string_view, std::string_view>> rows) {
  Selection selection{};
  for (const auto& [row_id, choice_id] : rows) {
    const auto row = find_selection_row(row_id);
    EXPECT_TRUE(row) << row_id;
    if (!row) continue;
    const auto choice = find_selection_choice(selection_rows()[*row], choice_id);
    EXPECT_TRUE(choice) << row_id << "=" << choice_id;
    if (choice) selection[*row] = *choice;
  }
  return selection;
}

}  // namespace bs::auswahl_test
