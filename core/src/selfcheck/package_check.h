#pragma once
// The package self-check: before a rebuilt static-mesh package is installed, look for what
// would break the game (tables out of order, object data running into the import table,
// static meshes whose indices, section record or bounds do not fit their vertices, meshes that
// do not write back byte for byte). It only reads and never fails: every problem is a finding.

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "staticmesh/static_mesh.h"

namespace bs {

enum class CheckSeverity : std::uint8_t { Error = 0, Warning = 1, Note = 2 };

struct CheckFinding {
  std::string message;
  CheckSeverity severity = CheckSeverity::Error;

  friend bool operator==(const CheckFinding&, const CheckFinding&) = default;
};

struct FindingCounts {
  std::size_t errors = 0;
  std::size_t warnings = 0;

  friend bool operator==(const FindingCounts&, const FindingCounts&) = default;
};

// Examines a whole package; `label` is the name under which the caller knows it.
std::vector<CheckFinding> check_package_structure(std::span<const std::uint8_t> package, std::string_view label);

// The plausibility checks of one static mesh named `name`.
std::vector<CheckFinding> check_static_mesh(const StaticMeshRecord& mesh, std::string_view name);

// GoogleTest prints findings as their severity and text.
void PrintTo(const CheckFinding& finding, std::ostream* os);

// Errors and warnings; notes count in neither.
FindingCounts count_findings(const std::vector<CheckFinding>& findings);

}  // namespace bs
