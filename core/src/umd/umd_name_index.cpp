#include "umd/umd_name_index.h"

#include <algorithm>

#include "umd/umd_archive.h"

namespace bs {

UmdNameIndex::UmdNameIndex(std::span<const UmdEntry> entries) : entry_count_(entries.size()) {
  std::size_t total = 0;
  std::size_t keys = 0;
  for (const UmdEntry& e : entries) {
    total += e.name.size();
    keys += 1 + static_cast<std::size_t>(std::count_if(e.name.begin(), e.name.end(),
                                                       [](char c) { return c == '\\' || c == '/'; }));
  }
  // Filled completely before any key is taken, so the views stay valid.
  lowered_.resize(total);
  std::size_t at = 0;
  for (const UmdEntry& e : entries)
    for (const char c : e.name) lowered_[at++] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  matches_.reserve(keys);

  std::size_t start = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string_view name(lowered_.data() + start, entries[i].name.size());
    start += name.size();
    // Keys of one entry all differ in length, so each entry counts at most once per key.
    auto add = [&](std::string_view key) {
      auto [it, inserted] = matches_.try_emplace(key, Matches{i, 0});
      ++it->second.count;
    };
    add(name);
    for (std::size_t p = 0; p < name.size(); ++p)
      if (name[p] == '\\' || name[p] == '/') add(name.substr(p + 1));
  }
}

UmdNameIndex::Matches UmdNameIndex::find(std::string_view wanted_lower) const {
  const auto it = matches_.find(wanted_lower);
  return it == matches_.end() ? Matches{} : it->second;
}

}  // namespace bs
