#pragma once
// A list as a sentence says it: "a", "a and b", "a, b and c".

#include <string>
#include <vector>

namespace bs {

inline std::string spoken_list(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

}  // namespace bs
