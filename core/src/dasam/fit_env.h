#pragma once
// The developer environment variables of the outfit fitting: one table of their names, forms,
// defaults and the steps that read them, and readers that turn a looked-up value into the
// variable's setting. A variable counts as set only when it exists and its value is valid
// UTF-8; a number that does not parse leaves the default. Steps read a variable when they run.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bausatz/env_lookup.h"

namespace bs {

enum class FitVar : std::uint8_t {
  steil,
  stufen,
  paare,
  geraet,
  bfstat,
  kette_kasten,
  kette,
  kragen,
  kragenzeig,
  saum,
  stueck,
  holster,
  handzeig,
  lippen,
  naht3b,
  naht,
  rund_hand,
  rund_pfeil,
  rund_kurz,
  rund_gelenk,
  rund_knick_kopf,
  rund_knick_arm,
  rund_stufen,
  rund_zeig,
  mager,
};

// How a value is read: free text, decimal digits with an optional "+", a switch (set or not,
// an empty value counts as set), an f32, or a comma list of exactly three or six f32.
enum class FitVarForm : std::uint8_t { text, count, flag, number, three_numbers, six_numbers };

struct FitVarInfo {
  FitVar var;
  std::string_view name;
  FitVarForm form;
  double default_value;  // counts and numbers; 0 for the others, which default to unset
  std::uint8_t step;     // the first step that reads it
};

// Every variable in the order of FitVar.
std::span<const FitVarInfo> fit_var_table();
const FitVarInfo& fit_var_info(FitVar var);

// The value when the variable is set and valid text; the form is not looked at.
std::optional<std::string> fit_var_text(const EnvLookup& env, FitVar var);
// A switch: set (any valid text, also empty) or not.
bool fit_var_flag(const EnvLookup& env, FitVar var);
// A count, or its default.
std::uint64_t fit_var_count(const EnvLookup& env, FitVar var);
// An f32, or its default.
float fit_var_number(const EnvLookup& env, FitVar var);
// GERAET's three and KETTE_KASTEN's six numbers, or nothing unless exactly that many parse.
std::optional<std::array<float, 3>> fit_var_point(const EnvLookup& env, FitVar var);
std::optional<std::array<float, 6>> fit_var_box(const EnvLookup& env, FitVar var);

}  // namespace bs
