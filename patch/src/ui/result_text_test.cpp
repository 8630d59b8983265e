#include "ui/result_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ui/jobs.h"
#include "ui/painter.h"
#include "ui/painter_bars.h"
#include "ui/recording_canvas.h"
#include "ui/ui_state.h"
#include "ui/window_words.h"

namespace bs::ui {
namespace {

struct RealResult {
  std::string name;
  StatusKind kind;
  std::string text;
};

// The table of the longest real results (patch/tests/real_results.tsv), which the snapshot rows
// of the program's own test read too.
std::vector<RealResult> real_results() {
  std::ifstream in(BS_REAL_RESULTS, std::ios::binary);
  std::vector<RealResult> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.starts_with('#')) continue;
    const std::size_t first = line.find('\t');
    const std::size_t second = line.find('\t', first + 1);
    rows.push_back({line.substr(0, first),
                    line.substr(first + 1, second - first - 1) == "error" ? StatusKind::error : StatusKind::note,
                    line.substr(second + 1)});
  }
  return rows;
}

std::vector<std::string> words_with_backslash(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) {
    if (word.find('\\') == std::string::npos) continue;
    while (!word.empty() && (word.back() == '.' || word.back() == ',' || word.back() == ';' || word.back() == ')' ||
                             word.back() == ':')) {
      word.pop_back();
    }
    words.push_back(word);
  }
  return words;
}

TEST(ResultText, FirstSentenceEndsAtAFullStopThatEndsASentence) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Done. More.", "Done."},
      {"Removed (a.b. C.d); dynamic-pc.umd is the original again. Next.",
       "Removed (a.b. C.d); dynamic-pc.umd is the original again."},
      {"v2.01 is in. Then", "v2.01 is in."},
      {"no end at all", "no end at all"},
      {"Ends here.", "Ends here."},
  };
  for (const auto& [text, first] : cases) EXPECT_EQ(first_sentence(text), first) << text;
  EXPECT_FALSE(has_more_than_first_sentence("Ends here.  "));
  EXPECT_TRUE(has_more_than_first_sentence("Done. More."));
}

// Every real result: a first sentence short enough for the status line, and the whole text in
// the message view's lines, none longer than the view, no path lost, the steps by hand numbered.
TEST(ResultText, RealResultsAreToldWhole) {
  const std::vector<RealResult> rows = real_results();
  ASSERT_GE(rows.size(), 6u);
  for (const RealResult& row : rows) {
    EXPECT_TRUE(first_sentence(row.text).ends_with('.')) << row.name;
    for (const std::size_t m : {68u, 140u}) {
      const std::vector<std::string> lines = message_lines(row.text, m);
      std::string joined;
      for (const std::string& line : lines) {
        EXPECT_LE(line.size(), m) << row.name << ": " << line;
        joined += line + " ";
      }
      // A word longer than a line is broken across lines; every other one stands whole.
      for (const std::string& word : words_with_backslash(row.text)) {
        if (word.size() > m) continue;
        EXPECT_NE(joined.find(word), std::string::npos) << row.name << " at " << m << " lost " << word;
      }
    }
  }
  const std::vector<std::string> steps = message_lines(rows.front().text, 200);
  std::vector<std::string> numbered;
  for (const std::string& line : steps) {
    if (line.size() > 3 && line[0] >= '1' && line[0] <= '9' && line[1] == '.') numbered.push_back(line.substr(0, 10));
  }
  EXPECT_EQ(numbered, (std::vector<std::string>{"1. put the", "2. move Da", "3. delete "}));
}

// The real results painted at the smallest client and at a wide one: the status line shows the
// first sentence whole with the link to the view, and the view, scrolled from top to bottom,
// shows every line of the message; nothing is cut anywhere.
TEST(ResultText, RealResultsPaintWholeAtEverySize) {
  for (const RealResult& row : real_results()) {
    for (const auto& [width, height] : {std::pair{660, 600}, std::pair{1920, 1040}}) {
      const std::string where = row.name + " at " + std::to_string(width);
      // Characters of 8 design pixels at this client's unit, as the window's font has them.
      const std::int32_t unit = std::clamp(std::min(width * 96 / 880, height * 96 / 800), 72, 480);
      const std::int32_t cw = 8 * unit / 96;
      RecordingCanvas canvas({cw, 2 * cw}, {cw - 1, 2 * cw - 2}, {2 * cw, 3 * cw});
      CutList cuts;
      UiState state;
      state.animate = false;
      set_status(state, row.text, row.kind);
      paint_ui(canvas, cuts, width, height, state);
      EXPECT_TRUE(cuts.empty()) << where << ": " << (cuts.empty() ? "" : cuts.front());
      std::string console;
      for (const DrawCall& call : canvas.texts()) {
        if (call.rect.top >= height - height / 6 && call.text != kWholeMessageLink) console += call.text + " ";
      }
      // The first sentence whole when it is a headline; else the line that points at the view.
      const std::string_view first = first_sentence(row.text);
      const std::string told = first.size() <= kHeadlineCharacters ? std::string(first.substr(0, 40))
                               : row.kind == StatusKind::error    ? std::string(kSeeWhyInMessage)
                                                                  : std::string(kSeeWhatInMessage);
      EXPECT_NE(console.find(told), std::string::npos) << where << ": " << console;
      const auto link = std::find_if(state.regions.begin(), state.regions.end(),
                                     [](const HitRegion& r) { return r.id == action::kShowMessage; });
      ASSERT_NE(link, state.regions.end()) << where;

      state.message_view = true;
      std::set<std::string> shown;
      for (int page = 0; page < 40; ++page) {
        canvas.clear();
        paint_ui(canvas, cuts, width, height, state);
        for (const DrawCall& call : canvas.texts()) shown.insert(call.text);
        const bool more = std::any_of(state.regions.begin(), state.regions.end(),
                                      [](const HitRegion& r) { return r.id == action::kMessageDown; });
        if (!more) break;
        ++state.message_scroll;
      }
      EXPECT_TRUE(cuts.empty()) << where << ": " << (cuts.empty() ? "" : cuts.front());
      // The view's lines as the painter wraps them: the width of 820 design pixels less the
      // margins, in characters.
      const auto m = static_cast<std::size_t>((820 * unit / 96 - 36 * unit / 96) / cw);
      for (const std::string& line : message_lines(window_words(row.text), m)) {
        EXPECT_TRUE(shown.contains(line)) << where << " never showed: " << line;
      }
    }
  }
}

}  // namespace
}  // namespace bs::ui
