/*
 * Builds a new texture package in which the planned materials show the Double Agent goggles. For
 * each plan entry the Compositor makes three texture copies, or shares an earlier set, reading
 * only the untouched input package. The new objects are then appended in one go, and after that
 * each material is pointed at its copies by name. Since appending and retargeting change the
 * bytes, the jump marks are refreshed last, and check_result reads the finished package back. The
 * first error ends the build, and report lines gather along the way.
 */
#include "samkopf/goggles_compositing.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "bausatz/error_texts.h"
#include "bausatz/lookups.h"
#include "bild/image_filters.h"
#include "material/material.h"
#include "props/properties.h"
#include "text/debug_text.h"
#include "text/utf8.h"
#include "textur/jump_marks.h"
#include "textur/mip_decode.h"
#include "textur/mip_encode.h"
#include "textur/texture_body.h"
#include "upkg/object_index.h"
#include "upkg/package.h"
#include "upkg/package_edit.h"
#include "vektor/round_half_away.h"

namespace bs {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Used only in messages here; the package itself comes in as bytes.
constexpr std::string_view kPackageName = "ESam_TEX.utx";
// The material properties of the channels D, N, S, which are also the report's channel names.
constexpr std::array<std::string_view, 3> kChannels = {"Base", "Normal", "SpecularMask"};
// Index into kChannels, the sheets and the slots alike, so the three must keep the order D, N, S.
constexpr std::size_t kDiffuse = 0;
constexpr std::size_t kNormal = 1;
// The copies' chains go down to sides of 4.
constexpr std::uint32_t kSmallestSide = 4;
// Handed to write_texture_body for each copy, and looked for again by check_result, which refuses
// a copy that still carries it.
const std::string kLinkedHiRes = "LinkedHiResTexture";

// The three source textures (by name) and the island (its bounds times 4096, cut to whole
// numbers) that decide whether two plan entries can share one set of copies.
struct CompositeKey {
  // An element is empty when the material has no such texture or its slot points past the export
  // table.
  std::array<std::optional<std::string>, 3> textures;
  // In the order u0, u1, v0, v1; empty for an entry without island, so such an entry never matches
  // one that has an island.
  std::optional<std::array<std::int32_t, 4>> island;

  friend bool operator==(const CompositeKey&, const CompositeKey&) = default;
};

// One finished set of copies. It is stored only once all three channels have succeeded, so a match
// always yields three usable names.
struct Composite {
  CompositeKey key;
  std::array<std::string, 3> names;
};

// A material waiting to be pointed at its copies. It holds names and not export indices because
// the copies get their indices only when they are appended.
struct Retarget {
  std::string material;
  std::array<std::string, 3> names;
};

// A float cut towards zero to i32, saturating; NaN gives 0.
std::int32_t cut_to_i32(float value) {
  if (std::isnan(value)) return 0;
  // The limit is 2^31 because the largest i32, 2147483647, has no exact float. Converting a value
  // outside the i32 range would be undefined, so both ends are caught before the cast.
  if (value >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// A UV fraction on a side of `side` pixels as a pixel position: rounded halves away from zero,
// negative values (and NaN) as 0, saturating at the largest u32.
std::uint32_t pixel_of(float fraction, std::uint32_t side) {
  const float rounded = round_half_away(fraction * static_cast<float>(side));
  // Written as a negated comparison so that NaN, for which each comparison is false, also lands
  // here. For example, 0.25 on a side of 512 gives 128.
  if (!(rounded > 0.0f)) return 0;
  if (rounded >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(rounded);
}

// Cutting to steps of 1/4096 lets nearly equal islands match: 0.25 gives 1024, and 0.2502 gives
// 1024.8, which is cut to 1024 as well. The entry's goggles_uv is not part of the key, so entries
// that share a set get the brightness worked out for the first of them.
CompositeKey key_of(const std::array<std::optional<std::string>, 3>& textures, const GogglesIsland& entry) {
  CompositeKey key{textures, std::nullopt};
  if (entry.has_island) {
    key.island = std::array<std::int32_t, 4>{cut_to_i32(entry.u0 * 4096.0f), cut_to_i32(entry.u1 * 4096.0f),
                                             cut_to_i32(entry.v0 * 4096.0f), cut_to_i32(entry.v1 * 4096.0f)};
  }
  return key;
}

// A power of two has a single bit set, which n - 1 clears: 8 & 7 is 0, but 12 & 11 is 8. Zero has
// to be excluded separately, as it would pass the bit test.
bool is_power_of_two(std::uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

// The palette a texture refers to, when that is an export of the package whose data reads as one.
std::optional<PaletteRecord> palette_of(const Package& package, std::span<const std::uint8_t> bytes,
                                        const TextureRecord& texture) {
  // Failures are not reported from here. The caller then decodes without a palette, and a texture
  // that needs one fails there with its own text.
  const ObjectRef ref = decode_object_index(texture.palette);
  if (ref.kind != ObjectRef::Kind::Export || ref.index >= package.exports.size()) return std::nullopt;
  const auto data = export_data(package.exports[ref.index], bytes);
  if (!data) return std::nullopt;
  auto palette = read_palette(*data, package.names);
  if (!palette) return std::nullopt;
  return std::move(*palette);
}

// Sets each fourth byte, the alpha, to 255 and leaves the colours alone. It works on a copy
// because the caller's sheets serve several plan entries.
RgbaImage opaque_copy(const RgbaImage& image) {
  RgbaImage copy = image;
  for (std::size_t i = 3; i < copy.pixels.size(); i += 4) copy.pixels[i] = 255;
  return copy;
}

// Multiplies the colour bytes in place and skips alpha. Halves round away from zero, so 101 at
// factor 0.5 is 50.5 and becomes 51; the clamp keeps the cast to a byte in range.
void scale_colours(RgbaImage& image, double factor) {
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    if (i % 4 == 3) continue;
    const double value = round_half_away(static_cast<double>(image.pixels[i]) * factor);
    image.pixels[i] = static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
  }
}

// Every pixel of `piece` replaces the base pixel at (x + k, y + r) where that lies inside the base.
void paste(RgbaImage& base, const RgbaImage& piece, std::uint32_t x, std::uint32_t y) {
  // The counters are 64 bits wide so that y + r cannot wrap, even when pixel_of has saturated at
  // the largest u32. A position outside the base then pastes nothing, and a piece that overhangs
  // is cut at the right and bottom edges.
  for (std::uint64_t r = 0; r < piece.height && y + r < base.height; ++r) {
    for (std::uint64_t k = 0; k < piece.width && x + k < base.width; ++k) {
      const std::size_t from = (r * piece.width + k) * 4;
      const std::size_t to = ((y + r) * base.width + x + k) * 4;
      std::copy_n(piece.pixels.begin() + static_cast<std::ptrdiff_t>(from), 4,
                  base.pixels.begin() + static_cast<std::ptrdiff_t>(to));
    }
  }
}

// The copies made so far and the report, for one package.
class Compositor {
 public:
  // Keeps a reference and views, no copies, so the package, its bytes, the sheets and the housing
  // must outlive this object. It also relies on the caller having checked that there are three
  // sheets.
  Compositor(const Package& package, std::span<const std::uint8_t> bytes, std::span<const Sheet> sheets,
             std::span<const UvTriangle> housing)
      : package_(package), bytes_(bytes), sheets_(sheets), housing_(housing) {}

  // The plan entry's three new texture names, made now or shared with an earlier entry.
  std::expected<std::array<std::string, 3>, std::string> composite(const GogglesIsland& entry) {
    const auto material = first_export_named(package_, entry.material);
    if (!material) return std::unexpected(fmt::format("{} fehlt in {}", entry.material, kPackageName));
    const MaterialTextureSlots found = material_texture_slots(package_, bytes_, *material);
    const std::array<std::optional<std::size_t>, 3> slots = {found.diffuse, found.normal, found.specular};
    std::array<std::optional<std::string>, 3> slot_names;
    for (std::size_t c = 0; c < slots.size(); ++c) {
      // Bad slots are only skipped here; channel_copy reports them if no earlier set matches the
      // key.
      if (slots[c] && *slots[c] < package_.exports.size()) slot_names[c] = package_.exports[*slots[c]].object_name;
    }
    const CompositeKey key = key_of(slot_names, entry);
    // Must come before the copies are made: a match adds neither objects nor report lines.
    for (const Composite& done : composites_) {
      if (done.key == key) return done.names;
    }

    std::array<std::string, 3> names;
    for (std::size_t c = 0; c < kChannels.size(); ++c) {
      auto name = channel_copy(entry, slots[c], c);
      if (!name) return std::unexpected(std::move(name.error()));
      names[c] = std::move(*name);
      // Reading the slot is allowed because channel_copy fails on an empty one. The first diffuse
      // original stays the template for the whole package.
      if (c == kDiffuse && !template_index_) template_index_ = *slots[c];
    }
    composites_.push_back({key, names});
    return names;
  }

  std::vector<NewObject>& objects() { return objects_; }
  std::vector<std::string>& report() { return report_; }
  std::optional<std::size_t> template_index() const { return template_index_; }

 private:
  // Makes one new texture from an original, which supplies the object data, the format and, with
  // an island, the picture around the goggles. The finished object and its report line are added
  // only at the end, so a failed channel leaves no object behind.
  std::expected<std::string, std::string> channel_copy(const GogglesIsland& entry, std::optional<std::size_t> slot,
                                                       std::size_t channel) {
    if (!slot) return std::unexpected(fmt::format("{}: Kanal {} fehlt", entry.material, kChannels[channel]));
    if (*slot >= package_.exports.size()) return std::unexpected(std::string("Blatt ausserhalb"));
    const ExportEntry& vorbild = package_.exports[*slot];
    const auto data = export_data(vorbild, bytes_);
    if (!data) return std::unexpected(std::string("Blatt ausserhalb"));
    const auto texture = read_texture(*data, package_.names);
    if (!texture) return std::unexpected(named_read_error_text(vorbild.object_name, texture.error()));
    const auto palette = palette_of(package_, bytes_, *texture);
    // Decoded even when the sheet replaces the whole picture, because the diffuse channel still
    // measures its brightness on it. An original that cannot be decoded therefore fails the build
    // in either case.
    auto base = decode_texture_level(*texture, 0, palette ? &*palette : nullptr);
    if (!base) return std::unexpected(fmt::format("{}: nicht auspackbar", vorbild.object_name));

    RgbaImage copy = opaque_copy(sheets_[channel].image);
    // The normal and specular copies keep the original's format; only the diffuse copy is switched
    // to RGBA8.
    TextureFormat format = texture->format;
    if (channel == kDiffuse) {
      // Has to run before the paste, while the copy still has the sheet's own layout that the
      // housing triangles refer to.
      match_brightness(entry, vorbild.object_name, *base, copy);
      format = TextureFormat::of(TextureFormatTag::RGBA8);
    }
    RgbaImage result;
    // With an island the result has the original's size and only the goggles' rectangle changes.
    // Without one, the sheet becomes the whole texture at its own size.
    if (entry.has_island) {
      result = std::move(*base);
      paste_on_island(entry, vorbild.object_name, channel, copy, result);
    } else {
      result = std::move(copy);
    }
    // This tests the original's size with an island and the sheet's size without one: 512x256
    // passes, 600x512 is refused.
    if (!is_power_of_two(result.width) || !is_power_of_two(result.height)) {
      return std::unexpected(fmt::format("{}x{} ist keine Zweierpotenz", result.width, result.height));
    }
    auto mips = build_mip_chain(result, format, kSmallestSide);
    if (!mips) return std::unexpected(std::move(mips.error()));
    TextureRecord record;
    record.mips = std::move(*mips);
    record.usize = static_cast<std::int32_t>(result.width);
    record.vsize = static_cast<std::int32_t>(result.height);
    record.format = format;
    auto body = write_texture_body(*data, package_.names, record, 0, std::span(&kLinkedHiRes, 1));
    if (!body) return std::unexpected(std::move(body.error()));

    // The suffix is "_DAI" with an island and "_DA" without. The name must be settled before the
    // object is added, or it would collide with itself.
    std::string name = free_name(fmt::format("{}_DA{}", vorbild.object_name, entry.has_island ? "I" : ""));
    report_.push_back(fmt::format("{}: {}x{} {} nach Vorbild {}", name, result.width, result.height,
                                  texture_format_name(format), vorbild.object_name));
    objects_.push_back({name, std::move(*body)});
    return name;
  }

  // Darkens the Double Agent diffuse copy to the brightness of the old goggles on the base
  // picture; it is never brightened. A copy whose housing is (nearly) black is left alone.
  void match_brightness(const GogglesIsland& entry, std::string_view vorbild, const RgbaImage& base, RgbaImage& copy) {
    // The old goggles are measured on the original through the entry's own triangles, the new ones
    // on the sheet through the housing triangles, so the two means come from different layouts.
    const UvBrightness ct = measure_uv_brightness(base, entry.goggles_uv);
    const UvBrightness da = measure_uv_brightness(copy, housing_);
    report_.push_back(fmt::format("{}: CTs Brille bedeckt {} Texel auf {} ({:.1f}), DAs Gehaeuse {} Texel ({:.1f})",
                                  entry.material, ct.count, vorbild, ct.mean, da.count, da.mean));
    // Negated so that a mean of NaN also returns here; it also keeps the division below away from
    // zero.
    if (!(da.mean > 1.0)) return;
    // Means of 60 and 120 give factor 0.5. Means of 150 and 120 give 1.25, which is held at 1.0,
    // and 2 and 100 give 0.02, which is raised to 0.05 so the goggles do not go fully black.
    const double factor = std::min(1.0, std::max(0.05, ct.mean / da.mean));
    scale_colours(copy, factor);
    // The second brightness is worked out as mean times factor and not measured again, so rounding
    // in scale_colours does not show in it.
    report_.push_back(fmt::format("{}: Helligkeit {:.1f} -> {:.1f} (Faktor {:.3f})", entry.material, da.mean,
                                  da.mean * factor, factor));
  }

  // Turns the island's UV bounds into a pixel rectangle, shrinks or stretches the sheet to it and
  // overwrites that part of the base. On a base 512 wide, u0 = 0.25 and u1 = 0.5 give x = 128 and
  // w = 128.
  void paste_on_island(const GogglesIsland& entry, std::string_view vorbild, std::size_t channel,
                       const RgbaImage& copy, RgbaImage& base) {
    const std::uint32_t x = pixel_of(entry.u0, base.width);
    const std::uint32_t x1 = pixel_of(entry.u1, base.width);
    const std::uint32_t y = pixel_of(entry.v0, base.height);
    const std::uint32_t y1 = pixel_of(entry.v1, base.height);
    // Empty or reversed bounds give a width of 1, since the unsigned subtraction would otherwise
    // yield zero or wrap to a huge number.
    const std::uint32_t w = x1 > x ? x1 - x : 1;
    const std::uint32_t h = y1 > y ? y1 - y : 1;
    RgbaImage piece = resize_image(copy, w, h);
    // Resizing mixes neighbouring normals, which leaves them shorter than unit length. The other
    // two channels hold no vectors and are pasted as resized.
    if (channel == kNormal) renormalise_normal_map(piece);
    paste(base, piece, x, y);
    report_.push_back(fmt::format("{}: {} als Kopie {}x{}, Brille auf {}x{} bei ({},{})", entry.material, vorbild,
                                  base.width, base.height, w, h, x, y));
  }

  // Looks only at the copies made in this run; free_name checks the package's name table itself
  // for the numbered candidates.
  bool name_taken(std::string_view name) const {
    const auto same = [name](std::string_view other) { return iequals_ascii(other, name); };
    return std::ranges::any_of(objects_, [&](const NewObject& o) { return same(o.name); });
  }

  // `wanted` when no copy made before holds it; otherwise the first of wanted + "2", "3", ...
  // that neither a copy nor the package's name table holds (names compared without regard to
  // ASCII case, as the engine does). Without this a later copy would silently replace an
  // earlier one of a different island or channel.
  std::string free_name(const std::string& wanted) const {
    if (!name_taken(wanted)) return wanted;
    // If "X_DA" is held by an earlier copy and "X_DA2" stands in the name table, the result is
    // "X_DA3". The loop ends because both lists are finite.
    for (std::size_t n = 2;; ++n) {
      std::string candidate = fmt::format("{}{}", wanted, n);
      const bool in_package = std::ranges::any_of(package_.names, [&](const std::string& s) {
        return iequals_ascii(s, candidate);
      });
      if (!in_package && !name_taken(candidate)) return candidate;
    }
  }

  const Package& package_;
  std::span<const std::uint8_t> bytes_;
  std::span<const Sheet> sheets_;
  std::span<const UvTriangle> housing_;
  // Searched from the front by composite; holds one element per distinct key.
  std::vector<Composite> composites_;
  // Grows by one for each channel copy, in the order D, N, S within a set. Its names are what
  // name_taken compares against.
  std::vector<NewObject> objects_;
  std::vector<std::string> report_;
  // Empty until the first diffuse copy succeeds. That copy is also the first object, so once a set
  // has been made without error this holds a value.
  std::optional<std::size_t> template_index_;
};

// Points the material's three properties at the new textures.
std::expected<Bytes, std::string> retarget(Bytes bytes, const Retarget& target) {
  // Parsed anew on each call, because the previous material's replacement has produced different
  // bytes and an older Package would no longer describe them.
  const auto package = parse_package(bytes);
  if (!package) return std::unexpected(display_package_error(package.error()));
  const auto material = first_export_named(*package, target.material);
  if (!material) return std::unexpected(fmt::format("{} fehlt", target.material));
  const auto data = export_data(package->exports[*material], bytes);
  if (!data) return std::unexpected(fmt::format("{} ausserhalb", target.material));
  // The edits go into a separate copy of the object's data, because `data` views `bytes`, which
  // must stay whole until the replacement at the end.
  Bytes rewritten(data->begin(), data->end());
  for (std::size_t c = 0; c < kChannels.size(); ++c) {
    const auto texture = first_texture_named(*package, target.names[c]);
    if (!texture) return std::unexpected(missing_after_append_text(target.names[c]));
    auto changed =
        set_object_property(rewritten, 0, package->names, kChannels[c], export_object_index(*texture));
    if (!changed) return std::unexpected(goggles_channel_error_text(target.material, kChannels, c, changed.error()));
    // Each property is set on the outcome of the one before, so all three changes end up in a
    // single object.
    rewritten = std::move(*changed);
  }
  auto replaced = replace_object_data(*package, bytes, *material, rewritten);
  if (!replaced) return std::unexpected(named_package_error_text(target.material, replaced.error()));
  return std::move(*replaced);
}

// Reads every texture of the result back, refuses a copy that still names a high-resolution
// twin, and checks the jump marks; the closing line.
std::expected<std::string, std::string> check_result(std::size_t input_size, const Bytes& bytes,
                                                     const std::vector<NewObject>& objects) {
  const auto package = parse_package(bytes);
  if (!package) return std::unexpected(display_package_error(package.error()));
  // Counts all Texture exports, originals included, so damage to a neighbouring texture is noticed
  // too.
  std::size_t readable = 0;
  for (const ExportEntry& e : package->exports) {
    if (e.class_name != "Texture") continue;
    const auto data = export_data(e, bytes);
    if (!data) return std::unexpected(fmt::format("{} ausserhalb", e.object_name));
    if (const auto texture = read_texture(*data, package->names); !texture) {
      return std::unexpected(named_read_error_text(e.object_name, texture.error()));
    }
    ++readable;
    // Only the copies made in this run go on to the property check; an original may keep its link.
    if (std::ranges::none_of(objects, [&](const NewObject& o) { return o.name == e.object_name; })) continue;
    const auto properties = parse_properties(*data, 0, package->names);
    if (!properties) return std::unexpected(read_error_text(properties.error()));
    if (object_property_value(properties->tags, kLinkedHiRes)) {
      return std::unexpected(fmt::format("{}: traegt noch LinkedHiResTexture", e.object_name));
    }
  }
  const auto marks = check_texture_jump_marks(bytes);
  if (!marks) return std::unexpected(marks.error());
  // A single wrong mark refuses the whole result, and the text lists the wrong ones.
  if (!marks->wrong.empty()) {
    return std::unexpected(fmt::format("Sprungmarken daneben: {}", debug_text_list(marks->wrong)));
  }
  return fmt::format("{} {} -> {} B, {} Bilder lesbar, {} Marken stimmen", kPackageName, input_size, bytes.size(),
                     readable, marks->right);
}

}  // namespace

std::expected<GogglesBuildResult, std::string> build_da_goggles(std::span<const std::uint8_t> esam_tex,
                                                                std::span<const Sheet> sheets,
                                                                std::span<const GogglesIsland> plan,
                                                                std::span<const UvTriangle> housing) {
  const auto package = parse_package(esam_tex);
  if (!package) return std::unexpected(fixed_name_package_error_text(kPackageName, package.error()));
  // The compositor indexes the sheets by channel without a check of its own, so the count has to
  // be settled here.
  if (sheets.size() != 3) return std::unexpected(std::string("brauche genau drei Brillenblaetter (D, N, S)"));

  Compositor compositor(*package, esam_tex, sheets, housing);
  std::vector<Retarget> retargets;
  // All copies are made before the package is changed, since the compositor keeps reading the
  // original bytes. Entries that share a set still get a retarget each.
  for (const GogglesIsland& entry : plan) {
    auto names = compositor.composite(entry);
    if (!names) return std::unexpected(std::move(names.error()));
    retargets.push_back({entry.material, std::move(*names)});
  }
  // Any failed entry has already returned, so this is reached without objects only when the plan
  // is empty. It also guarantees that the template index read below is set.
  if (compositor.objects().empty()) return std::unexpected(std::string("kein Brillenmaterial im Plan"));

  auto appended = append_objects(*package, esam_tex, *compositor.template_index(), compositor.objects());
  if (!appended) return std::unexpected(append_error_text(appended.error()));
  Bytes bytes = std::move(*appended);

  std::vector<std::string>& report = compositor.report();
  for (const Retarget& target : retargets) {
    // Gives `bytes` away and takes back the new version, so the materials are changed one after
    // another, each on top of the last.
    auto next = retarget(std::move(bytes), target);
    if (!next) return std::unexpected(std::move(next.error()));
    bytes = std::move(*next);
    report.push_back(fmt::format("{} -> {}, {}, {}", target.material, target.names[0], target.names[1],
                                 target.names[2]));
  }

  // Has to follow the last append and retarget, as those change the bytes the marks belong to.
  const auto refreshed = refresh_texture_jump_marks(bytes);
  if (!refreshed) return std::unexpected(refreshed.error());
  report.push_back(fmt::format("{} Textur-Sprungmarken nachgezogen", *refreshed));

  // Runs on the final bytes, so nothing may alter them between this check and the return.
  auto closing = check_result(esam_tex.size(), bytes, compositor.objects());
  if (!closing) return std::unexpected(std::move(closing.error()));
  report.push_back(std::move(*closing));
  return GogglesBuildResult{std::move(bytes), std::move(report)};
}

}  // namespace bs
