/*
 * Groups entries by lowercased file name, so that a lookup compares only candidates with the same
 * last path part. This loses no match: a whole or trailing match at a separator has the same last
 * part as the wanted name. The constructor copies the names, assigns groups through a hash table,
 * then lays out the members; find reuses the same probing.
 */
#include "umd/umd_name_index.h"

#include <bit>
#include <functional>

#include "umd/umd_archive.h"

namespace bs {

namespace {

bool separator(char c) { return c == '\\' || c == '/'; }

// The part after the last separator (all of it when there is none).
std::string_view file_name_of(std::string_view name) {
  for (std::size_t p = name.size(); p > 0; --p)
    if (separator(name[p - 1])) return name.substr(p);
  return name;
}

}  // namespace

// Name i occupies lowered_ from starts_[i] to starts_[i + 1], hence the extra final start.
UmdNameIndex::UmdNameIndex(std::span<const UmdEntry> entries) {
  std::size_t total = 0;
  for (const UmdEntry& e : entries) total += e.name.size();
  lowered_.resize(total);
  starts_.reserve(entries.size() + 1);
  std::size_t at = 0;
  for (const UmdEntry& e : entries) {
    starts_.push_back(at);
    for (const char c : e.name) lowered_[at++] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  starts_.push_back(at);

  // At most half full, so probes stay short.
  table_.assign(std::bit_ceil(std::max<std::size_t>(2 * entries.size(), 16)), 0);
  std::vector<std::uint32_t> group_of(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string_view file = file_name_of(name(i));
    const std::size_t slot = slot_of(file, std::hash<std::string_view>{}(file));
    if (table_[slot] == 0) {
      // Slots store the group number plus one, because 0 means empty.
      groups_.push_back({static_cast<std::uint32_t>(i), 0});  // `first` names the entry until the members are laid out
      table_[slot] = static_cast<std::uint32_t>(groups_.size());
    }
    group_of[i] = table_[slot] - 1;
    ++groups_[group_of[i]].count;
  }
  // Each group's members one after the other, in directory order.
  std::uint32_t next = 0;
  for (Group& g : groups_) {
    g.first = next;
    next += g.count;
    // Counts up again below as the fill position.
    g.count = 0;
  }
  // Filling members_ changes what `first` means in slot_of, so every group must exist before this.
  members_.resize(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Group& g = groups_[group_of[i]];
    members_[g.first + g.count++] = static_cast<std::uint32_t>(i);
  }
}

// The mask needs a power-of-two table; the loop ends because at least half the slots are empty.
std::size_t UmdNameIndex::slot_of(std::string_view file_name, std::size_t hash) const {
  const std::size_t mask = table_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t group = table_[slot];
    if (group == 0) return slot;
    // Before the members are laid out, `first` is the group's first entry; after, its first member.
    const Group& g = groups_[group - 1];
    const std::size_t entry = members_.empty() ? g.first : members_[g.first];
    if (file_name_of(name(entry)) == file_name) return slot;
  }
}

// `wanted_lower` must already be lowercase. Members are in directory order, so `first` and `whole`
// are the earliest matches.
UmdNameIndex::Matches UmdNameIndex::find(std::string_view wanted_lower) const {
  const std::string_view file = file_name_of(wanted_lower);
  const std::uint32_t group = table_[slot_of(file, std::hash<std::string_view>{}(file))];
  Matches matches;
  if (group == 0) return matches;
  const Group& g = groups_[group - 1];
  for (std::uint32_t k = 0; k < g.count; ++k) {
    const std::size_t entry = members_[g.first + k];
    const std::string_view candidate = name(entry);
    const bool whole = candidate == wanted_lower;
    const bool trailing = !whole && candidate.size() > wanted_lower.size() && candidate.ends_with(wanted_lower) &&
                          separator(candidate[candidate.size() - wanted_lower.size() - 1]);
    if (!whole && !trailing) continue;
    if (matches.count++ == 0) matches.first = entry;
    if (whole && matches.whole == kNone) matches.whole = entry;
  }
  return matches;
}

}  // namespace bs
