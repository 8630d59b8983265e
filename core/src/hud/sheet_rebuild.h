#pragma once
// The steps that the HUD sheet installer and the mission and loading pictures share: a game
// sheet read out of the container as DDS, a new picture checked against the size its table row
// demands before it is decoded, and the picture written as DDS in the old sheet's format on the
// old file's header. Every error names the table row.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bausatz/build_context.h"
#include "bild/rgba_image.h"
#include "hudbackup/hud_backup.h"
#include "loose/loose_files.h"
#include "textur/texture_types.h"
#include "umd/umd_archive.h"

namespace bs {

// What a sheet installer gives back: the new entries (names as the container directory spells
// them), the same entries with the bytes the container holds now, and the report lines.
struct SheetInstallResult {
  std::vector<LooseFile> replacements;
  std::vector<HudBackupEntry> originals;
  std::vector<std::string> lines;
};

// The first picture of the set named exactly `name`, or none.
const AssetItem* find_picture(std::span<const AssetItem> pictures, std::string_view name);

// The text between `prefix` and ".png" of a picture name of that form (the two must not
// overlap), or none: "hud/alarm.png" with the prefix "hud/" gives "alarm", "hud/.png" gives "".
std::optional<std::string_view> picture_base_name(std::string_view name, std::string_view prefix);

// A sheet of the container as it stands.
struct OldSheet {
  std::string entry;  // the stored name
  std::vector<std::uint8_t> bytes;
  TextureRecord dds;

  std::uint32_t width() const { return static_cast<std::uint32_t>(dds.usize); }
  std::uint32_t height() const { return static_cast<std::uint32_t>(dds.vsize); }
};

// The first entry whose name equals `entry_name` (ASCII case ignored), read and parsed as DDS.
// Errors: "{} steht nicht im Container" (the built name), "{}: {}" (row, the container error's
// debug form or the DDS reader's text).
std::expected<OldSheet, std::string> read_old_sheet(const UmdArchive& archive, std::string_view entry_name,
                                                    std::string_view row);

// The picture decoded, when it is exactly width x height. The size in the PNG header is checked
// before anything is decoded, so a picture of another size never takes memory for its pixels.
// Errors: "{}: {} ist {}x{}, erwartet {}x{}" (row, `what`, found and wanted size), "{}: {}" (row,
// the PNG reader's text).
std::expected<RgbaImage, std::string> decode_picture_of_size(const AssetItem& picture, std::string_view row,
                                                             std::uint32_t width, std::uint32_t height,
                                                             std::string_view what);

// "{}: {}x{} ist keine Zweierpotenz" unless both sides are powers of two (0 is none).
std::expected<void, std::string> check_power_of_two(std::string_view row, std::uint32_t width,
                                                    std::uint32_t height);

struct NewSheet {
  std::vector<std::uint8_t> bytes;
  std::size_t levels = 0;
};

// The picture encoded in the old sheet's format, halved while both sides exceed `min_side`, and
// written on the old file's header (a DXT sheet keeps it apart from the fields the new size
// changes; RGBA8 gets a fresh one). Errors: "{}: {}" (row, the encoder's or writer's text).
std::expected<NewSheet, std::string> encode_like_old_sheet(const RgbaImage& picture, const OldSheet& old,
                                                           std::uint32_t min_side, std::string_view row);

}  // namespace bs
