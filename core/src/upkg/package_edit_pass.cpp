#include "upkg/package_edit_pass.h"

#include <algorithm>
#include <limits>
#include <type_traits>
#include <variant>

#include "reader/byte_writer.h"
#include "upkg/table_writer.h"

namespace bs {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kNoExport = static_cast<std::size_t>(-1);

// A stretch of the object data area, in file order: bytes of the input (between objects, or an
// object's own), an object's new data, or an appended object's data.
struct Stretch {
  std::span<const std::uint8_t> bytes;
  std::size_t holder = kNoExport;  // the export whose data this is, while it has data
};

// Whether `bytes` are the package that `package` describes, in every field the edits use.
bool describes(const Package& package, const Package& parsed) {
  return package.is_scx == parsed.is_scx && package.header_pos == parsed.header_pos &&
         package.name_count == parsed.name_count && package.name_offset == parsed.name_offset &&
         package.export_count == parsed.export_count && package.export_offset == parsed.export_offset &&
         package.import_count == parsed.import_count && package.import_offset == parsed.import_offset &&
         package.exports == parsed.exports;
}

// The package as the edits so far have left it. Its layout stays what the single edits keep it:
// header and names, the object data (every object's data in one stretch, none overlapping),
// the import table and what follows it up to the export table, which each edit writes anew.
// Export offsets follow from the stretches and are worked out once, when the package is written.
class OnePass {
 public:
  // False where the layout is not one that one pass can edit as the single edits do.
  bool start(const Package& package, std::span<const std::uint8_t> bytes) {
    auto parsed = parse_package(bytes);
    if (!parsed || !describes(package, *parsed)) return false;
    const Package& p = *parsed;
    if (!(p.name_offset < p.import_offset && p.import_offset < p.export_offset) || p.export_offset > bytes.size()) {
      return false;
    }
    // Header patches never reach the names, and the names end before the object data.
    if (header_fields(p).import_offset + 4 > p.name_offset || p.names_end > p.import_offset) return false;

    std::vector<std::size_t> with_data;
    for (std::size_t i = 0; i < p.exports.size(); ++i) {
      const ExportEntry& e = p.exports[i];
      if (e.serial_size <= 0) continue;
      if (e.serial_offset < static_cast<std::int64_t>(p.names_end) ||
          e.serial_size > static_cast<std::int64_t>(p.import_offset) - e.serial_offset) {
        return false;
      }
      with_data.push_back(i);
    }
    std::sort(with_data.begin(), with_data.end(),
              [&](std::size_t a, std::size_t b) { return p.exports[a].serial_offset < p.exports[b].serial_offset; });
    stretch_of_.assign(p.exports.size(), kNoExport);
    std::size_t at = p.names_end;
    for (const std::size_t i : with_data) {
      const auto offset = static_cast<std::size_t>(p.exports[i].serial_offset);
      if (offset < at) return false;  // overlaps the object before
      add_input(bytes, at, offset, kNoExport);
      at = offset + static_cast<std::size_t>(p.exports[i].serial_size);
      add_input(bytes, offset, at, i);
    }
    add_input(bytes, at, p.import_offset, kNoExport);

    head_ = bytes.first(p.names_end);
    imports_ = bytes.subspan(p.import_offset, p.export_offset - p.import_offset);
    fields_ = header_fields(p);
    exports_ = std::move(parsed->exports);
    name_count_ = p.name_count;
    scx_ = p.is_scx;
    return true;
  }

  // The rules of replace_object_data; false where it would refuse.
  bool replace(const ReplaceObjectData& edit) {
    if (edit.export_index >= exports_.size()) return false;
    ExportEntry& target = exports_[edit.export_index];
    if (target.serial_size <= 0) return false;
    const std::int64_t delta = static_cast<std::int64_t>(edit.data.size()) - target.serial_size;
    if (static_cast<std::int64_t>(export_offset()) + delta > static_cast<std::int64_t>(kMaxU32)) return false;

    Stretch& stretch = stretches_[stretch_of_[edit.export_index]];
    stretch.bytes = edit.data;
    data_size_ = static_cast<std::uint64_t>(static_cast<std::int64_t>(data_size_) + delta);
    target.serial_size = static_cast<std::int64_t>(edit.data.size());
    if (edit.data.empty()) {
      // Without data the export loses its offset field, and so its offset.
      stretch.holder = kNoExport;
      target.serial_offset = 0;
    }
    return true;
  }

  // The rules of append_objects; false where it would refuse or where a new name would make the
  // result unreadable for the next edit.
  bool append(const AppendObjects& edit) {
    if (!scx_ || edit.template_index >= exports_.size()) return false;
    std::uint64_t added_names = 0;
    std::uint64_t added_data = 0;
    for (const NewObject& object : edit.objects) {
      if (object.name.size() > static_cast<std::size_t>(kMaxNameLength)) return false;
      added_names += compact_index_len(static_cast<std::int64_t>(object.name.size())) + object.name.size() + 5;
      added_data += object.data.size();
    }
    // What lies between the last object's data and the import table is not carried over.
    while (!stretches_.empty() && stretches_.back().holder == kNoExport) {
      data_size_ -= stretches_.back().bytes.size();
      stretches_.pop_back();
    }
    const std::uint64_t new_export_offset =
        names_end() + added_names + data_size_ + added_data + imports_.size();
    const std::uint64_t count = edit.objects.size();
    if (new_export_offset > kMaxU32 || count > kMaxU32 - name_count_ || count > kMaxU32 - exports_.size()) {
      return false;
    }

    const ExportEntry templ = exports_[edit.template_index];
    for (const NewObject& object : edit.objects) {
      append_new_name_entry(new_names_, object.name);
      ExportEntry added;
      added.class_index = templ.class_index;
      added.outer = templ.outer;
      added.name_index = name_count_++;
      added.object_flags = templ.object_flags;
      added.serial_size = static_cast<std::int64_t>(object.data.size());
      exports_.push_back(added);
      stretch_of_.push_back(stretches_.size());
      stretches_.push_back({object.data, object.data.empty() ? kNoExport : exports_.size() - 1});
      data_size_ += object.data.size();
    }
    return true;
  }

  Bytes write() {
    std::uint64_t at = names_end();
    for (const Stretch& stretch : stretches_) {
      if (stretch.holder != kNoExport) exports_[stretch.holder].serial_offset = static_cast<std::int64_t>(at);
      at += stretch.bytes.size();
    }
    Bytes out;
    out.reserve(static_cast<std::size_t>(export_offset()) + 24 * exports_.size());
    append_bytes(out, head_);
    append_bytes(out, new_names_);
    for (const Stretch& stretch : stretches_) append_bytes(out, stretch.bytes);
    const std::size_t import_offset = out.size();
    append_bytes(out, imports_);
    const std::size_t export_offset = out.size();
    for (const ExportEntry& e : exports_) append_export_entry(out, e, e.serial_offset);
    put_u32(out, fields_.name_count, name_count_);
    put_u32(out, fields_.export_count, static_cast<std::uint32_t>(exports_.size()));
    put_u32(out, fields_.export_offset, static_cast<std::uint32_t>(export_offset));
    put_u32(out, fields_.import_offset, static_cast<std::uint32_t>(import_offset));
    return out;
  }

 private:
  void add_input(std::span<const std::uint8_t> bytes, std::size_t from, std::size_t to, std::size_t holder) {
    if (holder != kNoExport) {
      stretch_of_[holder] = stretches_.size();
    } else if (from == to) {
      return;
    }
    stretches_.push_back({bytes.subspan(from, to - from), holder});
    data_size_ += to - from;
  }

  std::uint64_t names_end() const { return head_.size() + new_names_.size(); }
  std::uint64_t export_offset() const { return names_end() + data_size_ + imports_.size(); }

  std::span<const std::uint8_t> head_;     // header and names of the input
  Bytes new_names_;                        // name entries of the appended objects
  std::vector<Stretch> stretches_;         // the object data area, in file order
  std::vector<std::size_t> stretch_of_;    // per export: its stretch (kNoExport: never had data)
  std::uint64_t data_size_ = 0;            // bytes of all stretches
  std::span<const std::uint8_t> imports_;  // the import table and what follows it up to the exports
  std::vector<ExportEntry> exports_;
  HeaderFields fields_{};
  std::uint32_t name_count_ = 0;
  bool scx_ = false;
};

}  // namespace

std::optional<Bytes> edit_package_in_one_pass(const Package& package, std::span<const std::uint8_t> bytes,
                                              std::span<const PackageEdit> edits) {
  OnePass pass;
  if (!pass.start(package, bytes)) return std::nullopt;
  for (const PackageEdit& edit : edits) {
    const bool applied = std::visit(
        [&](const auto& e) {
          if constexpr (std::is_same_v<std::decay_t<decltype(e)>, ReplaceObjectData>) {
            return pass.replace(e);
          } else {
            return pass.append(e);
          }
        },
        edit);
    if (!applied) return std::nullopt;
  }
  return pass.write();
}

}  // namespace bs
