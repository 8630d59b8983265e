/*
 * Reads one mesh body front to back into a LodMeshRecord, checking each array's count against a
 * limit or an earlier count. The one break in that order is the gap behind the wedge count, whose
 * length is not read from the body: find_material_table searches ahead for the material table, and
 * the wedges are then taken as the bytes that end where the table begins. From there reading runs
 * on through the table and the points. The first failure ends the read with a MeshError and no
 * partial record is returned.
 */
#include "skelett/lod_mesh.h"

#include <algorithm>
#include <fmt/format.h>

#include "props/properties.h"
#include "skelett/body_bytes.h"

namespace bs {

namespace {

// The limits are tested before a count is used to read its array. kMaxMaterials bounds both the
// material list and the substitute list.
constexpr std::uint32_t kMaxPoints = 200'000;
constexpr std::uint64_t kMaxMaterials = 256;
constexpr std::uint64_t kMaxFaces = 500'000;
// These widths must equal what the matching read functions consume: a wedge is a u16 and two f32
// (2 + 4 + 4), a table entry two u32, a point three f32, a face four u16. The wedge width also
// decides where the wedges start.
constexpr std::size_t kWedgeBytes = 10;
constexpr std::size_t kMaterialEntryBytes = 8;
constexpr std::size_t kPointBytes = 12;
constexpr std::size_t kFaceBytes = 8;
// The seven words between the material table and the second point count.
constexpr std::size_t kWordsBeforePoints = 28;
// What a material table of T entries and N points need at least besides 8 T + 12 N: the two
// counts and the seven words (the search's bound, as the format has always been searched).
constexpr std::uint64_t kTableSearchSlack = 29;

// Wraps a failed read, while format_error below is for bytes that were read but do not fit
// together. The error is moved out of `result`, so the caller returns at once and does not use it
// again.
template <typename T>
std::unexpected<MeshError> lese(std::expected<T, ReadError>& result) {
  return std::unexpected(MeshError::lese(std::move(result.error())));
}

std::unexpected<MeshError> format_error(std::string message) {
  return std::unexpected(MeshError::format(std::move(message)));
}

std::expected<void, ReadError> skip(ByteReader& reader, std::size_t n) {
  auto run = reader.read_bytes(n);
  if (!run) return std::unexpected(run.error());
  return {};
}

// `count` items read one by one with `read_one`. Room is reserved only for as many items of
// `width` bytes as the bytes left can hold, so a damaged count never makes the reader allocate
// for it; the read then ends with Ende at the first item that does not fit.
template <typename Item, typename ReadOne>
std::expected<std::vector<Item>, ReadError> read_items(ByteReader& reader, std::uint64_t count, std::size_t width,
                                                       ReadOne read_one) {
  std::vector<Item> items;
  // With 100 bytes left and a width of 2, a count of 200000 reserves 50 items.
  items.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, reader.remaining() / width)));
  for (std::uint64_t i = 0; i < count; ++i) {
    auto item = read_one(reader);
    if (!item) return std::unexpected(item.error());
    items.push_back(*item);
  }
  return items;
}

std::expected<std::vector<std::uint16_t>, ReadError> read_u16s(ByteReader& reader, std::uint64_t count) {
  return read_items<std::uint16_t>(reader, count, 2, [](ByteReader& r) { return r.read_u16(); });
}

std::expected<std::vector<std::int64_t>, ReadError> read_references(ByteReader& reader, std::uint64_t count) {
  // A compact index takes at least one byte.
  return read_items<std::int64_t>(reader, count, 1, [](ByteReader& r) { return r.read_compact_index(); });
}

std::expected<MeshFace, ReadError> read_face(ByteReader& reader) {
  MeshFace face;
  // The pointers stand in file order, the three wedge indices before the material; reordering them
  // would change which field gets which value.
  for (std::uint16_t* field : {&face.wedges[0], &face.wedges[1], &face.wedges[2], &face.material}) {
    auto value = reader.read_u16();
    if (!value) return std::unexpected(value.error());
    *field = *value;
  }
  return face;
}

std::expected<MeshWedge, ReadError> read_wedge(ByteReader& reader) {
  MeshWedge wedge;
  auto point = reader.read_u16();
  if (!point) return std::unexpected(point.error());
  wedge.point = *point;
  auto u = reader.read_f32();
  if (!u) return std::unexpected(u.error());
  auto v = reader.read_f32();
  if (!v) return std::unexpected(v.error());
  wedge.u = *u;
  wedge.v = *v;
  return wedge;
}

// The second word is the entry's own number, the one find_material_table compares with the entry's
// place in the table.
std::expected<MaterialTableEntry, ReadError> read_table_entry(ByteReader& reader) {
  auto value = reader.read_u32();
  if (!value) return std::unexpected(value.error());
  auto index = reader.read_u32();
  if (!index) return std::unexpected(index.error());
  return MaterialTableEntry{*value, *index};
}

std::expected<std::array<float, 3>, ReadError> read_point(ByteReader& reader) {
  std::array<float, 3> point{};
  if (auto ok = reader.read_f32s(point); !ok) return std::unexpected(ok.error());
  return point;
}

// Where the property list ends: a leading 0 byte is a list of its own; otherwise the tagged
// list up to "None".
std::expected<std::size_t, MeshError> property_list_end(std::span<const std::uint8_t> body,
                                                        std::span<const std::string> names) {
  if (!body.empty() && body[0] == 0) return 1;
  auto list = parse_properties(body, 0, names);
  if (!list) return format_error(fmt::format("Eigenschaftsliste: {}", display_read_error(list.error())));
  return list->end;
}

// The faces' wedge and material indices, face by face, wedges before the material.
std::expected<void, MeshError> check_faces(const LodMeshRecord& mesh) {
  const std::size_t wedges = mesh.wedges.size();
  for (const MeshFace& face : mesh.faces) {
    for (std::uint16_t wedge : face.wedges) {
      if (wedge >= wedges) return format_error(fmt::format("Flaeche zeigt auf Wedge {} von {}", wedge, wedges));
    }
    if (face.material >= mesh.materials.size()) {
      return format_error(fmt::format("Flaeche zeigt auf Material {}", face.material));
    }
  }
  return {};
}

}  // namespace

// Tries each start from `start` upward and returns the first where everything fits: the count
// equals `materials`, the entries are numbered 0, 1, 2 and so on, and behind them and the seven
// words stands a count equal to `points` with room for that many points. The result is the
// position of the table's count, not of its first entry.
std::optional<std::uint64_t> find_material_table(std::span<const std::uint8_t> body, std::uint64_t start,
                                                 std::int64_t materials, std::uint64_t points) {
  using namespace skelett;
  const std::uint64_t length = body.size();
  // Bounding both numbers by the body's length first keeps the products in `need` from
  // overflowing.
  if (materials < 0 || points > length / kPointBytes) return std::nullopt;
  const auto table_entries = static_cast<std::uint64_t>(materials);
  if (table_entries > length / kMaterialEntryBytes) return std::nullopt;
  const std::uint64_t need = kPointBytes * points + kMaterialEntryBytes * table_entries + kTableSearchSlack;
  // Keeps length - need from wrapping in the loop bound. For 2 materials and 3 points need is 36 +
  // 16 + 29 = 81, so in a body of 200 bytes the last start tried is 119.
  if (need > length) return std::nullopt;
  for (std::uint64_t a = start; a <= length - need; ++a) {
    auto count = compact_at(body, static_cast<std::size_t>(a));
    if (!count || count->value != materials) continue;
    const std::size_t entries = count->end;
    // u32_at does not check bounds, so the room for the whole table must be certain before the
    // numbering is read.
    if (table_entries > (length - entries) / kMaterialEntryBytes) continue;
    bool numbered = true;
    // For two materials the words at entries + 4 and entries + 12 must be 0 and 1. With no
    // materials nothing is tested here and the two counts alone decide.
    for (std::uint64_t k = 0; k < table_entries && numbered; ++k) {
      numbered = u32_at(body, static_cast<std::size_t>(entries + kMaterialEntryBytes * k + 4)) == k;
    }
    if (!numbered) continue;
    const std::uint64_t words = entries + kMaterialEntryBytes * table_entries;
    if (kWordsBeforePoints > length - words) continue;
    auto point_count = compact_at(body, static_cast<std::size_t>(words + kWordsBeforePoints));
    if (!point_count || point_count->value < 0 || static_cast<std::uint64_t>(point_count->value) != points) continue;
    if (points > (length - point_count->end) / kPointBytes) continue;
    return a;
  }
  return std::nullopt;
}

// Each step starts where the one before it stopped, so the order of the reads is the layout of the
// body and a skip cannot be dropped or moved. The point count n, material count t and face count f
// are read early and later counts are held against them.
std::expected<LodMeshRecord, MeshError> read_lod_mesh(std::span<const std::uint8_t> body,
                                                      std::span<const std::string> names) {
  LodMeshRecord mesh;
  auto props_end = property_list_end(body, names);
  if (!props_end) return std::unexpected(props_end.error());
  // The reader spans the whole body, so the positions stored in the record count from the body's
  // first byte, not from the end of the properties.
  ByteReader reader(body, *props_end);

  if (auto ok = reader.read_f32s(mesh.box_min); !ok) return lese(ok);
  if (auto ok = reader.read_f32s(mesh.box_max); !ok) return lese(ok);
  if (auto ok = skip(reader, 1); !ok) return lese(ok);  // the box validity byte
  if (auto ok = reader.read_f32s(mesh.sphere); !ok) return lese(ok);
  if (auto ok = skip(reader, 4); !ok) return lese(ok);
  auto point_count = reader.read_u32();
  if (!point_count) return lese(point_count);
  if (auto ok = skip(reader, 2); !ok) return lese(ok);
  const std::uint32_t n = *point_count;
  if (n < 1 || n > kMaxPoints) return format_error(fmt::format("unglaubwuerdige Punktzahl {}", n));

  // Like the other positions of counted arrays, this one points at the count in front of the
  // items. wedges_pos differs: it points at the first wedge, since the wedge count stands apart in
  // front of the gap.
  mesh.materials_pos = reader.pos;
  auto material_count = reader.read_compact_index();
  if (!material_count) return lese(material_count);
  const std::int64_t t = *material_count;
  // The cast turns a negative count into a huge number, -1 into 2^64 - 1, so one comparison
  // refuses both. From here on t lies between 0 and 256.
  if (static_cast<std::uint64_t>(t) > kMaxMaterials) {
    return format_error(fmt::format("unglaubwuerdige Materialzahl {}", t));
  }
  auto materials = read_references(reader, static_cast<std::uint64_t>(t));
  if (!materials) return lese(materials);
  mesh.materials = std::move(*materials);

  auto substitute_count = reader.read_compact_index();
  if (!substitute_count) return lese(substitute_count);
  if (static_cast<std::uint64_t>(*substitute_count) > kMaxMaterials) {
    return format_error(fmt::format("unglaubwuerdige Ersatzmaterialzahl {}", *substitute_count));
  }
  auto substitutes = read_references(reader, static_cast<std::uint64_t>(*substitute_count));
  if (!substitutes) return lese(substitutes);
  mesh.substitute_materials = std::move(*substitutes);
  if (auto ok = skip(reader, 9 * 4); !ok) return lese(ok);

  mesh.collapse_pos = reader.pos;
  auto collapse_count = reader.read_compact_index();
  if (!collapse_count) return lese(collapse_count);
  // The map holds one entry per point, so any count but n is refused, a negative one included
  // because of the cast.
  if (static_cast<std::uint64_t>(*collapse_count) != n) {
    return format_error(
        fmt::format("Kollapskarte hat {} statt {} Eintraege", static_cast<std::uint64_t>(*collapse_count), n));
  }
  auto collapse_map = read_u16s(reader, n);
  if (!collapse_map) return lese(collapse_map);
  mesh.collapse_map = std::move(*collapse_map);

  mesh.face_levels_pos = reader.pos;
  auto face_level_count = reader.read_compact_index();
  if (!face_level_count) return lese(face_level_count);
  const auto f = static_cast<std::uint64_t>(*face_level_count);
  // Zero faces are refused as well as too many. The same f then sets the number of face levels and
  // of faces.
  if (f < 1 || f > kMaxFaces) return format_error(fmt::format("unglaubwuerdige Flaechenzahl {}", f));
  auto face_levels = read_u16s(reader, f);
  if (!face_levels) return lese(face_levels);
  mesh.face_levels = std::move(*face_levels);

  mesh.faces_pos = reader.pos;
  auto face_count = reader.read_compact_index();
  if (!face_count) return lese(face_count);
  if (static_cast<std::uint64_t>(*face_count) != f) {
    return format_error(fmt::format("Flaechenfeld hat {} statt {}", static_cast<std::uint64_t>(*face_count), f));
  }
  auto faces = read_items<MeshFace>(reader, f, kFaceBytes, read_face);
  if (!faces) return lese(faces);
  mesh.faces = std::move(*faces);

  // Only the count is read here. The wedges themselves do not follow directly, and their start is
  // known only once the table is found.
  mesh.wedge_count_pos = reader.pos;
  auto wedge_count = reader.read_compact_index();
  if (!wedge_count) return lese(wedge_count);
  if (auto ok = skip(reader, 2); !ok) return lese(ok);
  const std::uint64_t gap_start = reader.pos;

  // Both expected counts go into the search, which makes a chance match in the gap or the wedge
  // bytes less likely.
  auto table = find_material_table(body, gap_start, t, n);
  if (!table) return format_error("Materialtabelle hinter den Wedges nicht gefunden");
  // A negative count shows as the unsigned number it is stored as, and never fits.
  const auto w = static_cast<std::uint64_t>(*wedge_count);
  // The search starts at gap_start, so the difference cannot be negative. Dividing the gap instead
  // of multiplying w keeps a huge count from overflowing.
  const std::uint64_t gap = *table - gap_start;
  if (w > gap / kWedgeBytes) return format_error(fmt::format("{} Wedges passen nicht in {} B", w, gap));
  // Counted back from the table: with gap_start 1000, the table at 1057 and 5 wedges, they start
  // at 1007 and the 7 bytes from 1000 on are kept in before_wedges. With no wedges the whole gap
  // goes there.
  mesh.wedges_pos = *table - kWedgeBytes * w;
  mesh.before_wedges.assign(body.begin() + static_cast<std::ptrdiff_t>(gap_start),
                            body.begin() + static_cast<std::ptrdiff_t>(mesh.wedges_pos));
  // Jumps over the bytes just kept. Reading w wedges of 10 bytes then leaves the reader exactly on
  // the table's count.
  reader.pos = static_cast<std::size_t>(mesh.wedges_pos);
  auto wedges = read_items<MeshWedge>(reader, w, kWedgeBytes, read_wedge);
  if (!wedges) return lese(wedges);
  mesh.wedges = std::move(*wedges);

  mesh.material_table_pos = reader.pos;
  auto table_count = reader.read_compact_index();
  if (!table_count) return lese(table_count);
  // The search has already matched this count, so a mismatch would mean that the wedge reads did
  // not end where the table starts.
  if (*table_count != t) {
    return format_error(fmt::format("Materialtabelle hat {} statt {}", static_cast<std::uint64_t>(*table_count), t));
  }
  auto entries = read_items<MaterialTableEntry>(reader, static_cast<std::uint64_t>(t), kMaterialEntryBytes,
                                                read_table_entry);
  if (!entries) return lese(entries);
  mesh.material_table = std::move(*entries);
  // The same 28 bytes the search stepped over to reach the second point count.
  if (auto ok = skip(reader, kWordsBeforePoints); !ok) return lese(ok);

  mesh.points_pos = reader.pos;
  auto second_point_count = reader.read_compact_index();
  if (!second_point_count) return lese(second_point_count);
  if (static_cast<std::uint64_t>(*second_point_count) != n) {
    return format_error(
        fmt::format("Punktfeld hat {} statt {}", static_cast<std::uint64_t>(*second_point_count), n));
  }
  auto points = read_items<std::array<float, 3>>(reader, n, kPointBytes, read_point);
  if (!points) return lese(points);
  mesh.points = std::move(*points);
  // The first byte behind the points; whatever follows in the body is not read here.
  mesh.end_pos = reader.pos;

  if (auto ok = check_faces(mesh); !ok) return std::unexpected(ok.error());
  return mesh;
}

}  // namespace bs
