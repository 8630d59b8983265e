/*
 * Corrects model.binding in place where bones of small rigid parts carry the wrong points.
 * drop_device_bones removes bones that are tight on the target but lie where the donor's weights
 * scatter widely. rigid_devices pairs tight target bones with donor bones by position and takes
 * over the donor's shares, neighbourhood_median lifts points that lag behind their neighbours, and
 * free_stiff_parts_from_jaw takes the jaw bone off stiff places. rigid_devices fills solid_twins
 * and rigid_device_bones, so it has to run before the two steps that read them. None of the steps
 * edits the list of a point marked as eyeball.
 */
#include "dasam/device_bones.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "dasam/bone_statistics.h"
#include "dasam/fit_env.h"
#include "dasam/nearest_point.h"
#include "dasam/places.h"
#include "geometrie/box3.h"
#include "vektor/round_half_away.h"

namespace bs {

namespace {

constexpr float kMouthRadiusSquared = 25.0f;      // points within 5.0 of the mouth stay alone
constexpr double kLeastDonorWeight = 5.0;         // step 15: W below it never drops a bone
constexpr double kTightTargetSpread = 8.0;        // step 15: a device's target cluster
constexpr double kGlobalDonorSpread = 12.0;       // step 15: the donor's bones there are global
constexpr double kCounterpartReach = 2.5;         // step 16: a counterpart's mean at most this far
constexpr float kProbeReach = 0.4f;               // GERAET: per axis
constexpr std::size_t kFewestNeighbours = 4;      // step 17
constexpr float kAgreeingShare = 0.15f;           // step 17
constexpr float kLeastAgreement = 0.8f;           // step 17
constexpr float kLeastRaise = 0.5f;               // step 17
constexpr float kStiffShare = 0.95f;              // step 18: the twin's largest byte of its total
constexpr float kLeastJawShare = 0.25f;           // step 18
constexpr double kNoDistance = std::numeric_limits<double>::max();
// Stands in for a point without a recorded spread. It is so large that one weighted point of this
// kind lifts its bone's mean above kGlobalDonorSpread.
constexpr double kNoSpread = std::numeric_limits<double>::max();

bool eyeball_marked(const FitModel& model, std::size_t point) {
  return point < model.eyeball_marks.size() && model.eyeball_marks[point] != 0;
}

std::string_view bone_name(std::span<const MeshBone> bones, std::uint8_t bone) {
  return bone < bones.size() ? std::string_view(bones[bone].name) : std::string_view("?");
}

std::optional<std::uint8_t> first_bone_named(std::span<const MeshBone> bones, std::string_view name) {
  for (std::size_t b = 0; b < bones.size() && b < 256; ++b) {
    if (bones[b].name == name) return static_cast<std::uint8_t>(b);
  }
  return std::nullopt;
}

bool is_eye_bone(std::span<const MeshBone> bones, std::uint8_t bone) {
  return bone < bones.size() && bones[bone].name.ends_with(" Eye");
}

// An entry of weight 0 counts too, so this asks whether the bone is listed, not whether it pulls.
bool has_bone(const InfluenceList& list, std::uint8_t bone) {
  return std::any_of(list.begin(), list.end(), [bone](const Influence& e) { return e.bone == bone; });
}

// Also true for an empty list; the callers here make sure that the list has an entry before they
// ask.
bool only_bone(const InfluenceList& list, std::uint8_t bone) {
  return std::all_of(list.begin(), list.end(), [bone](const Influence& e) { return e.bone == bone; });
}

std::uint32_t weight_on(const InfluenceList& list, std::uint8_t bone) {
  std::uint32_t sum = 0;
  for (const Influence& e : list) {
    if (e.bone == bone) sum += e.weight;
  }
  return sum;
}

std::uint32_t byte_total(const SkinVertex& p) { return std::uint32_t{p.weights[0]} + p.weights[1] + p.weights[2] + p.weights[3]; }

// Whether the point lies within 5.0 of the mouth centre (squared distance 25 or less).
bool near_mouth(const FitModel& model, const SkinVertex& p) {
  const float dx = p.x - model.mouth_centre[0];
  const float dy = p.y - model.mouth_centre[1];
  const float dz = p.z - model.mouth_centre[2];
  return dx * dx + dy * dy + dz * dz <= kMouthRadiusSquared;
}

// The bounds are strict on each axis, and without a probe point nothing matches, so the per-point
// diagnostics stay silent.
bool near_probe(const std::optional<std::array<float, 3>>& probe, const SkinVertex& p) {
  return probe && std::abs(p.x - (*probe)[0]) < kProbeReach && std::abs(p.y - (*probe)[1]) < kProbeReach &&
         std::abs(p.z - (*probe)[2]) < kProbeReach;
}

// NaN fails the first test and gives 0. The upper limit comes before the cast because converting a
// double beyond the 32-bit range is undefined.
std::uint32_t rounded_weight(double x) {
  const double r = round_half_away(x);
  if (!(r > 0.0)) return 0;
  if (r > 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(r);
}

std::string box_text(const Box3& box) {
  return fmt::format("x {:.1f}..{:.1f}, y {:.1f}..{:.1f}, z {:.1f}..{:.1f}", box.min.x, box.max.x, box.min.y,
                     box.max.y, box.min.z, box.max.z);
}

double mean_distance(const BoneStat& a, const BoneStat& b) {
  const double dx = a.mean[0] - b.mean[0];
  const double dy = a.mean[1] - b.mean[1];
  const double dz = a.mean[2] - b.mean[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Gives kNoDistance when there is nothing to compare with. The result goes into the BFSTAT line
// and decides nothing.
double nearest_mean(const BoneStat& stat, std::span<const BoneStat> others) {
  double best = kNoDistance;
  for (const BoneStat& o : others) best = std::min(best, mean_distance(stat, o));
  return best;
}

// Nearest candidates whose index is made only when some point first asks.
class LazyNearest {
 public:
  // Holds only a view of the points, so their array must stay alive and must not be resized while
  // this object is in use.
  LazyNearest(std::span<const SkinVertex> points, std::vector<std::uint32_t> candidates)
      : points_(points), candidates_(std::move(candidates)) {}

  std::optional<std::uint32_t> nearest(const SkinVertex& position) {
    // The first call moves the candidates into the index and leaves candidates_ spent; later calls
    // go straight to the index.
    if (!index_) index_.emplace(points_, std::move(candidates_));
    return index_->nearest(position);
  }

 private:
  std::span<const SkinVertex> points_;
  std::vector<std::uint32_t> candidates_;
  std::optional<NearestPoints> index_;
};

// ---- Step 15's parts

// Per target bone the root mean square distance of the vertices it carries from their centroid,
// walking each section's vertex range through its palette (a vertex in two ranges counts twice).
std::map<std::uint8_t, double> target_spreads(const FitModel& model) {
  const std::size_t n = model.target_vertices.size();
  // One walk serves both rounds, so the centroid and the squared distances are taken over exactly
  // the same (bone, vertex) pairs. The second round therefore finds a count of at least 1 for each
  // bone it divides by.
  auto walk = [&](auto&& visit) {
    for (const SectionEntry& s : model.sections) {
      // With no vertices, n - 1 below would wrap round to a huge index.
      if (n == 0) break;
      // A section may name a last vertex beyond the array, so the range is cut at the last
      // existing one.
      const std::uint64_t last = std::min<std::uint64_t>(s.section.max_vertex, n - 1);
      for (std::uint64_t v = s.section.min_vertex; v <= last; ++v) {
        for (const Influence& e : bone_weights_of_vertex(model.target_vertices[v], s.palette)) {
          if (e.weight > 0) visit(e.bone, model.target_vertices[v]);
        }
      }
    }
  };
  std::map<std::uint8_t, std::array<double, 4>> sums;  // x, y, z, count
  walk([&](std::uint8_t bone, const SkinVertex& p) {
    auto& s = sums[bone];
    s[0] += p.x;
    s[1] += p.y;
    s[2] += p.z;
    s[3] += 1.0;
  });
  std::map<std::uint8_t, double> squares;
  walk([&](std::uint8_t bone, const SkinVertex& p) {
    const auto& s = sums[bone];
    const double dx = p.x - s[0] / s[3];
    const double dy = p.y - s[1] / s[3];
    const double dz = p.z - s[2] / s[3];
    squares[bone] += dx * dx + dy * dy + dz * dz;
  });
  std::map<std::uint8_t, double> spreads;
  for (const auto& [bone, sum] : squares) spreads[bone] = std::sqrt(sum / sums[bone][3]);
  return spreads;
}

// Removes the dropped bones from the list; the heaviest remaining entry (the last of equal
// heaviest) takes their weight, at most 255. Returns the weight removed when nothing remains.
std::optional<std::uint32_t> remove_dropped(InfluenceList& list, const std::array<bool, 256>& dropped) {
  // Example: bones 3, 7 and 9 weigh 100, 100 and 55, and 9 is dropped. Bone 7, the later of the
  // equal heaviest, takes the 55 and ends at 155.
  std::uint32_t removed = 0;
  std::erase_if(list, [&](const Influence& e) {
    if (!dropped[e.bone]) return false;
    removed += e.weight;
    return true;
  });
  // A returned value tells the caller that the point lost its whole binding and needs a new one;
  // nullopt means that the list has already been mended here.
  if (list.empty()) return removed;
  auto heaviest = list.begin();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->weight >= heaviest->weight) heaviest = it;
  }
  // Whatever would go beyond 255 is lost, so the total of a list with large weights can shrink
  // here.
  heaviest->weight = static_cast<std::uint16_t>(std::min<std::uint32_t>(heaviest->weight + removed, 255));
  return std::nullopt;
}

// ---- Step 16's parts

// The per-bone pass of step 16 over one target bone with a counterpart or without.
struct DevicePass {
  FitModel& model;
  const FitContext& context;
  const std::optional<std::array<float, 3>>& probe;
  std::uint8_t bone;
  LazyNearest candidates;
  // A candidate does not carry the bone at the start of the pass but can be given it by
  // take_donor_share. The saved list keeps such a candidate usable as a fallback that is still
  // free of the bone.
  std::unordered_map<std::uint32_t, InfluenceList> before;  // lists as they stood when the bone began

  // The candidates are picked once, from the binding as the earlier bones left it. The model, the
  // context and the probe are held by reference and must outlive the pass.
  DevicePass(FitModel& m, const FitContext& c, const std::optional<std::array<float, 3>>& p, std::uint8_t b)
      : model(m), context(c), probe(p), bone(b), candidates(m.points, candidates_of(m, b)) {}

  static std::vector<std::uint32_t> candidates_of(const FitModel& model, std::uint8_t bone) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = 0; i < model.binding.size(); ++i) {
      if (!eyeball_marked(model, i) && !model.binding[i].empty() && !has_bone(model.binding[i], bone)) out.push_back(i);
    }
    return out;
  }

  // Sets the bone's weight of point i, with the nearest candidate's list (as it stood when the
  // bone began) as fallback when only this bone binds the point.
  void apply(std::uint32_t i, std::uint32_t weight) {
    InfluenceList& list = model.binding[i];
    const InfluenceList* fallback = nullptr;
    // Points with other bones need no search, as those bones remain to carry the weight. A point
    // bound by this bone alone is never its own fallback, because candidates_of leaves out points
    // that list the bone.
    if (only_bone(list, bone)) {
      if (const auto c = candidates.nearest(model.points[i])) {
        const auto saved = before.find(*c);
        fallback = saved != before.end() ? &saved->second : &model.binding[*c];
      }
    }
    // Must come before the list is changed, or the saved copy would already be the new one. The
    // insertion may rehash the map, but unordered_map keeps its elements where they are, so a
    // fallback pointing into it stays valid.
    before.try_emplace(i, list);
    drop_bone_influence(list, bone, weight, fallback);
  }

  // Sets the bone to 0 on each point that lists it. Unlike take_donor_share it does not spare the
  // points near the mouth.
  void free_without_counterpart() {
    std::uint64_t count = 0;
    Box3 box;
    for (std::uint32_t i = 0; i < model.binding.size() && i < model.points.size(); ++i) {
      if (eyeball_marked(model, i) || !has_bone(model.binding[i], bone)) continue;
      apply(i, 0);
      box.widen(position_of(model.points[i]));
      ++count;
    }
    if (count > 0) {
      context.push_report(fmt::format(
          "  Kein Gegenstueck fuer [{}] {}: {} Punkte geloest (der Spender fuehrt dort kein bewegliches Geraet), bei {}",
          bone, bone_name(model.bones, bone), count, box_text(box)));
    }
  }

  // Gives the bone the same part of each point's total that the counterpart has on the donor.
  // Example: the twin holds 150 of 250 on the counterpart and the point's list sums to 100, so the
  // target is 60. With 59 there already the point is left alone; with 40 it is set to 60.
  void take_donor_share(std::uint8_t counterpart, std::span<const std::uint32_t> twins) {
    std::uint64_t set = 0;
    std::uint64_t freed = 0;
    for (std::uint32_t i = 0; i < model.binding.size() && i < model.points.size(); ++i) {
      const SkinVertex& p = model.points[i];
      if (eyeball_marked(model, i) || model.binding[i].empty() || near_mouth(model, p)) continue;
      // The donor bytes are read from the solid point at the same position where there is one,
      // otherwise from the point itself.
      const SkinVertex& twin = model.points[i < twins.size() ? twins[i] : i];
      const std::uint32_t w = byte_total(twin);
      // Without donor weight there is no share to take over, and the division below would be by 0.
      if (w == 0) continue;
      std::uint32_t a = 0;
      for (std::size_t s = 0; s < 4; ++s) {
        // Two numberings meet here: the skin vertex bytes hold donor bone numbers and are compared
        // with `counterpart`, while the binding holds target numbers and is compared with `bone`.
        if (twin.bones[s] == counterpart) a += twin.weights[s];
      }
      const std::uint32_t t_total = influence_total(model.binding[i]);
      const std::uint32_t c = weight_on(model.binding[i], bone);
      if (near_probe(probe, p)) {
        context.diagnostic(fmt::format("GERAET V{} ({:.2f},{:.2f},{:.2f}) am_da {}/{} am_ct {}/{} bindung {}", i, p.x,
                                       p.y, p.z, a, w, c, t_total, influence_list_debug(model.binding[i])));
      }
      if (a == 0 && c == 0) continue;
      const std::uint32_t t = rounded_weight(static_cast<double>(a) / static_cast<double>(w) * t_total);
      // Signed, because the target may lie below the current weight and an unsigned difference
      // would wrap. Differences of up to 2 either way are left as they are.
      const std::int64_t step = static_cast<std::int64_t>(t) - static_cast<std::int64_t>(c);
      if (step >= -2 && step <= 2) continue;
      apply(i, t);
      ++(t > 0 ? set : freed);
    }
    if (set + freed > 0) {
      context.push_report(fmt::format(
          "  Starres Geraet [{}] {} <-> DA Nr {}: {} Punkte auf DAs Anteil gesetzt, {} vom Streugewicht befreit", bone,
          bone_name(model.bones, bone), counterpart, set, freed));
    }
  }
};

std::string bfstat_line(std::string_view name, const BoneStat& stat, double nearest_rigid, double nearest_any) {
  // The percentage divides by the count, which is at least 1 in any record that bone_statistics
  // returns.
  return fmt::format("BFSTAT {}: n={} starr={} ({:.0f} %) streu={:.1f} taugt={}{}naechster starrer {:.2f} / naechster "
                     "ueberhaupt {:.2f}",
                     name, stat.count, stat.rigid, static_cast<double>(stat.rigid) * 100.0 / static_cast<double>(stat.count),
                     stat.spread, usable(stat) ? "true" : "false", std::string(22, ' '), nearest_rigid, nearest_any);
}

// ---- Step 17's parts

// Per point number: the neighbours of the point's node (the first point at its position) along
// the triangles' edges, ascending, each once; lists only at node numbers.
std::vector<std::vector<std::uint32_t>> neighbour_graph(const FitModel& model, const Places& places) {
  const std::size_t n = model.points.size();
  std::vector<std::vector<std::uint32_t>> graph(n);
  // Points that share a position act as one node, so the neighbourhood reaches across seams where
  // the mesh stores a position more than once.
  auto node = [&](std::uint16_t point) { return places.first_point[places.of_point[point]]; };
  for (const HautTriangle& t : model.triangles) {
    if (t.corners[0] >= n || t.corners[1] >= n || t.corners[2] >= n) continue;
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t a = node(t.corners[k]);
      const std::uint32_t b = node(t.corners[(k + 1) % 3]);
      // Two corners at one position would make the node its own neighbour.
      if (a == b) continue;
      graph[a].push_back(b);
      graph[b].push_back(a);
    }
  }
  // An edge shared by two triangles was entered twice. Without the clean-up that neighbour would
  // count double in the median.
  for (auto& list : graph) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  return graph;
}

// One neighbour of the point under test: its number, its share of the bone and its squared
// distance from the point.
struct NeighbourRecord {
  std::uint32_t point = 0;
  float share = 0;
  double distance = 0;  // squared
};

}  // namespace

std::vector<std::uint8_t> light_only_marks(std::span<const HautTriangle> triangles, std::size_t point_count,
                                           std::span<const LightMaterial> light_materials) {
  // Starts with every point marked and clears the corners of each triangle whose kind is not among
  // the light materials. A point used by both sorts of triangle ends up cleared, and a point in no
  // triangle keeps its mark.
  std::vector<std::uint8_t> marks(point_count, 1);
  for (const HautTriangle& t : triangles) {
    const bool light = std::any_of(light_materials.begin(), light_materials.end(),
                                   [&](const LightMaterial& m) { return m.kind == t.kind; });
    if (light) continue;
    for (const std::uint16_t c : t.corners) {
      if (c < point_count) marks[c] = 0;
    }
  }
  return marks;
}

// Gives each marked point the first unmarked point at its position, and each other point itself.
// Example: points 4 and 9 share a position and only 4 is marked, so both get 9. If both are
// marked, each keeps its own number.
std::vector<std::uint32_t> solid_twins(std::span<const SkinVertex> points, std::span<const std::uint8_t> light_only) {
  auto light = [&](std::uint32_t i) { return i < light_only.size() && light_only[i] != 0; };
  const Places places = number_places(points);
  // Per place its first point, replaced by the first point without the mark while the stored one
  // has it.
  std::vector<std::uint32_t> stored = places.first_point;
  for (std::uint32_t i = 0; i < points.size(); ++i) {
    std::uint32_t& s = stored[places.of_point[i]];
    // Once an unmarked point is stored, the first test fails for the rest of the place, so the
    // lowest unmarked number stays.
    if (light(s) && !light(i)) s = i;
  }
  std::vector<std::uint32_t> twins(points.size());
  for (std::uint32_t i = 0; i < points.size(); ++i) {
    const std::uint32_t s = stored[places.of_point[i]];
    twins[i] = light(i) && !light(s) ? s : i;
  }
  return twins;
}

// Decides first which bones go, from sums over the whole binding, and only then edits lists. A
// bone goes if its target vertices lie close together while the points it holds on the donor have
// a high mean spread.
FitStepResult drop_device_bones(FitContext& context) {
  FitModel& model = context.model;
  const std::map<std::uint8_t, double> spreads = target_spreads(model);

  std::map<std::uint8_t, double> spread_sum;
  std::map<std::uint8_t, double> weight_sum;
  for (std::size_t i = 0; i < model.binding.size(); ++i) {
    if (eyeball_marked(model, i)) continue;
    const double s = i < model.point_spread.size() ? model.point_spread[i] : kNoSpread;
    // At least 1, so that a list whose weights are all 0 does not divide by 0.
    const double t = std::max(1.0, static_cast<double>(influence_total(model.binding[i])));
    for (const Influence& e : model.binding[i]) {
      // Weighted by the bone's share of the point: with spread 20 and 51 of 255 on the bone, the
      // point adds 4 to the spread sum and 0.2 to the weight sum. The weight sum thus counts whole
      // points, and kLeastDonorWeight means the worth of five.
      spread_sum[e.bone] += s * e.weight / t;
      weight_sum[e.bone] += e.weight / t;
    }
  }

  // The lines come by ascending bone number.
  std::array<bool, 256> dropped{};
  bool any = false;
  for (const auto& [bone, w] : weight_sum) {
    const auto target = spreads.find(bone);
    // Too little weight gives no reliable mean, eye bones are spared, and a bone without target
    // vertices has no spread to compare.
    if (w < kLeastDonorWeight || is_eye_bone(model.bones, bone) || target == spreads.end()) continue;
    const double d = spread_sum[bone] / w;
    // Written as negations so that a NaN on either side keeps the bone.
    if (!(target->second < kTightTargetSpread) || !(d > kGlobalDonorSpread)) continue;
    dropped[bone] = true;
    any = true;
    context.push_report(fmt::format(
        "  Geraeteknochen [{}] {} abgeworfen: CT-Streuung {:.1f}, DA dort nur globale Knochen (Streumass {:.1f})", bone,
        bone_name(model.bones, bone), target->second, d));
  }
  if (!any) return {};

  auto touched = [&](const InfluenceList& list) {
    return std::any_of(list.begin(), list.end(), [&](const Influence& e) { return dropped[e.bone]; });
  };
  std::vector<std::uint32_t> candidates;
  for (std::uint32_t i = 0; i < model.binding.size(); ++i) {
    if (!eyeball_marked(model, i) && !model.binding[i].empty() && !touched(model.binding[i])) candidates.push_back(i);
  }
  // The candidates keep their lists, so the lists are read as they stand.
  LazyNearest nearest(model.points, std::move(candidates));
  std::uint64_t losers = 0;
  for (std::uint32_t i = 0; i < model.binding.size() && i < model.points.size(); ++i) {
    InfluenceList& list = model.binding[i];
    if (eyeball_marked(model, i) || list.empty() || !touched(list)) continue;
    const std::optional<std::uint32_t> removed = remove_dropped(list, dropped);
    // Points with a surviving bone are done; only those that lost everything go on to borrow a
    // list.
    if (!removed) continue;
    if (const auto c = nearest.nearest(model.points[i])) {
      list = model.binding[*c];
    } else {
      // With no untouched point to borrow from, bone 0 takes all the removed weight: a list of 155
      // and 100 on two dropped bones becomes 255 on bone 0. The limit is what a 16-bit weight can
      // hold.
      list = {{0, static_cast<std::uint16_t>(std::min<std::uint32_t>(*removed, 65535))}};
    }
    ++losers;
  }
  if (losers > 0) context.push_report(fmt::format("  {} Vollverlierer an den naechsten unbeteiligten Nachbarn umgehaengt", losers));
  return {};
}

// Pairs bones by where their points lie, not by name, since target and donor number their bones
// differently. Target bones come in ascending number and each match uses up its donor bone, so a
// lower number has the first choice.
FitStepResult rigid_devices(FitContext& context) {
  FitModel& model = context.model;
  const std::vector<BoneStat> target = bone_statistics(target_contributions(model.target_vertices, model.target_binding));
  const std::vector<BoneStat> donor = bone_statistics(donor_contributions(model.points));
  std::vector<BoneStat> available;
  std::copy_if(donor.begin(), donor.end(), std::back_inserter(available), usable);

  const std::vector<std::uint8_t> light_only =
      light_only_marks(model.triangles, model.points.size(), context.inputs.light_materials);
  model.solid_twins = solid_twins(model.points, light_only);
  // Cleared so that a repeated run does not hand bones of an earlier one to the median step.
  model.rigid_device_bones.clear();
  const std::optional<std::array<float, 3>> probe = fit_var_point(context.inputs.env, FitVar::geraet);

  for (const BoneStat& stat : target) {
    const std::string_view name = bone_name(model.bones, stat.bone);
    if (fit_var_flag(context.inputs.env, FitVar::bfstat)) {
      // Printed before the filter below, so bones that are not usable appear as well. The first
      // distance covers only the donor bones still unclaimed at this moment.
      context.diagnostic(bfstat_line(name, stat, nearest_mean(stat, available), nearest_mean(stat, donor)));
    }
    if (!usable(stat) || name.size() < 2 || !name.starts_with("BF") || name.ends_with(" Eye")) continue;

    auto counterpart = available.end();
    double best = kCounterpartReach;
    for (auto it = available.begin(); it != available.end(); ++it) {
      const double d = mean_distance(stat, *it);
      // The first match may lie exactly at the reach of 2.5, while a later one must be strictly
      // nearer. On equal distances the lower donor bone number therefore wins.
      if (counterpart == available.end() ? d <= best : d < best) {
        counterpart = it;
        best = d;
      }
    }

    DevicePass pass(model, context, probe, stat.bone);
    if (counterpart == available.end()) {
      // A jaw bone without a counterpart keeps its weights; other unmatched bones are taken off
      // their points.
      if (!name.ends_with(" Jaw")) pass.free_without_counterpart();
      continue;
    }
    // Copied out first, because the erase below invalidates the iterator.
    const std::uint8_t d = counterpart->bone;
    available.erase(counterpart);
    model.rigid_device_bones.push_back(stat.bone);
    pass.take_donor_share(d, model.solid_twins);
  }
  return {};
}

// Lifts a point whose share of a device bone lies far below that of its neighbours, and never
// lowers one. Example: neighbour shares 0.1, 0.9, 0.95, 1.0 and 1.0 have the median 0.95 and four
// of five agree, which just reaches 0.8. A point with a share of 0.2 and a total of 255 is then
// set to 242.
FitStepResult neighbourhood_median(FitContext& context) {
  FitModel& model = context.model;
  if (model.rigid_device_bones.empty()) return {};
  const std::size_t n = std::min(model.points.size(), model.binding.size());
  const Places places = number_places(model.points);
  const std::vector<std::vector<std::uint32_t>> graph = neighbour_graph(model, places);
  const std::optional<std::array<float, 3>> probe = fit_var_point(context.inputs.env, FitVar::geraet);

  for (const std::uint8_t bone : model.rigid_device_bones) {
    // Shares and fallback lists come from this copy, so a point raised earlier in the loop does
    // not influence its neighbours and the result does not depend on their order. It is renewed
    // per bone so that each bone sees the changes of the one before.
    const std::vector<InfluenceList> snapshot = model.binding;
    std::vector<std::optional<float>> shares(n);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t total = influence_total(snapshot[i]);
      // A point without weight keeps an empty share, which is different from a share of 0: it is
      // neither judged nor counted as a neighbour.
      if (snapshot[i].empty() || total == 0) continue;
      shares[i] = static_cast<float>(weight_on(snapshot[i], bone)) / static_cast<float>(total);
    }
    std::uint64_t raised = 0;
    std::vector<NeighbourRecord> records;
    for (std::uint32_t i = 0; i < n; ++i) {
      const SkinVertex& p = model.points[i];
      if (!shares[i] || eyeball_marked(model, i) || near_mouth(model, p)) continue;
      records.clear();
      // The graph has lists only at node numbers, so the point is first mapped to the first point
      // at its position.
      for (const std::uint32_t m : graph[places.first_point[places.of_point[i]]]) {
        if (eyeball_marked(model, m) || !shares[m]) continue;
        records.push_back({m, *shares[m], squared_distance_f64(model.points[m], p)});
      }
      if (records.size() < kFewestNeighbours) continue;
      // Equal shares keep their ascending point order, which makes the choice of the nearest
      // agreeing neighbour below repeatable on equal distances.
      std::stable_sort(records.begin(), records.end(),
                       [](const NeighbourRecord& a, const NeighbourRecord& b) { return a.share < b.share; });
      // For an even count this is the upper of the two middle values: the third of four.
      const float median = records[records.size() / 2].share;
      const NeighbourRecord* nearest_agreeing = nullptr;
      std::size_t agreeing = 0;
      for (const NeighbourRecord& r : records) {
        if (!(std::abs(r.share - median) <= kAgreeingShare)) continue;
        ++agreeing;
        if (!nearest_agreeing || r.distance < nearest_agreeing->distance) nearest_agreeing = &r;
      }
      const float agreement = static_cast<float>(agreeing) / static_cast<float>(records.size());
      const float own = *shares[i];
      if (near_probe(probe, p)) {
        context.diagnostic(fmt::format("NACHBAR V{} ({:.2f},{:.2f},{:.2f}) selbst {:.2f} med {:.2f} einig {:.2f} n {}", i,
                                       p.x, p.y, p.z, own, median, agreement, records.size()));
      }
      if (!(agreement >= kLeastAgreement) || !(median - own > kLeastRaise)) continue;
      const std::uint32_t t =
          rounded_weight(static_cast<double>(influence_total(model.binding[i])) * static_cast<double>(median));
      // The pointer is set here, because the agreement just tested needs at least one agreeing
      // neighbour.
      drop_bone_influence(model.binding[i], bone, t, &snapshot[nearest_agreeing->point]);
      ++raised;
    }
    if (raised > 0) {
      context.push_report(fmt::format(
          "  Nachbarschaft [{}] {}: {} Punkte gingen als einzige nicht mit, jetzt auf dem Median der Nachbarschaft", bone,
          bone_name(model.bones, bone), raised));
    }
  }
  return {};
}

// Works in two passes: the first judges each position from all its points, the second edits. This
// way points that share a position get the same verdict on stiffness and jaw share, whichever of
// them comes first.
FitStepResult free_stiff_parts_from_jaw(FitContext& context) {
  FitModel& model = context.model;
  const std::optional<std::uint8_t> goggles = first_bone_named(model.bones, "BF NVGoggles");
  const std::optional<std::uint8_t> jaw = first_bone_named(model.bones, "BF Jaw");
  if (!jaw) return {};
  const std::size_t n = std::min(model.points.size(), model.binding.size());
  const Places places = number_places(model.points);
  const std::size_t place_count = places.positions.size();
  std::vector<float> jaw_share(place_count, 0.0f);
  std::vector<std::uint8_t> seen(place_count, 0);
  // Starts as stiff, and a single blended point clears the whole place. `seen` is needed beside
  // it, since a place where no point had donor weight would otherwise pass as stiff.
  std::vector<std::uint8_t> stiff(place_count, 1);

  for (std::uint32_t i = 0; i < n; ++i) {
    const InfluenceList& list = model.binding[i];
    if (eyeball_marked(model, i) || list.empty()) continue;
    const std::uint32_t place = places.of_point[i];
    const std::uint32_t total = influence_total(list);
    if (total > 0) {
      // The largest share at the position counts, so one point with enough jaw weight qualifies
      // the others there.
      jaw_share[place] = std::max(jaw_share[place], static_cast<float>(weight_on(list, *jaw)) / static_cast<float>(total));
    }
    const SkinVertex& twin = model.points[i < model.solid_twins.size() ? model.solid_twins[i] : i];
    const std::uint32_t bytes = byte_total(twin);
    if (bytes == 0) continue;
    seen[place] = 1;
    const std::uint8_t largest = *std::max_element(twin.weights.begin(), twin.weights.end());
    // Of a byte total of 255 the limit is 242.25, so a largest byte of 243 leaves the place stiff
    // and 242 does not.
    if (static_cast<float>(largest) < kStiffShare * static_cast<float>(bytes)) stiff[place] = 0;
  }

  // Pass two only takes the jaw from points that carry it, so the candidates, which carry none,
  // keep their lists as they stand now.
  std::vector<std::uint32_t> candidates;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (!eyeball_marked(model, i) && !model.binding[i].empty() && !has_bone(model.binding[i], *jaw)) candidates.push_back(i);
  }
  LazyNearest nearest(model.points, std::move(candidates));

  std::uint64_t freed = 0;
  Box3 box;
  for (std::uint32_t i = 0; i < n; ++i) {
    InfluenceList& list = model.binding[i];
    const SkinVertex& p = model.points[i];
    const std::uint32_t place = places.of_point[i];
    if (eyeball_marked(model, i) || list.empty() || near_mouth(model, p)) continue;
    if (!seen[place] || !stiff[place] || !(jaw_share[place] >= kLeastJawShare) || !has_bone(list, *jaw)) continue;
    // Points that also list the goggles bone keep their jaw weight.
    if (goggles && has_bone(list, *goggles)) continue;
    const InfluenceList* fallback = nullptr;
    if (only_bone(list, *jaw)) {
      if (const auto c = nearest.nearest(p)) fallback = &model.binding[*c];
    }
    // Has to come before the change below, while the list still holds its jaw entry.
    if (model.covered_face) model.jaw_backups.push_back({i, list});
    drop_bone_influence(list, *jaw, 0, fallback);
    box.widen(position_of(p));
    ++freed;
  }
  if (freed > 0) {
    context.push_report(fmt::format("  Steife Teile vom Kiefer geloest: {} Punkte bei {}", freed, box_text(box)));
  }
  return {};
}

}  // namespace bs
