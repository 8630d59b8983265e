#include "ui/selection_summary.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "auswahl/selection_rules.h"
#include "ui/colours.h"
#include "ui/item_tables.h"

namespace bs::ui {

namespace {

// A group title is padded with full stops to this many characters.
constexpr std::size_t kTitleRun = 16;
// The characters a summary line has in the narrowest window; a longer value takes its room from
// the full stops, of which two always stay.
constexpr std::size_t kLineRoom = 49;

constexpr std::array<std::string_view, kSuitCount> kSuitLetters = {"A", "B", "C", "D"};

class Summary {
 public:
  explicit Summary(const Selection& selection) : selection_(selection) {}

  std::string_view option_label(std::size_t option_row) const {
    const OptionRow& row = option_rows()[option_row];
    return row.choices[chosen_index(selection_, row.selection_row)].label;
  }

  // The group's line. A stored choice that an install does not build now stays chosen: the line
  // says what is built and that choice, "STANDARD, not DOUBLE AGENT".
  void add_group_line(const ItemGroup& group, std::uint8_t chosen, std::uint8_t stored) {
    const bool waits = stored != chosen && stored != 0;
    const std::string value = waits ? fmt::format("{}, not {}", group.choices[chosen].label, group.choices[stored].label)
                                    : std::string(group.choices[chosen].label);
    std::size_t run = group.title.size() < kTitleRun ? kTitleRun - group.title.size() : 0;
    const std::size_t length = 4 + group.title.size() + run + value.size();
    if (length > kLineRoom) run -= std::min(run - std::min<std::size_t>(run, 2), length - kLineRoom);
    lines_.push_back({fmt::format("> {} {} {}", group.title, std::string(run, '.'), value),
                      waits ? colour::kAmber : chosen != 0 ? colour::kPale : colour::kGreen});
  }

  void add(std::string text) { lines_.push_back({std::move(text), colour::kPale}); }
  void add_verdict(std::string text) { lines_.push_back({std::move(text), colour::kAmber}); }

  void add_finish(std::size_t option_row) { add(fmt::format(">   finish .. {}", option_label(option_row))); }

  // The rifle's four parts: sight and magazine, then muzzle and finish or skin.
  void add_rifle_parts(std::uint8_t rifle) {
    const auto rows = option_rows_of_group(kGroupRifle, selection_);
    add(fmt::format(">   sight .. {}   mag .. {}", option_label(rows[0]), option_label(rows[1])));
    add(fmt::format(">   silencer .. {}   {} .. {}", option_label(rows[2]),
                    rifle == kWeaponHighDetail ? "finish" : "skin", option_label(rows[3])));
  }

  void add_outfits() {
    for (std::size_t outfit = 0; outfit < kOutfitCount; ++outfit) {
      const std::vector<std::string> suits = suits_wearing_outfit(selection_, static_cast<int>(outfit), kSuitLetters);
      if (suits.empty()) continue;
      if (suits.size() == kSuitCount) {
        add(fmt::format(">   outfit {} .. all four suits", outfit_names()[outfit]));
      } else {
        add(fmt::format(">   outfit {} .. suit {}", outfit_names()[outfit], fmt::join(suits, ", ")));
      }
    }
  }

  void add_goggles_note() {
    const auto hint = selection_row_hint(selection_, kRowGoggles);
    if (!hint || hint->kind != HintKind::Note) return;
    std::string_view note = hint->text;
    if (note.starts_with("-- ")) note.remove_prefix(3);
    add(fmt::format(">   {}", note));
  }

  std::vector<TextLine> take() { return std::move(lines_); }

 private:
  const Selection& selection_;
  std::vector<TextLine> lines_;
};

}  // namespace

std::vector<TextLine> selection_summary_lines(const UiState& state) {
  // Where the game's container builds no content, that comes first, as the install's plan says
  // it, and every stored choice is one that is not built ("STANDARD, not DOUBLE AGENT").
  const bool builds_none = container_verdict_first(state).has_value();
  const Selection selection = builds_none ? Selection{} : effective_selection(state);
  Summary summary(selection);
  if (builds_none) {
    summary.add_verdict("> CONTENT ..... none: not built on this container");
    summary.add_verdict(">   System\\dynamic-pc.umd: not the known original");
  }
  for (std::size_t g = 0; g < kItemGroupCount; ++g) {
    const ItemGroup& group = item_groups()[g];
    const std::uint8_t chosen = chosen_index(selection, group.selection_row);
    summary.add_group_line(group, chosen, chosen_index(state.selection, group.selection_row));
    switch (g) {
      case kGroupPistol:
        if (chosen == kWeaponHighDetail) summary.add_finish(kOptionRowPistolFinish);
        break;
      case kGroupRifle:
        if (chosen != kWeaponStandard) summary.add_rifle_parts(chosen);
        break;
      case kGroupKnife:
        if (chosen == kWeaponHighDetail) summary.add_finish(kOptionRowKnifeFinish);
        break;
      case kGroupSam:
        summary.add_outfits();
        break;
      case kGroupGoggles:
        summary.add_goggles_note();
        break;
      default:
        break;
    }
  }
  return summary.take();
}

}  // namespace bs::ui
