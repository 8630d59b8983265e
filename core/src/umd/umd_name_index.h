#pragma once
// Lookup of container entries by full or trailing name without walking the directory: every
// stored name is entered once whole and once for each part after a backslash or forward slash,
// ASCII-lower-cased, so one hash lookup answers which entries a wanted name matches.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace bs {

struct UmdEntry;

class UmdNameIndex {
 public:
  explicit UmdNameIndex(std::span<const UmdEntry> entries);
  // The keys point into this object's own buffer, so it is never copied.
  UmdNameIndex(const UmdNameIndex&) = delete;
  UmdNameIndex& operator=(const UmdNameIndex&) = delete;

  struct Matches {
    std::size_t first = 0;  // directory index of the first matching entry
    std::size_t count = 0;  // how many entries match
  };

  // The entries whose lower-cased name equals `wanted_lower` or ends with a separator followed
  // by it; `wanted_lower` must already be lower-cased.
  Matches find(std::string_view wanted_lower) const;

  std::size_t entry_count() const { return entry_count_; }

 private:
  std::string lowered_;  // all lower-cased names back to back; the map's keys point into it
  std::unordered_map<std::string_view, Matches> matches_;
  std::size_t entry_count_ = 0;
};

}  // namespace bs
