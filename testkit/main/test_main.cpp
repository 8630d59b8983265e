// The main of every test program: GoogleTest's own, and, with BS_TEST_PART=<k>/<n> in the
// environment, only part k of n of the cases that the filter selects, dealt by their cost.
// GoogleTest's sharding deals every n-th case, so a part that happens to get several of the
// long tables takes twice as long as another; here the cases that BS_TEST_COSTS names
// ("<pattern>=<seconds>", separated by colons, patterns as in --gtest_filter) go first, the
// longest first, each to the part that has the least time so far, and then every other case
// (counted as kOtherCase) the same way. Every run of the n parts runs each selected case once.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr double kOtherCase = 0.05;  // seconds, about what a short case takes under Wine

// Whether the text matches the pattern, with '*' for any run of characters and '?' for one.
bool matches(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern.front() == '*') {
    for (std::size_t skip = 0; skip <= text.size(); ++skip) {
      if (matches(pattern.substr(1), text.substr(skip))) return true;
    }
    return false;
  }
  return !text.empty() && (pattern.front() == '?' || pattern.front() == text.front()) &&
         matches(pattern.substr(1), text.substr(1));
}

std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  for (std::size_t from = 0;;) {
    const std::size_t end = text.find(at, from);
    parts.push_back(text.substr(from, end == std::string_view::npos ? end : end - from));
    if (end == std::string_view::npos) return parts;
    from = end + 1;
  }
}

bool any_matches(const std::vector<std::string_view>& patterns, std::string_view name) {
  return std::ranges::any_of(patterns, [&](std::string_view p) { return !p.empty() && matches(p, name); });
}

// Whether GoogleTest's filter (positive patterns, then '-' and negative ones) selects the case.
bool selected(std::string_view filter, std::string_view name) {
  const std::size_t minus = filter.find('-');
  const std::string_view positive = filter.substr(0, minus);
  const bool in = positive.empty() || any_matches(split(positive, ':'), name);
  return in && (minus == std::string_view::npos || !any_matches(split(filter.substr(minus + 1), ':'), name));
}

// The cost of a case: the largest that a named pattern gives it, else kOtherCase.
double cost_of(const std::vector<std::pair<std::string_view, double>>& costs, std::string_view name) {
  double cost = -1;
  for (const auto& [pattern, seconds] : costs) {
    if (matches(pattern, name)) cost = std::max(cost, seconds);
  }
  return cost < 0 ? kOtherCase : cost;
}

// Sets the filter to the cases of part `k` of `n`; false where the part is not understood.
bool select_part(std::string_view part, const char* cost_list) {
  const std::size_t slash = part.find('/');
  if (slash == std::string_view::npos) return false;
  const int k = std::atoi(std::string(part.substr(0, slash)).c_str());
  const int n = std::atoi(std::string(part.substr(slash + 1)).c_str());
  if (n < 1 || k < 1 || k > n) return false;

  std::vector<std::pair<std::string_view, double>> costs;
  const std::string list = cost_list ? cost_list : "";
  for (const std::string_view entry : split(list, ':')) {
    const std::size_t eq = entry.rfind('=');
    if (eq == std::string_view::npos) continue;
    costs.emplace_back(entry.substr(0, eq), std::atof(std::string(entry.substr(eq + 1)).c_str()));
  }
  struct Case {
    std::string name;
    double cost;
  };
  std::vector<Case> cases;
  const std::string filter = GTEST_FLAG_GET(filter);
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  for (int s = 0; s < unit.total_test_suite_count(); ++s) {
    const testing::TestSuite& suite = *unit.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      std::string name = std::string(suite.name()) + "." + suite.GetTestInfo(t)->name();
      if (selected(filter, name)) cases.push_back({name, cost_of(costs, name)});
    }
  }
  std::ranges::stable_sort(cases, [](const Case& a, const Case& b) { return a.cost > b.cost; });
  std::vector<double> load(static_cast<std::size_t>(n), 0.0);
  std::string mine;
  for (const Case& c : cases) {
    const auto least = std::ranges::min_element(load);
    *least += c.cost;
    if (least - load.begin() != k - 1) continue;
    if (!mine.empty()) mine += ':';
    mine += c.name;
  }
  // A part that gets no case runs none (an empty filter would select every case).
  GTEST_FLAG_SET(filter, mine.empty() ? std::string("-*") : mine);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (const char* part = std::getenv("BS_TEST_PART"); part && *part) {
    if (!select_part(part, std::getenv("BS_TEST_COSTS"))) {
      std::fprintf(stderr, "BS_TEST_PART=%s is not <k>/<n>\n", part);
      return 1;
    }
  }
  return RUN_ALL_TESTS();
}
