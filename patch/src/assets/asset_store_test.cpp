/*
 * Pins the numbering of the asset tables and checks the store against it. The lookup tests read a
 * small store linked into the test program, which holds only some of the names, so absent payloads
 * can be tested as well. The damage test packs its own stores in memory with pack_asset_store, and
 * the last test opens the store that the program itself carries.
 */
#include "assets/asset_store.h"

#include <gtest/gtest.h>

#include <set>

#include "assets/asset_pack.h"

// Two symbols mark the start and the end of the linked bytes; their distance is the store's
// length.
extern "C" const std::uint8_t bs_test_asset_store_begin[];
extern "C" const std::uint8_t bs_test_asset_store_end[];

namespace bs {
namespace {

std::span<const std::uint8_t> test_store_bytes() {
  return {bs_test_asset_store_begin, static_cast<std::size_t>(bs_test_asset_store_end - bs_test_asset_store_begin)};
}

std::string text_of(const AssetHandle& handle) { return std::string(handle->begin(), handle->end()); }

TEST(AssetTables, HaveTheirSizesAndIds) {
  const std::pair<AssetTable, std::pair<std::uint32_t, std::size_t>> expected[] = {
      {AssetTable::FiveSeven, {2000, 24}}, {AssetTable::DoubleAgent, {3000, 70}}, {AssetTable::Hud, {4000, 132}},
      {AssetTable::Maps, {4500, 69}},      {AssetTable::Pistol, {5000, 1}},       {AssetTable::Rifle, {5100, 12}},
      {AssetTable::Knife, {5200, 10}},     {AssetTable::Sam, {6000, 4}}};
  // One set across all tables: a name may not occur twice, even in different tables.
  std::set<std::string> all;
  for (const auto& [table, ids] : expected) {
    EXPECT_EQ(asset_table_first_id(table), ids.first);
    EXPECT_EQ(asset_table_names(table).size(), ids.second);
    for (const std::string& name : asset_table_names(table)) EXPECT_TRUE(all.insert(name).second) << name;
  }
}

// These positions are ids once the first id is added, so a failure here means that stored ids have
// moved.
TEST(AssetTables, OrderWithinTables) {
  const auto& five = asset_table_names(AssetTable::FiveSeven);
  EXPECT_EQ(five[0], "FiveSeven_AO.png");
  EXPECT_EQ(five[14], "bullets_roughness.png");
  EXPECT_EQ(five[15], "model_0.obj");
  EXPECT_EQ(five[19], "suppressor_AO.png");
  EXPECT_EQ(five[23], "suppressor_roughness.png");
  const auto& hud = asset_table_names(AssetTable::Hud);
  EXPECT_EQ(hud[0], "hud/C_icon_email.modern.png");
  EXPECT_EQ(hud[1], "hud/C_icon_email.png");
  EXPECT_EQ(hud[60], "hud/icon_flare.png");
  EXPECT_EQ(hud[61], "hud/icon_flare.weich.png");
  EXPECT_EQ(hud[84], "hud/icon_hackinglocked.modern.png");
  EXPECT_EQ(hud[131], "hud/sound_squarelight.png");
  const auto& maps = asset_table_names(AssetTable::Maps);
  EXPECT_EQ(maps[0], "maps/00_training_COOP_loading_1.png");
  EXPECT_EQ(maps[36], "maps/load_map_bank.png");
  EXPECT_EQ(maps[68], "maps/map_seoul2.png");
  EXPECT_EQ(asset_table_names(AssetTable::DoubleAgent)[69], "hautblatt/gemeinsam_n.png");
  EXPECT_EQ(asset_table_names(AssetTable::Knife)[9], "messer_neu/blatt/schwarz/S");
  EXPECT_EQ(asset_table_names(AssetTable::Rifle)[6], "gewehr_neu/000");
  EXPECT_EQ(asset_table_names(AssetTable::Sam)[3], "sam-high-detail-da-goggles");
}

TEST(AssetStore, FindsPresentEntriesByExactName) {
  const auto store = AssetStore::open(test_store_bytes());
  ASSERT_TRUE(store) << store.error();
  EXPECT_EQ(text_of(*store->find_asset(AssetTable::Pistol, "pistole_neu")), "PISTOL-MODEL");
  EXPECT_EQ(text_of(*store->find_asset(AssetTable::Knife, "messer_neu")), "KNIFE");
  EXPECT_EQ(text_of(*store->find_asset(AssetTable::Knife, "messer_neu/blatt/schwarz/D")), "black-D");
  // The Knife table lists this name, at id 5205, but the store has no such entry. The next two
  // fail earlier, because the name is not in the table asked.
  EXPECT_FALSE(store->find_asset(AssetTable::Knife, "messer_neu/blatt/stonewash/N"));  // payload not in this build
  EXPECT_FALSE(store->find_asset(AssetTable::Pistol, "PISTOLE_NEU"));                // names are case-sensitive
  EXPECT_FALSE(store->find_asset(AssetTable::Knife, "pistole_neu"));                 // another table's name
}

TEST(AssetStore, ReadsWholeTablesInIdOrderSharingPayloads) {
  const auto store = AssetStore::open(test_store_bytes());
  ASSERT_TRUE(store);
  const AssetSet hud = store->read_table(AssetTable::Hud);
  ASSERT_EQ(hud->size(), 2u);
  // "alarm" is the fifteenth sheet of the first HUD run, with two names per sheet, so its modern
  // variant sits at 14 * 2 = 28. The 30 sheets of that run fill 0 to 59, which puts icon_flare at
  // 60.
  EXPECT_EQ((*hud)[0].name, "hud/alarm.modern.png");  // id 4028 before 4060
  EXPECT_EQ((*hud)[1].name, "hud/icon_flare.png");
  EXPECT_EQ(text_of((*hud)[1].payload), "hud-a");
  const AssetSet copy = hud;  // a pass's clone shares the same payloads
  EXPECT_EQ(copy->data(), hud->data());
  EXPECT_TRUE(store->read_table(AssetTable::Maps)->empty());
}

TEST(AssetStore, RefusesDamagedStores) {
  const auto good = pack_asset_store({{5000, "pistole_neu", {1, 2, 3}}});
  ASSERT_TRUE(AssetStore::open(good));
  // Every proper prefix must fail: cuts below 12 bytes break the header, and later ones break the
  // single entry that the header promises.
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    const std::vector<std::uint8_t> prefix(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_FALSE(AssetStore::open(prefix)) << cut;
  }
  EXPECT_FALSE(AssetStore::open(pack_asset_store({{5001, "pistole_neu", {1}}})));  // wrong id for the name
  EXPECT_FALSE(AssetStore::open(pack_asset_store({{5000, "invented", {1}}})));
}

// Checks the index only: no payload is unpacked, and an empty store would pass too.
TEST(AssetStore, BuiltInStoreOpens) {
  const auto store = AssetStore::built_in();
  ASSERT_TRUE(store) << store.error();
}

}  // namespace
}  // namespace bs
