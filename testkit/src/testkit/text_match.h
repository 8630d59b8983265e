#pragma once
// Tables of failure texts in tests: an expected text ending in "..." stands for every text that
// begins with what comes before the dots (a message that ends with the system's own words).

#include <string_view>

namespace bs::testkit {

inline bool text_matches(std::string_view actual, std::string_view expected) {
  if (expected.ends_with("...")) return actual.starts_with(expected.substr(0, expected.size() - 3));
  return actual == expected;
}

}  // namespace bs::testkit
