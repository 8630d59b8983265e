/*
 * Rewrites bone weights in model.binding so that the sections drawing a point can carry them,
 * through two entry points, lips and seams_naht. Both start from view_places, which groups points
 * by place and collects the sections around them; it reads geometry only, so the view stays valid
 * while bindings change. lips copies accepted templates and then trims bones that no palette
 * holds. seams_naht sends a place to seam_rule, which filters one list down to shared bones, or to
 * rigid_seam_rule, which averages the copies. That choice rests on the donor slots in
 * model.points, which neither step alters.
 */
#include "dasam/lips_seams.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "dasam/fit_env.h"
#include "dasam/palettes.h"
#include "text/debug_text.h"

namespace bs {

namespace {

constexpr float kRigidSpread = 0.125f;  // copies further apart than this are replaced by their mean
// A list that totals 255 is scaled by exactly 16, so the integer division in mean_of_copies loses
// nothing for it; other totals may round down.
constexpr std::uint32_t kMeanScale = 4080;
constexpr int kCarrierMoves = 4;
constexpr std::size_t kMeanEntries = 4;
constexpr std::array<std::array<std::size_t, 2>, 3> kEdges{{{0, 1}, {1, 2}, {2, 0}}};

// The bone parameter is wider than a palette entry, so an id of 256 or more simply matches nothing
// instead of wrapping round to a small bone.
bool carries(std::span<const std::uint8_t> palette, std::uint64_t bone) {
  return std::find(palette.begin(), palette.end(), bone) != palette.end();
}

// With no sections this is true for any bone. The seam rules get here only for places that have
// sections around them, so there a true result names a real carrier.
bool carried_by_all(const FitModel& model, std::span<const std::uint64_t> sections, std::uint64_t bone) {
  return std::all_of(sections.begin(), sections.end(), [&](std::uint64_t s) { return carries(model.sections[s].palette, bone); });
}

// The mark list may be shorter than the point list; points beyond its end count as unmarked.
bool has_eyeball_mark(const FitModel& model, std::uint32_t point) {
  return point < model.eyeball_marks.size() && model.eyeball_marks[point] != 0;
}

// What both steps know of the places: their points and the sections around each point.
struct PlaceView {
  Places places;
  std::vector<std::vector<std::uint32_t>> points;            // per place, ascending
  // Repeats give rigid_seam_rule equal copies, which cost extra comparisons but cannot change the
  // largest spread.
  std::vector<std::vector<std::uint64_t>> point_sections;    // per point, in triangle order, repeats kept
  std::vector<std::vector<std::uint64_t>> place_sections;    // per place, ascending without repeats
};

PlaceView view_places(const FitModel& model) {
  PlaceView view;
  view.places = number_places(model.points);
  view.points.resize(view.places.positions.size());
  for (std::uint32_t p = 0; p < view.places.of_point.size(); ++p) view.points[view.places.of_point[p]].push_back(p);
  view.point_sections.resize(model.points.size());
  // Stops at the shorter of the two lists, so a triangle without a section entry adds no section
  // to its corners.
  for (std::size_t t = 0; t < model.triangles.size() && t < model.triangle_sections.size(); ++t) {
    for (const std::uint16_t p : model.triangles[t].corners) view.point_sections[p].push_back(model.triangle_sections[t]);
  }
  view.place_sections.resize(view.points.size());
  for (std::size_t place = 0; place < view.points.size(); ++place) {
    std::vector<std::uint64_t>& sections = view.place_sections[place];
    for (const std::uint32_t p : view.points[place]) {
      sections.insert(sections.end(), view.point_sections[p].begin(), view.point_sections[p].end());
    }
    // std::unique drops only adjacent repeats, so the sort has to come first.
    std::sort(sections.begin(), sections.end());
    sections.erase(std::unique(sections.begin(), sections.end()), sections.end());
  }
  return view;
}

// Gives every point of the place a copy of `list`; the number of points whose list differed.
std::uint64_t set_place(FitModel& model, std::span<const std::uint32_t> points, const InfluenceList& list) {
  std::uint64_t changed = 0;
  for (const std::uint32_t p : points) {
    // Compared before the overwrite, so points that already agree do not enter the reported count.
    if (model.binding[p] != list) ++changed;
    model.binding[p] = list;
  }
  return changed;
}

// Every section must pass on its own; a strong share in one does not make up for a weak one in
// another.
bool template_half_carried(const FitModel& model, const InfluenceList& list, std::span<const std::uint64_t> sections) {
  std::uint32_t total = 0;
  for (const Influence& entry : list) total += entry.weight;
  return std::all_of(sections.begin(), sections.end(), [&](std::uint64_t s) {
    std::uint32_t carried = 0;
    for (const Influence& entry : list) {
      if (carries(model.sections[s].palette, entry.bone)) carried += entry.weight;
    }
    // Doubling the carried weight avoids a fraction and lets exactly half pass: 50 of 100 gives
    // 100 >= 100, while 49 gives 98 and fails.
    return 2 * carried >= total;
  });
}

// Works against the union of all palettes, not the sections round the point, so a bone may stay
// that a neighbouring section lacks. Weights that remain are not rescaled: {2, 155}, {9, 100}
// without bone 9 becomes {2, 155}.
void trim_to_palettes(FitContext& context) {
  FitModel& model = context.model;
  const std::bitset<256> carried = palette_union(model.sections);
  const std::uint8_t jaw = bone_named(model.bones, "BF Jaw", 6);
  std::uint64_t trimmed = 0;
  for (InfluenceList& list : model.binding) {
    const std::size_t before = list.size();
    std::uint16_t dropped = 0;
    for (const Influence& entry : list) {
      // The lost weight is summed before the erase, because the entries that hold it are gone
      // afterwards.
      if (!carried.test(entry.bone)) dropped = static_cast<std::uint16_t>(dropped + entry.weight);
    }
    std::erase_if(list, [&](const Influence& entry) { return !carried.test(entry.bone); });
    // A list that loses everything hands its whole weight to the jaw, whether or not a palette
    // carries that bone. A list that was empty from the start has dropped nothing and stays empty.
    if (dropped != 0 && list.empty()) list.push_back({jaw, dropped});
    // Compares lengths after the jaw entry is added, so a single bone swapped for the jaw is not
    // counted.
    if (list.size() < before) ++trimmed;
  }
  if (trimmed > 0) {
    context.push_report(fmt::format("  {} Punkte um Knochen beschnitten, die keine Palette dieses Modells traegt", trimmed));
  }
}

// ---- Step 37

// The share that the section's palette gives each bone of the point's list.
float share_in_copy(const InfluenceList& list, std::span<const std::uint8_t> palette, std::uint8_t bone) {
  // Weight on bones outside the palette is left out of the divisor too, so the shares of the
  // carried bones sum to 1 whatever the list totals.
  std::uint32_t carried = 0;
  std::uint32_t of_bone = 0;
  for (const Influence& entry : list) {
    if (!carries(palette, entry.bone)) continue;
    carried += entry.weight;
    if (entry.bone == bone) of_bone += entry.weight;
  }
  // A copy whose palette holds none of its bones has share 0 everywhere, which also avoids a
  // division by zero.
  return carried == 0 ? 0.0f : static_cast<float>(of_bone) / static_cast<float>(carried);
}

struct Copy {
  std::uint32_t point = 0;
  std::uint64_t section = 0;
};

// The largest weight step between two copies of the place (0 with fewer than two).
float copies_spread(const FitModel& model, std::span<const Copy> copies) {
  // Half the summed share differences, from 0 for equal copies to 1 for copies with no bone in
  // common. For {1, 255} against {1, 155}, {2, 100}, with both bones carried, the differences are
  // 100/255 twice, so the spread is 100/255, about 0.392.
  float spread = 0.0f;
  for (std::size_t i = 0; i < copies.size(); ++i) {
    for (std::size_t k = i + 1; k < copies.size(); ++k) {
      const InfluenceList& a = model.binding[copies[i].point];
      const InfluenceList& b = model.binding[copies[k].point];
      std::vector<std::uint8_t> bones;
      for (const Influence& e : a) bones.push_back(e.bone);
      for (const Influence& e : b) bones.push_back(e.bone);
      std::sort(bones.begin(), bones.end());
      // A bone present in both lists must be visited once, or its difference would count double.
      bones.erase(std::unique(bones.begin(), bones.end()), bones.end());
      float sum = 0.0f;
      for (const std::uint8_t bone : bones) {
        sum += std::fabs(share_in_copy(a, model.sections[copies[i].section].palette, bone) -
                         share_in_copy(b, model.sections[copies[k].section].palette, bone));
      }
      spread = std::max(spread, 0.5f * sum);
    }
  }
  return spread;
}

// The bone, or the nearest of up to four ancestors, that every section of the place carries.
std::uint64_t carrier_of(const FitModel& model, std::span<const std::uint64_t> sections, std::uint8_t bone) {
  // The result is only a candidate: after the fourth move, or at a root or an id outside the bone
  // table, it is returned even if some section lacks it. The caller has to test it again.
  std::uint64_t c = bone;
  for (int move = 0; move < kCarrierMoves; ++move) {
    // A root is its own parent, so without the last test the remaining moves would be spent on the
    // same bone.
    if (carried_by_all(model, sections, c) || c >= model.bones.size() || model.bones[c].parent == c) break;
    c = model.bones[c].parent;
  }
  return c;
}

// The mean of the place's copies in bones that every section carries, at most four entries
// summing to 255; nothing when no carried weight is left.
std::optional<InfluenceList> mean_of_copies(const FitModel& model, std::span<const std::uint32_t> points,
                                            std::span<const std::uint64_t> sections) {
  // Bones that climb to the same ancestor add up under one key, and the map's ascending order
  // later settles ties.
  std::map<std::uint64_t, std::uint64_t> sums;
  for (const std::uint32_t p : points) {
    const std::uint32_t total = influence_total(model.binding[p]);
    // A point without weight has no say in the mean, and dividing by its total would fail.
    if (total == 0) continue;
    for (const Influence& entry : model.binding[p]) {
      // Dividing by the point's own total gives each weighted point the same say. {1, 255} and {1,
      // 155}, {2, 100} add up to 6560 for bone 1 and 1600 for bone 2, which become 205 and 50.
      sums[carrier_of(model, sections, entry.bone)] += std::uint64_t{entry.weight} * kMeanScale / total;
    }
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> kept;  // (bone, weight)
  for (const auto& [bone, weight] : sums) {
    // Drops candidates that carrier_of could not settle, and keeps ids within the eight bits they
    // are narrowed to below.
    if (bone < 256 && carried_by_all(model, sections, bone)) kept.emplace_back(bone, weight);
  }
  // Stable, so among equal weights the smaller bone comes first and wins the last free entry.
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  if (kept.size() > kMeanEntries) kept.resize(kMeanEntries);
  std::uint64_t total = 0;
  for (const auto& entry : kept) total += entry.second;
  // Also covers an empty list, so front() below has an element to return.
  if (total == 0) return std::nullopt;
  InfluenceList mean;
  std::uint64_t scaled = 0;
  for (const auto& [bone, weight] : kept) {
    // Divides by the total of the kept entries, so the weight of bones cut off above is spread
    // over the rest in proportion.
    const std::uint64_t w = weight * 255 / total;
    mean.push_back({static_cast<std::uint8_t>(bone), static_cast<std::uint16_t>(w)});
    scaled += w;
  }
  // Rounding down loses less than 1 per entry, at most 3 over four; the heaviest entry takes the
  // remainder so that the sum is exactly 255.
  mean.front().weight = static_cast<std::uint16_t>(mean.front().weight + (255 - scaled));
  // Entries that rounded to 0 go last; removing them leaves the sum as it is, and the heaviest
  // entry cannot be among them.
  std::erase_if(mean, [](const Influence& entry) { return entry.weight == 0; });
  return mean;
}

std::string section_palettes(const FitModel& model, std::span<const std::uint64_t> sections) {
  std::vector<std::string> parts;
  for (const std::uint64_t s : sections) {
    parts.push_back(model.sections[s].material + debug_number_list(std::span<const std::uint8_t>(model.sections[s].palette)));
  }
  return fmt::format("{}", fmt::join(parts, " | "));
}

// The two point fields count lists that changed, whereas without_palette counts places and is
// raised by both rules.
struct SeamCounts {
  std::uint64_t seam_points = 0;
  std::uint64_t without_palette = 0;
  std::uint64_t rigid_points = 0;
};

// Gives all points of the place one point's list, cut to the bones every section carries. The
// weights that remain are not rescaled, so the result may total less than the list it came from.
void seam_rule(FitContext& context, const PlaceView& view, std::size_t place, SeamCounts& counts) {
  FitModel& model = context.model;
  const auto& points = view.points[place];
  const auto& sections = view.place_sections[place];
  std::uint32_t reference = points.front();
  std::uint32_t heaviest = 0;
  for (const std::uint32_t p : points) {
    const std::uint32_t total = influence_total(model.binding[p]);
    // With >= the later point wins among equal totals, and a reference is still chosen when every
    // total is 0.
    if (total >= heaviest) {
      heaviest = total;
      reference = p;
    }
  }
  InfluenceList common;
  for (const Influence& entry : model.binding[reference]) {
    if (carried_by_all(model, sections, entry.bone)) common.push_back(entry);
  }
  if (!common.empty()) {
    counts.seam_points += set_place(model, points, common);
    return;
  }
  // Without a shared bone the bindings stay as they were; the place is only counted and, on
  // request, shown.
  ++counts.without_palette;
  if (fit_var_flag(context.inputs.env, FitVar::naht)) {
    const SkinVertex& at = model.points[reference];
    context.diagnostic(fmt::format("    Naht ohne gemeinsame Palette bei {:.1f},{:.1f},{:.1f}: Bindung {} -- {}", at.x, at.y, at.z,
                                   influence_list_debug(model.binding[reference]), section_palettes(model, sections)));
  }
}

// One point in two sections gives two copies, since each palette may cut its list differently. The
// mean is built only after the spread has passed the limit, so copies that nearly agree keep their
// own lists.
void rigid_seam_rule(FitContext& context, const PlaceView& view, std::size_t place, std::span<const std::uint8_t> dominant,
                     SeamCounts& counts) {
  FitModel& model = context.model;
  const auto& points = view.points[place];
  const auto& sections = view.place_sections[place];
  std::vector<Copy> copies;
  for (const std::uint32_t p : points) {
    for (const std::uint64_t s : view.point_sections[p]) copies.push_back({p, s});
  }
  const float spread = copies_spread(model, copies);
  // Printed before the limit is tested, so places that are then left alone show their spread as
  // well.
  if (fit_var_flag(context.inputs.env, FitVar::naht3b)) {
    const SkinVertex& at = model.points[points.front()];
    context.diagnostic(fmt::format("3b' {:.2f} {:.2f} {:.2f}: Seiten {}, auseinander {:.3f}", at.x, at.y, at.z,
                                   debug_number_list(dominant), spread));
  }
  if (!(spread > kRigidSpread)) return;
  const std::optional<InfluenceList> mean = mean_of_copies(model, points, sections);
  if (!mean) {
    ++counts.without_palette;
    return;
  }
  counts.rigid_points += set_place(model, points, *mean);
}

}  // namespace

// Reads the donor slots of the point and not its entry in model.binding, so the answer is the same
// before and after the seam rules run.
std::uint8_t dominant_donor_bone(const SkinVertex& point) {
  std::uint8_t bone = 0;
  std::uint8_t weight = 0;
  for (std::size_t slot = 0; slot < 4; ++slot) {
    const std::uint8_t w = point.weights[slot];
    if (w == 0) continue;
    // The tie rule makes the result independent of slot order.
    if (w > weight || (w == weight && point.bones[slot] < bone)) {
      bone = point.bones[slot];
      weight = w;
    }
  }
  return bone;
}

// Finds the seeds first, then grows the set until a pass adds nothing. Neighbours are kept per
// point and not per place, because the question is which side of the seam, told by its dominant
// bone, touches what.
std::vector<bool> rigid_seam_places(const FitModel& model, const Places& places) {
  const std::size_t count = places.positions.size();
  std::vector<std::vector<std::uint32_t>> points(count);
  for (std::uint32_t p = 0; p < places.of_point.size(); ++p) points[places.of_point[p]].push_back(p);
  std::vector<std::vector<std::uint32_t>> neighbours(model.points.size());
  for (const HautTriangle& triangle : model.triangles) {
    for (const auto& [from, to] : kEdges) {
      const std::uint16_t a = triangle.corners[from];
      const std::uint16_t b = triangle.corners[to];
      // An edge between two points of the same place has no length and would make the place its
      // own neighbour.
      if (places.of_point[a] == places.of_point[b]) continue;
      neighbours[a].push_back(places.of_point[b]);
      neighbours[b].push_back(places.of_point[a]);
    }
  }
  std::vector<std::uint8_t> dominant(model.points.size());
  for (std::size_t p = 0; p < model.points.size(); ++p) dominant[p] = dominant_donor_bone(model.points[p]);

  std::vector<bool> in_set(count, false);
  std::vector<std::uint32_t> added;
  for (std::uint32_t place = 0; place < count; ++place) {
    const auto& own = points[place];
    bool seed = false;
    for (std::size_t i = 0; i < own.size() && !seed; ++i) {
      for (std::size_t k = i + 1; k < own.size() && !seed; ++k) {
        if (dominant[own[i]] == dominant[own[k]]) continue;
        const auto& a = neighbours[own[i]];
        // Two copies that reach the same neighbour place lie on opposite sides of an edge the mesh
        // shares, which is what makes the place a seed.
        seed = std::any_of(a.begin(), a.end(), [&](std::uint32_t n) {
          return std::find(neighbours[own[k]].begin(), neighbours[own[k]].end(), n) != neighbours[own[k]].end();
        });
      }
    }
    if (seed) {
      in_set[place] = true;
      added.push_back(place);
    }
  }
  // Only places next to those added in the last pass can join in the next one.
  auto joins = [&](std::uint32_t place) {
    const auto& own = points[place];
    // Places already in the set are turned away, so each is added at most once and the loop below
    // must end.
    if (in_set[place] || own.size() < 2) return false;
    std::map<std::uint8_t, bool> bones;  // dominant bone -> has a point next to the set
    for (const std::uint32_t p : own) {
      // A new key starts as false, and one point next to the set is enough for all points with
      // that dominant bone.
      bool& next_to_set = bones[dominant[p]];
      next_to_set = next_to_set || std::any_of(neighbours[p].begin(), neighbours[p].end(), [&](std::uint32_t n) { return in_set[n]; });
    }
    return bones.size() >= 2 && std::all_of(bones.begin(), bones.end(), [](const auto& b) { return b.second; });
  };
  while (!added.empty()) {
    std::vector<std::uint32_t> candidates;
    for (const std::uint32_t place : added) {
      for (const std::uint32_t p : points[place]) candidates.insert(candidates.end(), neighbours[p].begin(), neighbours[p].end());
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    std::vector<std::uint32_t> next;
    for (const std::uint32_t place : candidates) {
      if (joins(place)) next.push_back(place);
    }
    // Marked only after all candidates are judged, so the whole ring is tested against the set as
    // it stood before this pass.
    for (const std::uint32_t place : next) in_set[place] = true;
    added = std::move(next);
  }
  return in_set;
}

// A place is accepted or refused as a whole: one template that fails the half test blocks the
// others there, and the inherited bindings stay. The first number reported counts points, the
// second places.
FitStepResult lips(FitContext& context) {
  FitModel& model = context.model;
  const PlaceView view = view_places(model);
  const bool explain = fit_var_flag(context.inputs.env, FitVar::lippen);
  std::uint64_t set = 0;
  std::uint64_t refused = 0;
  auto template_of = [&](std::uint32_t p) -> const std::optional<InfluenceList>& {
    // The lambda returns a reference, so the empty answer needs storage that outlives the call.
    static const std::optional<InfluenceList> kNone;
    return p < model.template_lip_bindings.size() ? model.template_lip_bindings[p] : kNone;
  };
  for (std::size_t place = 0; place < view.points.size(); ++place) {
    const auto& points = view.points[place];
    const auto first = std::find_if(points.begin(), points.end(), [&](std::uint32_t p) { return template_of(p).has_value(); });
    if (first == points.end()) continue;
    const auto& sections = view.place_sections[place];
    const bool accepted = std::all_of(points.begin(), points.end(), [&](std::uint32_t p) {
      return !template_of(p) || template_half_carried(model, *template_of(p), sections);
    });
    if (accepted) {
      for (const std::uint32_t p : points) {
        // Points without a template keep their binding even at an accepted place, so the copies
        // there may still differ after this step.
        if (!template_of(p)) continue;
        model.binding[p] = *template_of(p);
        ++set;
      }
      continue;
    }
    ++refused;
    if (explain) {
      const SkinVertex& at = model.points[*first];
      context.diagnostic(fmt::format("    Lippen verweigert bei {:.1f},{:.1f},{:.1f}: Abschnitte {}, Bindung {}", at.x, at.y, at.z,
                                     debug_number_list(std::span<const std::uint64_t>(sections)),
                                     debug_optional(influence_list_debug(*template_of(*first)))));
    }
  }
  if (set > 0 || refused > 0) {
    context.push_report(fmt::format(
        "  Lippen gesetzt an {} Punkten, {} Orte behalten die geerbte Bindung (Palette der Nachbarn)", set, refused));
  }
  // Runs after the templates are set, because an accepted one may still hold bones that no palette
  // carries.
  trim_to_palettes(context);
  return {};
}

// Places whose points share one dominant donor bone are a matter of palettes and go to seam_rule
// when two or more sections meet. Places with several go to rigid_seam_rule, but only with a
// covered face and inside the seam set; otherwise they stay untouched.
FitStepResult seams_naht(FitContext& context) {
  FitModel& model = context.model;
  const PlaceView view = view_places(model);
  const std::vector<bool> seam_set = rigid_seam_places(model, view.places);
  SeamCounts counts;
  for (std::size_t place = 0; place < view.points.size(); ++place) {
    const auto& points = view.points[place];
    // One marked point exempts the whole place, since both rules write the same list to all its
    // points.
    if (std::any_of(points.begin(), points.end(), [&](std::uint32_t p) { return has_eyeball_mark(model, p); })) continue;
    std::vector<std::uint8_t> dominant;
    for (const std::uint32_t p : points) dominant.push_back(dominant_donor_bone(model.points[p]));
    std::sort(dominant.begin(), dominant.end());
    dominant.erase(std::unique(dominant.begin(), dominant.end()), dominant.end());
    if (dominant.size() <= 1) {
      if (view.place_sections[place].size() >= 2) seam_rule(context, view, place, counts);
    } else if (model.covered_face && seam_set[place]) {
      rigid_seam_rule(context, view, place, dominant, counts);
    }
  }
  // without_palette may come from either rule, so this line can appear with 0 points when only
  // rigid places failed.
  if (counts.seam_points > 0 || counts.without_palette > 0) {
    context.push_report(fmt::format("  {} Nahtpunkte auf eine gemeinsame Bindung gebracht, {} Orte ohne gemeinsame Palette",
                                    counts.seam_points, counts.without_palette));
  }
  if (counts.rigid_points > 0) {
    context.push_report(fmt::format(
        "  3b': {} Punkte an Naehten, die der Spender zwischen zwei starren Stuecken fuehrt, auf das Mittel ihrer Kopien gebracht",
        counts.rigid_points));
  }
  return {};
}

}  // namespace bs
