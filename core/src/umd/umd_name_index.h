#pragma once
// Lookup of container entries by full or trailing name without walking the directory. An entry
// matches a wanted name when its name, ASCII-lower-cased, equals it or ends with a backslash or
// forward slash followed by it; either way both end in the same file name (the part after the
// last separator). So the entries are grouped by their file name in one flat hash table, and a
// lookup checks only the few entries of the wanted name's group, in directory order.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bs {

struct UmdEntry;

class UmdNameIndex {
 public:
  explicit UmdNameIndex(std::span<const UmdEntry> entries);

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  struct Matches {
    std::size_t first = 0;      // directory index of the first matching entry
    std::size_t count = 0;      // how many entries match
    std::size_t whole = kNone;  // directory index of the first entry whose whole name matches
  };

  // The entries whose lower-cased name equals `wanted_lower` or ends with a separator followed
  // by it; `wanted_lower` must already be lower-cased.
  Matches find(std::string_view wanted_lower) const;

  std::size_t entry_count() const { return starts_.size() - 1; }

 private:
  struct Group {
    std::uint32_t first = 0;  // into members_
    std::uint32_t count = 0;
  };

  std::string_view name(std::size_t entry) const {
    return std::string_view(lowered_).substr(starts_[entry], starts_[entry + 1] - starts_[entry]);
  }
  // The slot of `file_name`'s group in the table, or of the empty slot where it would go.
  std::size_t slot_of(std::string_view file_name, std::size_t hash) const;

  std::string lowered_;                // all lower-cased names back to back
  std::vector<std::size_t> starts_;    // per entry where its name starts in lowered_, and the end
  std::vector<std::uint32_t> members_; // entry indices grouped by file name, directory order inside
  std::vector<Group> groups_;
  std::vector<std::uint32_t> table_;   // open addressing: group number + 1, 0 for an empty slot
};

}  // namespace bs
