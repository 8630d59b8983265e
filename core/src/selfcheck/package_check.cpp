/*
 * Examines a package's bytes and collects findings instead of stopping at the first problem. After
 * parsing, the table order and the end of the object data are compared with the header's offsets;
 * then each StaticMesh export with data is decoded, tested for consistency, written out again and
 * compared byte by byte. check_static_mesh works on a decoded record alone and can be called
 * without a package. count_findings reduces the list to its numbers of errors and warnings.
 */
#include "selfcheck/package_check.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <optional>
#include <ostream>
#include <utility>

#include "upkg/package.h"

namespace bs {

namespace {

CheckFinding error(std::string message) { return {std::move(message), CheckSeverity::Error}; }
CheckFinding warning(std::string message) { return {std::move(message), CheckSeverity::Warning}; }
CheckFinding note(std::string message) { return {std::move(message), CheckSeverity::Note}; }

// Little-endian: the bytes 0x34 0x12 give 0x1234. There is no bounds check, so the caller must
// make sure that at + 1 lies inside the vector.
std::uint16_t u16_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Whether the export's data range lies wholly inside the package, without overflowing.
bool data_inside(const ExportEntry& entry, std::size_t package_length) {
  // Negative values must go first, as the casts below would turn them into huge unsigned numbers.
  if (entry.serial_offset < 0 || entry.serial_size < 0) return false;
  const auto offset = static_cast<std::uint64_t>(entry.serial_offset);
  const auto size = static_cast<std::uint64_t>(entry.serial_size);
  // Subtracting after the first test cannot wrap. With 100 bytes, offset 90 and size 20 fail
  // because only 10 remain, while offset 100 with size 0 passes.
  return offset <= package_length && size <= package_length - offset;
}

// Whether the tables that hold entries lie in the order names, imports, exports. An empty table
// holds nothing that could be out of place: the engine gives an empty table the offset where it
// would start, which is the offset of the table behind it.
bool tables_in_order(const Package& package) {
  const std::pair<std::uint32_t, std::uint32_t> tables[] = {{package.name_count, package.name_offset},
                                                            {package.import_count, package.import_offset},
                                                            {package.export_count, package.export_offset}};
  std::optional<std::uint32_t> previous;
  for (const auto& [count, offset] : tables) {
    if (count == 0) continue;
    // Equal offsets fail too, since two tables with entries cannot start at one place. Names at
    // 64, an empty import table at 900 and exports at 900 pass, because the empty one is skipped.
    if (previous && offset <= *previous) return false;
    previous = offset;
  }
  return true;
}

}  // namespace

// The checks are independent, so one mesh can yield several findings; an empty result means that
// none of them objected.
std::vector<CheckFinding> check_static_mesh(const StaticMeshRecord& mesh, std::string_view name) {
  std::vector<CheckFinding> findings;
  const std::size_t count = mesh.vertices.size();

  if (!mesh.indices.empty()) {
    const std::uint16_t largest = *std::max_element(mesh.indices.begin(), mesh.indices.end());
    // Testing the largest index covers the whole list and gives one finding per mesh. With no
    // vertices, even index 0 is an error.
    if (largest >= count) findings.push_back(error(fmt::format("{}: Index {} bei nur {} Vertices", name, largest, count)));
    if (mesh.indices.size() % 3 != 0) {
      findings.push_back(
          error(fmt::format("{}: {} Indizes sind nicht durch 3 teilbar", name, mesh.indices.size())));
    }
  }

  if (!mesh.wireframe.empty()) {
    const std::uint16_t largest = *std::max_element(mesh.wireframe.begin(), mesh.wireframe.end());
    if (largest >= count) {
      findings.push_back(
          error(fmt::format("{}: Drahtgitter verweist auf Vertex {}, es gibt nur {}", name, largest, count)));
    }
  }

  // The single section's record: highest vertex at tail-block byte 21, triangle counts at 23 and 25.
  if (mesh.section_count == 1 && mesh.rest.size() > 26) {
    // An empty mesh is expected to report 0; count - 1 would wrap around in the unsigned type. The
    // size test above covers byte 26, the last one read here.
    const std::size_t expected = count == 0 ? 0 : count - 1;
    const std::size_t triangles = mesh.indices.size() / 3;
    const std::uint16_t highest = u16_at(mesh.rest, 21);
    const std::uint16_t reported = u16_at(mesh.rest, 23);
    const std::uint16_t primitives = u16_at(mesh.rest, 25);
    if (highest != expected) {
      findings.push_back(error(fmt::format("{}: Section meldet maxVertex {} statt {}", name, highest, expected)));
    }
    // Both stored counts must agree with the index list: 36 indices call for 12 in each.
    if (reported != triangles || primitives != triangles) {
      findings.push_back(error(
          fmt::format("{}: Section meldet {} bzw. {} Dreiecke statt {}", name, reported, primitives, triangles)));
    }
  }

  if (count > 0) {
    constexpr float kSlack = 0.001f;
    std::size_t outside = 0;
    for (const StaticMeshVertex& vertex : mesh.vertices) {
      const float p[3] = {vertex.x, vertex.y, vertex.z};
      for (std::size_t axis = 0; axis < 3; ++axis) {
        if (p[axis] < mesh.box_min[axis] - kSlack || p[axis] > mesh.box_max[axis] + kSlack) {
          ++outside;
          // Leaves only the axis loop, so a vertex that is outside on two axes is counted once.
          break;
        }
      }
    }
    if (outside > 0) {
      findings.push_back(error(fmt::format("{}: {} Vertices liegen ausserhalb der Bounding Box", name, outside)));
    }
    const float dx = mesh.box_max[0] - mesh.box_min[0];
    const float dy = mesh.box_max[1] - mesh.box_min[1];
    const float dz = mesh.box_max[2] - mesh.box_min[2];
    // Half the box diagonal plus 0.1 percent: a box of 2 x 4 x 4 has diagonal 6 and wants a radius
    // of 3.003.
    const float wanted = std::sqrt(dx * dx + dy * dy + dz * dz) * 0.5f * 1.001f;
    const float radius = mesh.sphere[3];
    // Deviations in both directions count. For a wanted 3.003 the tolerance is 0.03003 + 0.001, so
    // radii from about 2.972 to 3.034 pass; the fixed part keeps some tolerance when the box
    // shrinks to a point.
    if (std::fabs(radius - wanted) > wanted * 0.01f + 0.001f) {
      findings.push_back(warning(fmt::format(
          "{}: Kugelradius {:.3f} statt {:.3f} \u2014 zu klein laesst das Objekt im Spiel verschwinden", name,
          radius, wanted)));
    }
  }
  return findings;
}

std::vector<CheckFinding> check_package_structure(std::span<const std::uint8_t> bytes, std::string_view label) {
  std::vector<CheckFinding> findings;
  // If parsing fails there are no tables to look at, so the parse error is the only finding
  // returned.
  auto package = parse_package(bytes);
  if (!package) {
    findings.push_back(error(fmt::format("{}: {}", label, display_package_error(package.error()))));
    return findings;
  }
  findings.push_back(note(fmt::format("{}: Version {}/{}, {} Namen, {} Objekte", label, package->version,
                                      package->licensee, package->names.size(), package->exports.size())));

  if (!tables_in_order(*package)) {
    findings.push_back(error("Tabellenreihenfolge weicht ab (erwartet: Namen, Importe, Exporte)"));
  }
  const std::int64_t data_end = serial_data_end(package->exports).value_or(0);
  // Without a data end the value 0 cannot exceed the offset, so nothing is reported. Data that
  // ends exactly where the import table begins is accepted. Comparing in 64 bits keeps large
  // unsigned offsets positive.
  if (data_end > static_cast<std::int64_t>(package->import_offset)) {
    findings.push_back(error(fmt::format("Objektdaten enden bei {}, Importtabelle beginnt aber schon bei {}", data_end,
                                         package->import_offset)));
  }

  std::size_t meshes = 0;
  for (const ExportEntry& entry : package->exports) {
    if (entry.class_name != "StaticMesh" || entry.serial_size == 0) continue;
    // Must come before subspan, which has undefined behaviour for a range outside the span. A bad
    // export is reported and skipped, and the remaining ones are still checked.
    if (!data_inside(entry, bytes.size())) {
      findings.push_back(error(fmt::format("{}: Objektdaten liegen ausserhalb der Datei", entry.object_name)));
      continue;
    }
    const auto data = bytes.subspan(static_cast<std::size_t>(entry.serial_offset),
                                    static_cast<std::size_t>(entry.serial_size));
    auto mesh = read_static_mesh(data, package->names);
    if (!mesh) {
      findings.push_back(error(fmt::format("{}: {}", entry.object_name, display_mesh_error(mesh.error()))));
      continue;
    }
    // Counts only meshes that could be decoded, so the closing note can show fewer than the
    // package lists.
    ++meshes;
    auto mesh_findings = check_static_mesh(*mesh, entry.object_name);
    findings.insert(findings.end(), mesh_findings.begin(), mesh_findings.end());
    const std::vector<std::uint8_t> written = write_static_mesh(*mesh);
    // The form with four iterators also compares lengths, so a shorter or longer result counts as
    // a difference. This is a warning and does not raise the error count.
    if (!std::equal(written.begin(), written.end(), data.begin(), data.end())) {
      findings.push_back(warning(fmt::format("{}: laesst sich nicht bytegleich zurueckschreiben", entry.object_name)));
    }
  }
  findings.push_back(note(fmt::format("{} StaticMeshes geprueft", meshes)));
  return findings;
}

// GoogleTest finds this function by argument-dependent lookup and uses it to show a finding in
// failure messages.
void PrintTo(const CheckFinding& finding, std::ostream* os) {
  // Indexed by the enum's numeric value, so the order of the names has to follow that of
  // CheckSeverity; the modulo keeps the index inside the array.
  static constexpr const char* kSeverity[] = {"error", "warning", "note"};
  *os << kSeverity[static_cast<std::size_t>(finding.severity) % 3] << " \"" << finding.message << '"';
}

// Notes are passed over, so the version line and the closing mesh count do not affect the result.
FindingCounts count_findings(const std::vector<CheckFinding>& findings) {
  FindingCounts counts;
  for (const CheckFinding& finding : findings) {
    if (finding.severity == CheckSeverity::Error) ++counts.errors;
    if (finding.severity == CheckSeverity::Warning) ++counts.warnings;
  }
  return counts;
}

}  // namespace bs
