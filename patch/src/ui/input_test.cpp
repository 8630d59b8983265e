#include "ui/input.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>

#include <vector>

#include "platform/window.h"
#include "ui/ui_fakes_test.h"

namespace bs::ui {
namespace {

using Effect = KeyResult::Effect;

constexpr KeyResult kNothing{};
constexpr KeyResult kRepaint{Effect::repaint};
constexpr KeyResult execute(ActionId id) { return {Effect::execute, id}; }

// Regions of one row each, 10 pixels high, in the given order.
std::vector<HitRegion> regions_of(const std::vector<ActionId>& ids) {
  std::vector<HitRegion> regions;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const auto top = static_cast<std::int32_t>(10 * i);
    regions.push_back({{0, top, 100, top + 10}, ids[i]});
  }
  return regions;
}

UiState state_with(const std::vector<ActionId>& ids) {
  UiState state;
  state.regions = regions_of(ids);
  return state;
}

std::optional<ActionId> focused_id(const UiState& state) {
  if (!state.focus) return std::nullopt;
  return state.focus->id;
}

TEST(HitTest, TheFirstRegionInPaintOrderWinsAndEdgesFollowTheRectangle) {
  UiState state;
  state.regions = {{{10, 10, 20, 20}, 903}, {{0, 0, 30, 30}, 904}, {{40, 0, 50, 10}, 950}};
  struct Case {
    std::int32_t x;
    std::int32_t y;
    ActionId id;
  };
  const Case cases[] = {
      {15, 15, 903}, {10, 10, 903}, {19, 19, 903}, {20, 15, 904}, {15, 20, 904}, {29, 29, 904},
      {30, 29, 0},   {40, 0, 950},  {49, 9, 950},  {50, 5, 0},    {-1, -1, 0},   {45, 10, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(hit_test(state, c.x, c.y), c.id) << c.x << "," << c.y;
  EXPECT_EQ(hit_test(UiState{}, 0, 0), 0u);
}

TEST(MoveFocus, StartsAtEitherEndAndWrapsAround) {
  UiState state = state_with({903, 904, 950, 951});
  move_focus(state, 1);
  EXPECT_EQ(state.focus, (UiFocus{0, 903}));
  move_focus(state, -1);
  EXPECT_EQ(state.focus, (UiFocus{3, 951}));
  move_focus(state, 1);
  EXPECT_EQ(state.focus, (UiFocus{0, 903}));

  UiState backwards = state_with({903, 904, 950, 951});
  move_focus(backwards, -1);
  EXPECT_EQ(backwards.focus, (UiFocus{3, 951}));

  UiState empty;
  move_focus(empty, 1);
  EXPECT_FALSE(empty.focus);
}

TEST(MoveFocus, SkipsSettingArrowsAndRegionsOfTheFocusedId) {
  // A RENDERER page: a page button, then two settings, each row with its down and up arrows.
  const ActionId row0 = setting_id(0, SettingOp::row);
  const ActionId row1 = setting_id(1, SettingOp::row);
  UiState state = state_with({1200, row0, row0 + 1, row0 + 2, row1, row1 + 1, row1 + 2});
  std::vector<ActionId> walked;
  for (int i = 0; i < 4; ++i) {
    move_focus(state, 1);
    walked.push_back(state.focus->id);
  }
  EXPECT_EQ(walked, (std::vector<ActionId>{1200, row0, row1, 1200}));

  // A region with the focused id (a second region of one choice) is passed over.
  UiState twice = state_with({100, 100, 101});
  move_focus(twice, 1);
  move_focus(twice, 1);
  EXPECT_EQ(twice.focus, (UiFocus{2, 101}));

  // When every region has the focused id, nothing qualifies and nothing changes.
  UiState alone = state_with({950, 950});
  alone.focus = UiFocus{1, 950};
  alone.hover = 950;
  move_focus(alone, 1);
  EXPECT_EQ(alone.focus, (UiFocus{1, 950}));
  EXPECT_EQ(alone.hover, 950u);
}

TEST(MoveFocus, FocusingAnItemPreviewsItAndClearsTheHover) {
  UiState state = state_with({903, 101, 1020});
  state.hover = 903;
  state.previewed_item = 101;
  state.preview_index = 2;
  move_focus(state, 1);  // 903: no item, the preview stays
  EXPECT_EQ(state.hover, 0u);
  EXPECT_EQ(state.previewed_item, 101u);
  EXPECT_EQ(state.preview_index, 2u);
  move_focus(state, 1);  // the item already previewed keeps its picture
  EXPECT_EQ(state.previewed_item, 101u);
  EXPECT_EQ(state.preview_index, 2u);
  move_focus(state, 1);  // another item starts at its first picture
  EXPECT_EQ(state.previewed_item, 1020u);
  EXPECT_EQ(state.preview_index, 0u);
}

TEST(HandleKey, MapsEachKeyByWhatIsOpenAndFocused) {
  const ActionId row = setting_id(4, SettingOp::row);
  struct Case {
    const char* name;
    std::uint32_t key;
    bool shift;
    bool install_overlay;
    bool remove_overlay;
    bool gallery;
    std::optional<ActionId> focus;
    KeyResult expected;
    std::optional<ActionId> focus_after;
  };
  const Case cases[] = {
      {"tab", key::kTab, false, false, false, false, std::nullopt, kRepaint, 903},
      {"shift+tab", key::kTab, true, false, false, false, std::nullopt, kRepaint, 954},
      {"down", key::kDown, false, false, false, false, 903, kRepaint, 950},
      {"up", key::kUp, false, false, false, false, 950, kRepaint, 903},
      {"right with an overlay moves the focus", key::kRight, false, true, false, true, 903, kRepaint, 950},
      {"left on the remove overlay moves the focus", key::kLeft, false, false, true, false, 950, kRepaint, 903},
      // The overlays scroll with Up and Down, as the message view does; the focus stays.
      {"down on the install overlay scrolls it", key::kDown, false, true, false, false, 931, execute(940), 931},
      {"up on the remove overlay scrolls it", key::kUp, false, false, true, false, 933, execute(939), 933},
      {"left in the gallery", key::kLeft, false, false, false, true, 903, execute(913), 903},
      {"right in the gallery", key::kRight, false, false, false, true, std::nullopt, execute(912), std::nullopt},
      {"left on a setting row steps down", key::kLeft, false, false, false, false, row, execute(row + 1), row},
      {"right on a setting row steps up", key::kRight, false, false, false, false, row, execute(row + 2), row},
      {"right elsewhere moves the focus", key::kRight, false, false, false, false, 950, kRepaint, 951},
      {"enter on the install overlay", key::kEnter, false, true, false, false, 931, execute(930), 931},
      {"enter on the remove overlay runs the focus", key::kEnter, false, false, true, false, 933, execute(933), 933},
      {"enter with a focus", key::kEnter, false, false, false, false, 951, execute(951), 951},
      {"enter without a focus", key::kEnter, false, false, false, false, std::nullopt, kNothing, std::nullopt},
      {"another key", 0x41, false, false, false, false, 951, kNothing, 951},
  };
  for (const Case& c : cases) {
    UiState state = state_with({903, 950, 951, row, row + 1, row + 2, 930, 931, 933, 954});
    state.install_overlay = c.install_overlay;
    state.uninstall_overlay = c.remove_overlay;
    if (c.gallery) state.gallery = 5;
    if (c.focus) {
      for (std::size_t i = 0; i < state.regions.size(); ++i) {
        if (state.regions[i].id == *c.focus) state.focus = UiFocus{i, *c.focus};
      }
    }
    EXPECT_EQ(handle_key(state, c.key, c.shift), c.expected) << c.name;
    EXPECT_EQ(focused_id(state), c.focus_after) << c.name;
    EXPECT_EQ(state.gallery, c.gallery ? std::optional<std::size_t>(5) : std::nullopt) << c.name;
  }
}

TEST(HandleKey, EscapeClosesTheFirstThatIsOpen) {
  UiState state = state_with({903, 950});
  state.uninstall_overlay = true;
  state.install_overlay = true;
  state.gallery = 3;
  state.focus = UiFocus{1, 950};
  EXPECT_EQ(handle_key(state, key::kEscape, false), kRepaint);
  EXPECT_FALSE(state.uninstall_overlay);
  EXPECT_TRUE(state.install_overlay);
  EXPECT_EQ(handle_key(state, key::kEscape, false), kRepaint);
  EXPECT_FALSE(state.install_overlay);
  // The gallery closes alone; the focus stays for the next Escape.
  EXPECT_EQ(handle_key(state, key::kEscape, false), kRepaint);
  EXPECT_FALSE(state.gallery);
  EXPECT_EQ(state.focus, (UiFocus{1, 950}));
  EXPECT_EQ(handle_key(state, key::kEscape, false), kRepaint);
  EXPECT_FALSE(state.focus);
  EXPECT_EQ(handle_key(state, key::kEscape, false), kNothing);
}

TEST(MouseMove, ReportsHoverChangesAndKeepsTheLastItemPreviewed) {
  UiState state;
  state.previewed_item = 100;
  state.preview_index = 1;
  EXPECT_TRUE(on_mouse_move(state, 101, 30, 40));
  EXPECT_EQ(state.hover, 101u);
  EXPECT_EQ(state.mouse.x, 30);
  EXPECT_EQ(state.mouse.y, 40);
  EXPECT_EQ(state.previewed_item, 101u);
  EXPECT_EQ(state.preview_index, 0u);

  state.preview_index = 2;
  EXPECT_FALSE(on_mouse_move(state, 101, 31, 40));  // still over the same item
  EXPECT_EQ(state.preview_index, 2u);
  EXPECT_EQ(state.mouse.x, 31);

  EXPECT_TRUE(on_mouse_move(state, 950, 5, 5));  // a tab is no item: the preview stays
  EXPECT_EQ(state.previewed_item, 101u);
  EXPECT_TRUE(on_mouse_move(state, 0, 1, 1));  // empty space
  EXPECT_EQ(state.hover, 0u);
  EXPECT_EQ(state.previewed_item, 101u);
  EXPECT_EQ(state.preview_index, 2u);

  EXPECT_TRUE(on_mouse_move(state, 1101, 2, 2));  // an outfit is an item
  EXPECT_EQ(state.previewed_item, 1101u);
}

TEST(StoreWindowSize, SavesANewSizeUnlessTheSettingsWereRemoved) {
  ui_test::FakeWorld world;
  const UiServices services = world.services();
  UiState state;
  state.window_size = {896, 839};

  store_window_size(state, {100, 50, 996, 889}, services);  // same size, moved
  EXPECT_TRUE(world.launcher_saves.empty());

  store_window_size(state, {100, 50, 1100, 950}, services);
  EXPECT_EQ(state.window_size, (WindowSize{1000, 900}));
  ASSERT_EQ(world.launcher_saves.size(), 1u);
  EXPECT_EQ(world.launcher_saves[0].window_size, (WindowSize{1000, 900}));

  state.settings_removed = true;
  store_window_size(state, {0, 0, 700, 650}, services);
  EXPECT_EQ(state.launcher.window_size, (WindowSize{700, 650}));
  EXPECT_EQ(world.launcher_saves.size(), 1u);

  // A failed save shows as an error without the system's error number; the size is kept.
  state.settings_removed = false;
  world.save_error = "Cannot write launcher.ini: Access is denied. (os error 5)";
  store_window_size(state, {0, 0, 800, 650}, services);
  EXPECT_EQ(state.window_size, (WindowSize{800, 650}));
  EXPECT_EQ(state.status, "Cannot write launcher.ini: Access is denied.");
  EXPECT_EQ(state.status_kind, StatusKind::error);
}

TEST(OnActivate, GathersTheStatusAgainUnlessAJobRuns) {
  ui_test::FakeWorld world;
  world.status = InstallStatus{};
  const UiServices services = world.services();
  UiState state;
  state.game_folder = "C:\\Games\\SCCT";

  on_activate(state, false, services);
  EXPECT_EQ(world.status_gathers, 1);
  EXPECT_TRUE(state.install_status);
  EXPECT_FALSE(state.animate);

  state.busy = true;
  world.status.reset();
  on_activate(state, true, services);
  EXPECT_EQ(world.status_gathers, 1);
  EXPECT_TRUE(state.install_status);
  EXPECT_TRUE(state.animate);
}

// Files copied beside the linked Double Agent while the window was in the background count when
// it comes back: the activation looks only at their places, sizes and times, and wants a check
// (which runs off the window's thread) only when one of them changed.
TEST(OnActivate, WantsACheckOfTheDoubleAgentFilesOnlyWhenOneChanged) {
  ui_test::FakeWorld world;
  world.da_files = {};
  const UiServices services = world.services();
  UiState state;
  state.double_agent = "Double Agent -- SplinterCell4.exe";
  state.launcher.double_agent_exe = "D:\\DA\\SplinterCell4.exe";
  on_activate(state, true, services);
  EXPECT_TRUE(double_agent_files_checking(state)) << "no verdict yet";
  finish_double_agent_files_check(state, services);
  EXPECT_EQ(state.double_agent_files, DoubleAgentFiles{});

  world.da_files = both_double_agent_files_found();
  on_activate(state, true, services);
  EXPECT_FALSE(double_agent_files_checking(state)) << "nothing changed";
  world.da_files_size = 200;
  on_activate(state, true, services);
  ASSERT_TRUE(double_agent_files_checking(state));
  EXPECT_EQ(state.double_agent_files, DoubleAgentFiles{}) << "the old verdict stands until the new one comes";
  finish_double_agent_files_check(state, services);
  EXPECT_EQ(state.double_agent_files, both_double_agent_files_found());
  EXPECT_EQ(world.da_file_lookups.size(), 2u) << "every lookup from the finished checks, none on activation";

  // While a job runs nothing is looked at.
  world.da_files_size = 300;
  state.busy = true;
  on_activate(state, true, services);
  EXPECT_FALSE(double_agent_files_checking(state));
}

// The mouse wheel scrolls the message view by the system's lines a notch: each turn becomes the
// view's UP or DOWN action run that many times. Turns short of a notch add up; a closed view
// takes none.
TEST(Wheel, ScrollsTheMessageViewByTheSystemsLinesANotch) {
  using Turns = std::vector<std::int32_t>;
  using Results = std::vector<WheelResult>;
  const WheelResult nothing{};
  const auto down = [](std::size_t n) { return WheelResult{action::kMessageDown, n}; };
  const auto up = [](std::size_t n) { return WheelResult{action::kMessageUp, n}; };
  const auto overlay_down = [](std::size_t n) { return WheelResult{action::kOverlayDown, n}; };
  struct Case {
    const char* name;
    bool view_open;
    std::uint32_t lines_per_notch;
    Turns turns;
    Results expected;
    bool overlay_open = false;
  };
  const Case cases[] = {
      {"a notch towards the user", true, 3, {-120}, {down(3)}},
      {"a notch away from the user", true, 3, {120}, {up(3)}},
      {"two notches at once, one line each", true, 1, {-240}, {down(2)}},
      {"half notches add up", true, 3, {-60, -60, -60}, {nothing, down(3), nothing}},
      {"opposite half notches cancel out", true, 3, {60, -60, -60}, {nothing, nothing, nothing}},
      {"a rest beyond a notch is kept", true, 3, {-200, -40}, {down(3), down(3)}},
      {"a page a notch", true, platform::kWheelPageScroll, {-120, 120}, {down(12), up(12)}},
      {"no lines a notch", true, 0, {-120}, {nothing}},
      {"a setting beyond any message", true, 0xFFFFFFFE, {-120}, {down(1000)}},
      {"the view closed", false, 3, {-60, -120, -60}, {nothing, nothing, nothing}},
      // An open overlay takes the wheel, by its own page.
      {"an overlay, a notch towards the user", false, 3, {-120}, {overlay_down(3)}, true},
      {"an overlay, a page a notch", false, platform::kWheelPageScroll, {120}, {WheelResult{action::kOverlayUp, 7}},
       true},
  };
  for (const Case& c : cases) {
    UiState state;
    state.message_view = c.view_open;
    state.message_page = 12;
    state.install_overlay = c.overlay_open;
    state.overlay_page = 7;
    Results got;
    for (const std::int32_t turn : c.turns) got.push_back(handle_wheel(state, turn, c.lines_per_notch));
    EXPECT_EQ(got, c.expected) << c.name;
  }

  // What was turned while the view was closed does not count once it opens.
  UiState state;
  handle_wheel(state, -60, 3);
  state.message_view = true;
  EXPECT_EQ(handle_wheel(state, -60, 3), nothing);
}

}  // namespace
}  // namespace bs::ui
