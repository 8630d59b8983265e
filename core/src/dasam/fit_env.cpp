/*
 * Turns environment variables into typed settings through one constant table. A reader finds its
 * row by enum value, fetches the text under the row's name from the caller's lookup, and parses it
 * as its form demands. Absent or refused text ends in the row's default, in false for a switch, or
 * in nothing for text and number lists. No value is cached, so each call asks the lookup again.
 */
#include "dasam/fit_env.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "text/decimal.h"
#include "text/utf8.h"

namespace bs {

namespace {

using enum FitVar;
using enum FitVarForm;

// Rows must stand in the order of FitVar, because the enum value is the index: geraet is 3 and so
// must be the fourth row.
constexpr FitVarInfo kFitVars[] = {
    {steil, "STEIL", text, 0, 10},
    {stufen, "STUFEN", count, 24, 10},
    {paare, "PAARE", flag, 0, 11},
    {geraet, "GERAET", three_numbers, 0, 16},
    {bfstat, "BFSTAT", flag, 0, 16},
    {kette_kasten, "KETTE_KASTEN", six_numbers, 0, 19},
    {kette, "KETTE", flag, 0, 19},
    {kragen, "KRAGEN", number, 0.05, 20},
    {kragenzeig, "KRAGENZEIG", flag, 0, 20},
    {saum, "SAUM", count, 1, 26},
    {stueck, "STUECK", count, 24, 27},
    {holster, "HOLSTER", number, 1.0, 28},
    {handzeig, "HANDZEIG", flag, 0, 31},
    {lippen, "LIPPEN", flag, 0, 36},
    {naht3b, "NAHT3B", flag, 0, 37},
    {naht, "NAHT", flag, 0, 37},
    {rund_hand, "RUND_HAND", number, 4.0, 40},
    {rund_pfeil, "RUND_PFEIL", number, 0.035, 40},
    {rund_kurz, "RUND_KURZ", number, 0.9, 40},
    {rund_gelenk, "RUND_GELENK", number, 0.04, 40},
    {rund_knick_kopf, "RUND_KNICK_KOPF", number, 44.0, 40},
    {rund_knick_arm, "RUND_KNICK_ARM", number, 75.0, 40},
    {rund_stufen, "RUND_STUFEN", count, 2, 40},
    {rund_zeig, "RUND_ZEIG", flag, 0, 40},
    {mager, "MAGER", flag, 0, 41},
};

// Stops the build when a row is added or lost without this count changing; the order of the rows
// is checked at run time by the assert in fit_var_info.
static_assert(std::size(kFitVars) == 25);

template <std::size_t N>
std::optional<std::array<float, N>> numbers_of(const EnvLookup& env, FitVar var) {
  const std::optional<std::string> value = fit_var_text(env, var);
  if (!value) return std::nullopt;
  const std::vector<float> numbers = parse_f32_list(*value);
  // Must come before the copy, which writes as many floats as were parsed: four numbers would run
  // past an array of three, and two would leave a zero that nobody entered.
  if (numbers.size() != N) return std::nullopt;
  std::array<float, N> out{};
  std::copy(numbers.begin(), numbers.end(), out.begin());
  return out;
}

}  // namespace

std::span<const FitVarInfo> fit_var_table() { return kFitVars; }

const FitVarInfo& fit_var_info(FitVar var) {
  const FitVarInfo& info = kFitVars[static_cast<std::size_t>(var)];
  assert(info.var == var);
  return info;
}

std::optional<std::string> fit_var_text(const EnvLookup& env, FitVar var) {
  // An empty lookup cannot be called, so it counts as an environment with nothing set.
  if (!env) return std::nullopt;
  std::optional<std::string> value = env(fit_var_info(var).name);
  // The program's lookup already refuses broken text; a lookup handed in by anyone else is held
  // to the same rule here.
  if (value && !is_valid_utf8(*value)) return std::nullopt;
  return value;
}

bool fit_var_flag(const EnvLookup& env, FitVar var) {
  assert(fit_var_info(var).form == flag);
  // Only presence decides, so "0" switches on just as "1" or an empty value does.
  return fit_var_text(env, var).has_value();
}

std::uint64_t fit_var_count(const EnvLookup& env, FitVar var) {
  const FitVarInfo& info = fit_var_info(var);
  assert(info.form == count);
  const auto fallback = static_cast<std::uint64_t>(info.default_value);
  const std::optional<std::string> value = fit_var_text(env, var);
  if (!value) return fallback;
  // The second way to the default: the text is there but does not parse, as "-3" for RUND_STUFEN,
  // which gives 2.
  return parse_decimal_u64(*value).value_or(fallback);
}

float fit_var_number(const EnvLookup& env, FitVar var) {
  const FitVarInfo& info = fit_var_info(var);
  assert(info.form == number);
  const auto fallback = static_cast<float>(info.default_value);
  const std::optional<std::string> value = fit_var_text(env, var);
  if (!value) return fallback;
  return parse_decimal_f32(*value).value_or(fallback);
}

std::optional<std::array<float, 3>> fit_var_point(const EnvLookup& env, FitVar var) {
  assert(fit_var_info(var).form == three_numbers);
  return numbers_of<3>(env, var);
}

std::optional<std::array<float, 6>> fit_var_box(const EnvLookup& env, FitVar var) {
  assert(fit_var_info(var).form == six_numbers);
  return numbers_of<6>(env, var);
}

}  // namespace bs
