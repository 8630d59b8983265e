#pragma once
// Copies of Enhanced SCCT's text layouts (System\Enhanced\Data\Magma\DataPC\*.mgm) with the sizes
// of replaced HUD sheets, and the check whether an installed copy still matches Enhanced SCCT's
// own layout outside its sheet-size regions. Only reads files.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hud/sheet_size.h"

namespace bs {

struct EnhancedLayout {
  std::string name;             // file name (invalid UTF-8 replaced)
  std::filesystem::path path;   // full path
};

struct LayoutCopy {
  std::string target;               // "Data\Magma\DataPC\<name>"
  std::vector<std::uint8_t> text;   // the rewritten bytes
};

enum class LayoutState : std::uint8_t { Current = 0, Changed = 1, Missing = 2 };

// The layout files of <game>\System\Enhanced\Data\Magma\DataPC, sorted by name then path; empty
// when the folder cannot be listed.
std::vector<EnhancedLayout> list_enhanced_layouts(const std::filesystem::path& game_root);

struct RewrittenLayout {
  std::vector<std::uint8_t> text;
  std::size_t changed = 0;  // regions rewritten
};

// Replaces the content of every whole-sheet region "0 0 W H" that follows a <FILE> naming one of
// `sheets` with that sheet's size; every other byte stays as it was.
RewrittenLayout rewrite_layout_sheet_sizes(std::span<const std::uint8_t> text, std::span<const SheetSize> sheets);

// Whether two layouts are equal byte for byte, skipping the content of <REGION> blocks that
// both have at the same place.
bool layouts_equal_outside_regions(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// The copies of the layouts whose sheet sizes change; empty when `sheets` is empty or there are
// no layouts. The caller checks that Enhanced SCCT is installed. The first unreadable layout or
// copy that would differ in more than its regions is the error.
std::expected<std::vector<LayoutCopy>, std::string> plan_enhanced_layout_copies(const std::filesystem::path& game_root,
                                                                                 std::span<const SheetSize> sheets);

// Compares an installed copy (`relative` like "Data\Magma\DataPC\x.mgm", "/" allowed) with
// <game>\System\Enhanced\<relative>: Missing when that cannot be read.
LayoutState enhanced_layout_is_current(const std::filesystem::path& game_root, std::string_view relative,
                                       std::span<const std::uint8_t> installed);

}  // namespace bs
