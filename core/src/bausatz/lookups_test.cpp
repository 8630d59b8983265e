/*
 * Checks which entries the lookups find, in what order, and where they leave the cursor. The
 * export finders run through one helper that repeats a lookup until it returns null and collects
 * the indices; the name and container entry lookups are called directly. The lists include near
 * misses, such as other letter case, an empty mesh and a longer path, that must not match.
 */
#include "bausatz/lookups.h"

#include <gtest/gtest.h>

#include <functional>

namespace bs {
namespace {

// The default size of 4 merely has to be above 0, so that a "SkeletalMesh" export counts as having
// data unless a test passes 0.
ExportEntry export_of(std::string object, std::string class_name, std::int64_t serial_size = 4) {
  ExportEntry e;
  e.object_name = std::move(object);
  e.class_name = std::move(class_name);
  e.serial_size = serial_size;
  return e;
}

// Every match in turn, as indices into the list.
std::vector<std::size_t> walk(std::span<const ExportEntry> exports,
                              const std::function<const ExportEntry*(std::span<const ExportEntry>, std::size_t&)>& find) {
  std::vector<std::size_t> found;
  std::size_t cursor = 0;
  // Ends only if the lookup moves the cursor forward on each match; one that left it in place
  // would return the same entry forever.
  while (const ExportEntry* e = find(exports, cursor)) {
    found.push_back(static_cast<std::size_t>(e - exports.data()));
    // After a match at index i the cursor must be i + 1, which the next round relies on.
    EXPECT_EQ(cursor, found.back() + 1);
  }
  EXPECT_EQ(cursor, exports.size());
  return found;
}

TEST(Lookups, ExportFindersWalkEveryMatchInOrder) {
  const std::vector<ExportEntry> exports = {
      export_of("SamA", "SkeletalMesh"),          // 0
      export_of("sama", "SkeletalMesh"),          // 1: names are exact
      export_of("Empty", "SkeletalMesh", 0),      // 2: no data
      export_of("FN2000_SAM_Frame", "StaticMesh"),  // 3
      export_of("FN57_SAM_Frame", "StaticMesh"),  // 4
      export_of("FN2000_SAM_ReflexSight", "StaticMesh"),  // 5
      export_of("Sheet", "Texture"),              // 6
      export_of("SamA", "texture"),               // 7: classes are exact
      export_of("Sheet2", "Texture"),             // 8
  };
  // std::function gives the three finders one type, so a single table and loop cover them.
  struct Case {
    const char* what;
    std::function<const ExportEntry*(std::span<const ExportEntry>, std::size_t&)> find;
    std::vector<std::size_t> expected;
  };
  const Case cases[] = {
      {"SamA", find_sama_export, {0, 7}},
      {"Texture", find_texture_class_entry, {6, 8}},
      {"SkeletalMesh", find_skeletal_mesh_export, {0, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(walk(exports, c.find), c.expected) << c.what;

  // A start beyond the end, here 9 + 3 = 12, must find nothing and come back as 9.
  std::size_t past_end = exports.size() + 3;
  EXPECT_EQ(find_sama_export(exports, past_end), nullptr);
  EXPECT_EQ(past_end, exports.size());
}

TEST(Lookups, NameAndEntryFinders) {
  const std::vector<std::string> names = {"Alarm.dds", "hud\\radar.dds", "x", "Alarm.dds"};
  EXPECT_EQ(position_of_name(names, "x"), 2u);
  // "Alarm.dds" stands at 0 and 3; the first one counts.
  EXPECT_EQ(position_of_name(names, "Alarm.dds"), 0u);
  EXPECT_EQ(position_of_name(names, "alarm.dds"), std::nullopt);
  EXPECT_TRUE(contains_name(names, "hud\\radar.dds"));
  EXPECT_FALSE(contains_name(names, "X"));

  // The middle entry ends in the name searched for but has a directory before it, so it shows that
  // the whole stored name is compared and not just its end.
  const std::vector<UmdEntry> entries = {{"Data\\A.dds", "", 0, 0, 0}, {"x\\data\\a.dds", "", 0, 0, 0},
                                         {"DATA\\a.DDS", "", 0, 0, 0}};
  std::size_t cursor = 0;
  EXPECT_EQ(find_entry_ignore_case(entries, "data\\a.dds", cursor), &entries[0]);
  EXPECT_EQ(find_entry_ignore_case(entries, "data\\a.dds", cursor), &entries[2]);
  EXPECT_EQ(find_entry_ignore_case(entries, "data\\a.dds", cursor), nullptr);
  EXPECT_EQ(cursor, entries.size());
}

}  // namespace
}  // namespace bs
