/*
 * Checks how a selection becomes build options, mostly against a small test store linked into the
 * test program. Each test picks choices by name, resolves them and compares payload texts, entry
 * names and switches with the expected ones. Tests that expect success mostly go through resolve,
 * while those that expect a message call resolve_selection_assets themselves. Where a payload or a
 * whole table has to be lacking, the test packs a store of its own.
 */
#include "assets/selection_assets.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "assets/asset_pack.h"
#include "auswahl/selection_pick_test.h"

// Only the addresses of these two symbols are used: the first is where the store starts, and their
// distance is its size in bytes.
extern "C" const std::uint8_t bs_test_asset_store_begin[];
extern "C" const std::uint8_t bs_test_asset_store_end[];

namespace bs {
namespace {

// The test store holds small known payloads under real names; see patch/tests/assets.
const AssetStore& test_store() {
  // Opened on the first call and kept until the program ends, so the tests that use it share one
  // store.
  static const AssetStore store = *AssetStore::open(std::span<const std::uint8_t>(
      bs_test_asset_store_begin, static_cast<std::size_t>(bs_test_asset_store_end - bs_test_asset_store_begin)));
  return store;
}

// Reads the payload's bytes as characters, so a test can compare it with the short text packed
// under its name. The handle must hold a payload, since it is dereferenced unchecked.
std::string text_of(const AssetHandle& handle) { return std::string(handle->begin(), handle->end()); }

// Keeps the order of the set, so a comparison checks the order of the entries as well as their
// names.
std::vector<std::string> names_of(const AssetSet& set) {
  std::vector<std::string> names;
  for (const AssetItem& item : *set) names.push_back(item.name);
  return names;
}

using auswahl_test::pick;

// For selections that must resolve. On a failure the message is recorded and default options are
// returned, so the caller's checks carry on instead of reading a value that is not there. The
// error is read only when the check fails, because the streamed part is not evaluated otherwise.
BuildOptions resolve(const Selection& selection) {
  auto options = resolve_selection_assets(selection, test_store());
  EXPECT_TRUE(options) << options.error();
  return options.value_or(BuildOptions{});
}

// Spelled out again instead of shared with the resolver, so a changed word there fails here.
constexpr std::string_view kRifleNotHere =
    "The rifle in high detail is not part of this build of the launcher. Nothing was built.";
constexpr std::string_view kSamKeepsGoggles =
    "Sam in high detail cannot keep the game's own goggles: the rebuilt model has none. Nothing was built.";

// Two layers of defaults are pinned: a bare record holds 24, 18 and 48, while the resolver writes
// 36, 36 and 64 for every selection it accepts, even one with all rows at their default.
TEST(BuildContext, RecordDefaultsAreTheValuesTheInstallerDoesNotSet) {
  const BuildContext record;
  EXPECT_EQ(record.rifle_sides, 24u);
  EXPECT_EQ(record.pistol_sides, 18u);
  EXPECT_EQ(record.bracket_segments, 48u);

  const BuildOptions options = resolve(Selection{});
  const BuildContext& c = options.context;
  EXPECT_TRUE(c.outfits.empty());
  EXPECT_FALSE(c.sheet_folder || c.service_ordner || c.da_ordner);
  EXPECT_FALSE(c.pistol_asset || c.rifle_assets || c.knife_asset || c.knife_sheets || c.prebuilt_stages);
  EXPECT_FALSE(c.fiveseven_files || c.spare_set_a || c.spare_set_b || c.da_daten || c.da_texture_package);
  EXPECT_FALSE(c.da_buendel || c.hud_pictures || c.map_pictures || c.loading_pictures);
  // The last three values, 0, 2 and 0x1E00AF, are the record's own: the resolver writes none of
  // these members.
  EXPECT_EQ(std::vector<std::uint64_t>({c.rifle_sides, c.pistol_sides, c.bracket_segments, c.spare_count_a,
                                        c.spare_count_b, c.spare_word}),
            std::vector<std::uint64_t>({36, 36, 64, 0, 2, 0x1E00AF}));
  // The byte members in record order, from the Double Agent rifle's rows to the knife finish.
  const std::vector<int> bytes = {c.fiveseven_grey_frame, c.fiveseven_dark_suppressor,
                                  c.scope_mk2_sight,      c.short_magazine,
                                  c.suppressor,           c.da_goggles,
                                  c.fiveseven_laser,      c.fiveseven_marking,
                                  c.fiveseven_fassung,    c.fiveseven_sheet_size,
                                  c.for_rifle,            c.for_knife,
                                  c.hud_soft,             c.hud_modern,
                                  c.for_pistol,           c.sam_high_detail,
                                  c.weapon_sheet_mode,    c.spare_switch,
                                  c.rifle_skin,           c.variant,
                                  c.rifle_finish,         c.pistol_finish,
                                  c.knife_finish};
  // The nonzero entries all belong to members that the resolver does not write, so they show the
  // record's defaults coming through: 1 for grey frame, dark suppressor, laser, marking and
  // variant, and 2 for spare_switch.
  EXPECT_EQ(bytes, std::vector<int>({1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 0, 0}));
  EXPECT_EQ(std::vector<int>({options.da_knife, options.rifle_variant, options.pistol_variant}),
            std::vector<int>({0, 0, 0}));
}

// A selection may hold a value in a row that the chosen weapon does not use. effective_choices
// sets such rows to 0 in a copy before any of them is read, and the resolver works from that copy
// alone.
TEST(ResolveSelection, RowsThatDoNotApplyCountAsTheirDefault) {
  // The Double Agent rifle's rows mean nothing to the standard or high-detail rifle.
  const auto standard = resolve(pick({{"rifle", "standard"}, {"sight", "scope-mk2"}, {"rifle-skin", "white"}}));
  EXPECT_EQ(standard.context.scope_mk2_sight, 0);
  EXPECT_EQ(standard.context.rifle_skin, 0);
  const auto high = resolve(pick({{"rifle", "high-detail"}, {"magazine", "short"}, {"rifle-skin", "camo"}}));
  EXPECT_EQ(high.context.short_magazine, 0);
  EXPECT_EQ(high.context.rifle_skin, 0);
  // The finishes count only for the high-detail weapons.
  const auto finishes = resolve(pick({{"rifle", "double-agent"}, {"rifle-finish", "sand"}, {"pistol-finish", "grey"},
                                      {"knife-finish", "black"}}));
  EXPECT_EQ(finishes.context.rifle_finish, 0);
  EXPECT_EQ(finishes.context.pistol_finish, 0);
  EXPECT_EQ(finishes.context.knife_finish, 0);
  // The knife row is at its default, so no sheets are looked up and the member stays absent; an
  // empty list would mean that they were looked for and not found.
  EXPECT_FALSE(finishes.context.knife_sheets);

  const auto da = resolve(pick({{"rifle", "double-agent"},
                                {"sight", "scope-mk2"},
                                {"magazine", "short"},
                                {"silencer", "suppressor"},
                                {"rifle-skin", "arctic"},
                                {"rifle-hd-sight", "scope"}}));
  const BuildContext& c = da.context;
  // The 2 is the place of arctic in the rifle-skin row. Skin indexes below 4 are passed on as they
  // are, and others become 0.
  EXPECT_EQ(std::vector<int>({c.scope_mk2_sight, c.short_magazine, c.suppressor, c.rifle_skin, c.for_rifle}),
            std::vector<int>({1, 1, 1, 2, 1}));
  EXPECT_EQ(da.rifle_variant, 5);
  EXPECT_FALSE(c.rifle_assets);  // the high-detail rifle's rows do not apply
  ASSERT_TRUE(c.da_buendel);
  // The set is the store's whole Double Agent table, not a selection of the parts chosen above;
  // the test store has a single entry in it.
  EXPECT_EQ(names_of(*c.da_buendel), std::vector<std::string>{"teil/google_SC4"});
}

// The entry name ends in three digits for muzzle, sight and magazine. The muzzle digit runs
// against its row: suppressor is index 0 but gives 1, flash-hider is index 1 but gives 0. So
// suppressor, scope and short make 111, while flash-hider, none and short make 021.
TEST(ResolveSelection, HighDetailRifleIsTheBaseOrADeltaAgainstIt) {
  struct Case {
    std::string_view muzzle, sight, magazine;
    std::string_view rifle;  // the payload, or the message
    bool ok;
  };
  const Case cases[] = {
      {"suppressor", "reflex", "standard", "RIFLE-100", true},  // gewehr_neu/100 unchanged
      {"suppressor", "scope", "short", "RIFLE-111", true},      // gewehr_neu/111 applied to /100
      {"flash-hider", "reflex", "standard",                     // gewehr_neu/000 is a delta for other bytes
       "The rifle in high detail could not be read: the prebuilt data was made for other original bytes", false},
      {"flash-hider", "none", "short", kRifleNotHere, false},  // gewehr_neu/021 is not in this store
  };
  for (const Case& t : cases) {
    const auto options = resolve_selection_assets(pick({{"rifle", "high-detail"},
                                                        {"rifle-hd-muzzle", t.muzzle},
                                                        {"rifle-hd-sight", t.sight},
                                                        {"rifle-hd-magazine", t.magazine},
                                                        {"rifle-finish", "woodland"}}),
                                                  test_store());
    // Stops the test on a mismatch, because the lines below read either the error or the value and
    // rely on the right one being there.
    ASSERT_EQ(options.has_value(), t.ok) << t.rifle;
    if (!t.ok) {
      EXPECT_EQ(options.error(), t.rifle);
      continue;
    }
    ASSERT_TRUE(options->context.rifle_assets);
    EXPECT_EQ(text_of(*options->context.rifle_assets), t.rifle);
    // Woodland is choice 4 of the finish row. The finish is passed on as a number and plays no
    // part in the entry's name.
    EXPECT_EQ(options->context.rifle_finish, 4);
    // for_rifle and variant 5 mark the Double Agent rifle only; the high-detail one is recognised
    // by its payload.
    EXPECT_EQ(options->context.for_rifle, 0);
    EXPECT_EQ(options->rifle_variant, 0);
  }

  // A combination without the complete rifle it is a delta of cannot be built either.
  const std::vector<std::uint8_t> delta = {'B', 'S', 'D', '1', 9, 0, 0, 0, 0, 0, 0, 0};
  // Only the delta is packed. Its lookup succeeds, the one for gewehr_neu/100 does not, and the
  // resolver gives up before it applies the delta, so the delta's bytes do not affect the result.
  const auto bytes = pack_asset_store({{5103, "gewehr_neu/111", delta}});
  const auto without_base = AssetStore::open(bytes);
  ASSERT_TRUE(without_base);
  // The muzzle row is not picked and stays at index 0, the suppressor, which gives the leading 1
  // of 111.
  const Selection rifle_111 = pick({{"rifle", "high-detail"}, {"rifle-hd-sight", "scope"}, {"rifle-hd-magazine", "short"}});
  EXPECT_EQ(resolve_selection_assets(rifle_111, *without_base).error(), kRifleNotHere);
  // A muzzle index beyond the row's choices names no combination.
  Selection odd = pick({{"rifle", "high-detail"}});
  // Index 2 keeps its own number as the digit, so the name becomes gewehr_neu/200 and the lookup
  // fails, instead of the index passing for one of the two real muzzles.
  odd[kRowRifleHdMuzzle] = 2;
  EXPECT_EQ(resolve_selection_assets(odd, test_store()).error(), kRifleNotHere);
}

// The fallback works sheet by sheet: the test store has only sheet D in stonewash, so N and S come
// from the original finish and the list mixes both.
TEST(ResolveSelection, KnifeSheetsInTheChosenFinishFallBackToTheOriginal) {
  struct Case {
    Selection selection;
    std::vector<std::string> sheets;
    int finish;
  };
  Selection finish_beyond = pick({{"knife", "high-detail"}});
  finish_beyond[kRowKnifeFinish] = 7;  // counts as black
  const Case cases[] = {
      {pick({{"knife", "high-detail"}, {"knife-finish", "black"}}), {"black-D", "black-N", "black-S"}, 2},
      {pick({{"knife", "high-detail"}, {"knife-finish", "stonewash"}}), {"stone-D", "orig-N", "orig-S"}, 1},
      {pick({{"knife", "high-detail"}}), {"orig-D", "orig-N", "orig-S"}, 0},
      {finish_beyond, {"black-D", "black-N", "black-S"}, 7},
  };
  for (const Case& t : cases) {
    const BuildOptions options = resolve(t.selection);
    ASSERT_TRUE(options.context.knife_asset);
    EXPECT_EQ(text_of(*options.context.knife_asset), "KNIFE");
    ASSERT_TRUE(options.context.knife_sheets);
    std::vector<std::string> sheets;
    for (const AssetHandle& sheet : **options.context.knife_sheets) sheets.push_back(text_of(sheet));
    EXPECT_EQ(sheets, t.sheets);
    // The finish number is passed on unchanged. In the last case it stays 7 although the sheets
    // were taken from the black folder, since only the choice of folder is limited to the known
    // finishes.
    EXPECT_EQ(options.context.knife_finish, t.finish);
    EXPECT_EQ(options.da_knife, 0);
    EXPECT_FALSE(options.context.da_buendel);
  }

  // Sheets that this build lacks in every finish are left out; the model alone stays.
  const auto bytes = pack_asset_store({{5200, "messer_neu", {'K'}}});
  const auto model_only = AssetStore::open(bytes);
  ASSERT_TRUE(model_only);
  const auto options = resolve_selection_assets(pick({{"knife", "high-detail"}}), *model_only);
  ASSERT_TRUE(options && options->context.knife_asset && options->context.knife_sheets);
  // The list is set whenever the high-detail knife is chosen, so lacking sheets show as an empty
  // list and not as an absent one.
  EXPECT_TRUE((*options->context.knife_sheets)->empty());

  const BuildOptions da = resolve(pick({{"knife", "double-agent"}}));
  // The Double Agent knife is asked for by this switch and the Double Agent set; the Knife table
  // is not consulted for it.
  EXPECT_EQ(da.da_knife, 1);
  EXPECT_FALSE(da.context.knife_asset);
  EXPECT_TRUE(da.context.da_buendel);
}

// prebuilt_stages has three states: absent when both rows keep the game's own, a set of one entry
// when the store has the payload, and an empty set when an entry was asked for but its payload is
// lacking. The last one is not an error.
TEST(ResolveSelection, SamAndGogglesTakeOneEntryOfTheSamTable) {
  struct Case {
    std::string_view sam, goggles;
    std::optional<std::vector<std::string>> stage;  // names in the set, or no set
    int da_goggles;
  };
  const Case cases[] = {
      {"original", "original", std::nullopt, 0},
      {"original", "high-detail", std::vector<std::string>{"goggles-high-detail"}, 0},
      {"original", "double-agent", std::vector<std::string>{}, 1},  // payload not in this store: an empty set
      {"high-detail", "high-detail", std::vector<std::string>{"sam-high-detail"}, 0},
      {"high-detail", "double-agent", std::vector<std::string>{}, 1},
  };
  for (const Case& t : cases) {
    const BuildOptions options = resolve(pick({{"sam", t.sam}, {"goggles", t.goggles}}));
    const BuildContext& c = options.context;
    ASSERT_EQ(c.prebuilt_stages.has_value(), t.stage.has_value()) << t.sam << "/" << t.goggles;
    if (t.stage) {
      EXPECT_EQ(names_of(*c.prebuilt_stages), *t.stage);
    }
    EXPECT_EQ(c.da_goggles, t.da_goggles);
    // Double Agent goggles need the Double Agent set as well as their Sam table entry. The test
    // store has such a set, so it is present exactly in the cases with the switch on.
    EXPECT_EQ(c.da_buendel.has_value(), t.da_goggles == 1);
    EXPECT_EQ(c.sam_high_detail, 0);  // Sam rests on the prebuilt stage alone
  }
  const BuildOptions sam = resolve(pick({{"sam", "high-detail"}, {"goggles", "high-detail"}}));
  EXPECT_EQ(text_of((**sam.context.prebuilt_stages)[0].payload), "sam");

  // The Sam rows are checked first: the rifle below would fail on its own message.
  const Selection keeps_goggles = pick({{"sam", "high-detail"}, {"rifle", "high-detail"}, {"rifle-hd-sight", "none"}});
  EXPECT_EQ(resolve_selection_assets(keeps_goggles, test_store()).error(), kSamKeepsGoggles);
  Selection unknown = pick({{"sam", "high-detail"}});
  // The goggles row's last choice is 2. The range is checked before the Sam row decides anything,
  // so the message is the same with Sam in high detail and with the original Sam below.
  unknown[kRowGoggles] = 3;
  EXPECT_EQ(resolve_selection_assets(unknown, test_store()).error(), "Goggles option 3 is unknown. Nothing was built.");
  unknown[kRowSam] = 0;
  EXPECT_EQ(resolve_selection_assets(unknown, test_store()).error(), "Goggles option 3 is unknown. Nothing was built.");
}

// An outfit's number is its choice less one, because choice 0 is off: cozumel is choice 5 and
// becomes outfit 4. Suits count from 0 for slot A.
TEST(ResolveSelection, OutfitAssignments) {
  using Pairs = std::vector<OutfitPair>;
  // With one outfit for all missions only slot A's row is read, so swat in slot B has no effect.
  EXPECT_EQ(outfit_assignments(pick({{"one-outfit", "1"}, {"outfit-a", "cozumel"}, {"outfit-b", "swat"}})),
            (Pairs{{0, 4}, {1, 4}, {2, 4}, {3, 4}}));
  // The pairs come out in suit order, whatever order the rows were picked in, and slot A, which is
  // off, gets no pair.
  EXPECT_EQ(outfit_assignments(pick({{"outfit-b", "swat"}, {"outfit-d", "spy03"}, {"outfit-c", "light"}})),
            (Pairs{{1, 2}, {2, 0}, {3, 5}}));

  // Slot A also speaks for every suit when it is off: no suit gets an outfit, although slot B
  // names one.
  const BuildOptions off = resolve(pick({{"one-outfit", "1"}, {"outfit-a", "off"}, {"outfit-b", "swat"}}));
  EXPECT_TRUE(off.context.outfits.empty());
  EXPECT_FALSE(off.context.da_buendel);  // nothing else asks for Double Agent
  const BuildOptions worn = resolve(pick({{"outfit-c", "shanghai"}}));
  EXPECT_EQ(worn.context.outfits, (Pairs{{2, 3}}));
  // One suit with an outfit is enough to ask for the Double Agent set, with every weapon at its
  // default.
  EXPECT_TRUE(worn.context.da_buendel);
}

TEST(ResolveSelection, PictureSetsShareOneReadOfTheirTable) {
  const BuildOptions maps = resolve(pick({{"map-images", "improved"}, {"loading-screens", "original"}}));
  EXPECT_TRUE(maps.context.map_pictures);
  EXPECT_FALSE(maps.context.loading_pictures);
  const BuildOptions loadings = resolve(pick({{"loading-screens", "improved"}}));
  EXPECT_FALSE(loadings.context.map_pictures);
  EXPECT_TRUE(loadings.context.loading_pictures);
  const BuildOptions both = resolve(pick({{"map-images", "improved"}, {"loading-screens", "improved"}}));
  ASSERT_TRUE(both.context.map_pictures && both.context.loading_pictures);
  // Compares the handles and not the contents, so two separate reads of the table would fail here
  // even with equal entries.
  EXPECT_EQ(*both.context.map_pictures, *both.context.loading_pictures);  // the very same set
  EXPECT_FALSE(both.context.hud_pictures);

  const BuildOptions hud = resolve(pick({{"hud", "modernized"}}));
  ASSERT_TRUE(hud.context.hud_pictures);
  EXPECT_EQ(names_of(*hud.context.hud_pictures),
            (std::vector<std::string>{"hud/alarm.modern.png", "hud/icon_flare.png"}));
  // hud_soft goes with every HUD choice but the default and hud_modern with modernized alone, so
  // this choice sets both.
  EXPECT_EQ(hud.context.hud_soft, 1);
  EXPECT_EQ(hud.context.hud_modern, 1);
  // A clone of the options for another pass shares the payloads.
  const BuildOptions pass = hud;
  EXPECT_EQ((**pass.context.hud_pictures)[0].payload, (**hud.context.hud_pictures)[0].payload);
}

// The three choices take different routes: high-detail brings one payload and a finish,
// custom-high-poly the whole FiveSeven table and variant 4, double-agent the Double Agent set and
// variant 5. for_pistol is 1 for the last two only.
TEST(ResolveSelection, PistolChoices) {
  const BuildOptions high = resolve(pick({{"pistol", "high-detail"}, {"pistol-finish", "arctic"}}));
  ASSERT_TRUE(high.context.pistol_asset);
  EXPECT_EQ(text_of(*high.context.pistol_asset), "PISTOL-MODEL");
  EXPECT_EQ(high.context.pistol_finish, 3);
  EXPECT_EQ(high.context.for_pistol, 0);
  EXPECT_EQ(high.pistol_variant, 0);

  const BuildOptions custom = resolve(pick({{"pistol", "custom-high-poly"}}));
  ASSERT_TRUE(custom.context.fiveseven_files);
  EXPECT_EQ(names_of(*custom.context.fiveseven_files), std::vector<std::string>{"model_0.obj"});
  EXPECT_EQ(custom.context.for_pistol, 1);
  EXPECT_EQ(custom.pistol_variant, 4);
  EXPECT_FALSE(custom.context.da_buendel);

  const BuildOptions da = resolve(pick({{"pistol", "double-agent"}}));
  EXPECT_EQ(da.context.for_pistol, 1);
  EXPECT_EQ(da.pistol_variant, 5);
  EXPECT_TRUE(da.context.da_buendel);
  EXPECT_FALSE(da.context.fiveseven_files);

  // Without the pistol's payload the member stays absent; nothing is refused.
  const auto empty = AssetStore::open(pack_asset_store({}));
  ASSERT_TRUE(empty);
  // The result still holds a value here, unlike with the high-detail rifle, whose lacking payload
  // ends the build with a message.
  const auto absent = resolve_selection_assets(pick({{"pistol", "high-detail"}}), *empty);
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->context.pistol_asset);
}

// A store without a Double Agent set hands over the user's Double Agent folder instead of an
// empty set, for every choice that asks for Double Agent; a store with one hands over the set
// and no folder. Choices that need no Double Agent get neither.
TEST(ResolveSelection, TheUsersDoubleAgentFolderStandsInForAMissingSet) {
  const auto empty = AssetStore::open(pack_asset_store({}));
  ASSERT_TRUE(empty);
  // The resolver only passes this path on and does not open it, so the folder need not exist on
  // the machine that runs the test.
  const std::filesystem::path folder = "C:/Games/SCDA/System";
  for (const auto& choice : {pick({{"rifle", "double-agent"}}), pick({{"knife", "double-agent"}}),
                             pick({{"pistol", "double-agent"}}), pick({{"goggles", "double-agent"}})}) {
    // For the goggles choice this store lacks the Sam table's entry too, which leaves an empty
    // prebuilt set and does not stop the build.
    const auto own = resolve_selection_assets(choice, *empty, folder);
    ASSERT_TRUE(own) << own.error();
    EXPECT_FALSE(own->context.da_buendel);
    EXPECT_EQ(own->context.da_ordner, folder);

    // With neither a set nor a linked folder the resolver still succeeds and leaves both members
    // absent.
    const auto unlinked = resolve_selection_assets(choice, *empty);
    ASSERT_TRUE(unlinked);
    EXPECT_FALSE(unlinked->context.da_buendel || unlinked->context.da_ordner);

    const BuildOptions bundled = resolve(choice);
    EXPECT_TRUE(bundled.context.da_buendel);
    EXPECT_FALSE(bundled.context.da_ordner);
  }
  // A folder is given here, but nothing selected asks for Double Agent, so it must not reach the
  // context.
  const auto plain = resolve_selection_assets(pick({{"hud", "modernized"}}), *empty, folder);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->context.da_buendel || plain->context.da_ordner);
}

}  // namespace
}  // namespace bs
