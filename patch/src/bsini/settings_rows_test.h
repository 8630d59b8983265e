#pragma once
// Finding a setting's row by its key, for the settings tests.

#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>

#include "bsini/settings_table.h"

namespace bs::bsini_test {

// The index of the row with `key`; a test failure (and row 0) when there is none.
inline std::size_t row_of(std::string_view key) {
  for (std::size_t i = 0; i < kSettingCount; ++i) {
    if (setting_rows()[i].key == key) return i;
  }
  ADD_FAILURE() << "no row " << key;
  return 0;
}

}  // namespace bs::bsini_test
