/*
 * Puts new sheet sizes into layout texts and compares layouts while leaving those sizes out of
 * account. plan_enhanced_layout_copies lists the layouts, rewrites each one in memory, checks the
 * result against its source and returns the changed ones; nothing is written to disk.
 * enhanced_layout_is_current applies the same comparison to a copy that is already installed. The
 * texts are treated as raw bytes addressed by offsets, so they need not be valid UTF-8.
 */
#include "enhanced/layout_copies.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "text/utf8.h"

namespace bs {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view kFile = "<FILE>";
constexpr std::string_view kFileEnd = "</FILE>";
constexpr std::string_view kRegion = "<REGION>";
constexpr std::string_view kRegionEnd = "</REGION>";

// The view shares the memory of `bytes` and is valid only as long as they are.
std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool is_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool starts_at(std::string_view text, std::size_t pos, std::string_view what) {
  // The test on pos comes first, because the unsigned subtraction after it would wrap for a pos
  // beyond the end.
  return pos <= text.size() && text.size() - pos >= what.size() && text.compare(pos, what.size(), what) == 0;
}

// Accepts one leading plus, so "+32" gives 32. "x", "-1", "3x" and 4294967296 give nullopt: the
// whole token has to be a decimal u32.
std::optional<std::uint32_t> read_u32(std::string_view token) {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  if (token.empty()) return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (ec != std::errc{} || end != token.data() + token.size()) return std::nullopt;
  return value;
}

// Brings both sides of a comparison to one form: "Textures/HUD/alarm.dds" becomes
// "textures\hud\alarm.dds".
std::string sheet_key(std::string_view path) {
  std::string key = ascii_lower(path);
  std::replace(key.begin(), key.end(), '/', '\\');
  return key;
}

// True when the key is the end of the entry name and starts at a path separator. `key` must
// already have gone through sheet_key; the entry name is converted here. "alarm.dds" matches an
// entry ending in "\hud\alarm.dds", but "larm.dds" does not, as an 'a' stands before it.
bool entry_matches(std::string_view key, std::string_view entry_name) {
  const std::string entry = sheet_key(entry_name);
  if (entry.size() < key.size() || entry.compare(entry.size() - key.size(), key.size(), key) != 0) return false;
  if (entry.size() == key.size() || (!key.empty() && key.front() == '\\')) return true;
  // The entry is longer than the key at this point, so the index cannot fall below zero.
  return entry[entry.size() - key.size() - 1] == '\\';
}

std::expected<Bytes, std::error_code> read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(std::make_error_code(std::errc::io_error));
  return bytes;
}

bool is_plain_file(const fs::directory_entry& entry) {
  std::error_code ec;
  const auto status = entry.symlink_status(ec);
  return !ec && fs::is_regular_file(status);
}

// Only the part after the last dot counts, in either case of letters. A name that is just ".mgm"
// has nothing before the dot and is refused.
bool has_mgm_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return iequals_ascii(name.substr(dot + 1), "mgm");
}

}  // namespace

std::vector<EnhancedLayout> list_enhanced_layouts(const fs::path& game_root) {
  std::vector<EnhancedLayout> layouts;
  std::error_code ec;
  fs::directory_iterator it(game_root / "System" / "Enhanced" / "Data" / "Magma" / "DataPC", ec);
  if (ec) return layouts;
  // increment with an error code does not throw; a failure ends the listing and keeps the entries
  // found so far.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // The name may have lost bytes in the conversion, so the path is stored beside it for opening
    // the file.
    const std::string name = utf8_lossy(path_to_utf8(it->path().filename()));
    if (!has_mgm_extension(name) || !is_plain_file(*it)) continue;
    layouts.push_back({name, it->path()});
  }
  // Directory order is not specified, so sorting makes the result repeatable. The path decides
  // between names that became equal through replaced bytes.
  std::sort(layouts.begin(), layouts.end(), [](const EnhancedLayout& a, const EnhancedLayout& b) {
    if (a.name != b.name) return a.name < b.name;
    return a.path < b.path;
  });
  return layouts;
}

// Copies the source in stretches and puts new text in place of the regions that change. `cursor`
// is where the search goes on; `copied` is the end of the source already dealt with in the output.
// Regions that are left alone do not move `copied`, so a later write_out carries them over byte
// for byte.
RewrittenLayout rewrite_layout_sheet_sizes(std::span<const std::uint8_t> bytes, std::span<const SheetSize> sheets) {
  const std::string_view text = as_text(bytes);
  RewrittenLayout out;
  out.text.reserve(text.size() + 256);
  std::size_t cursor = 0;
  std::size_t copied = 0;
  auto write_out = [&](std::size_t from, std::size_t to) {
    out.text.insert(out.text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(from),
                    bytes.begin() + static_cast<std::ptrdiff_t>(to));
  };
  while (true) {
    const std::size_t file = text.find(kFile, cursor);
    if (file == std::string_view::npos) break;
    const std::size_t path_start = file + kFile.size();
    if (text.size() - path_start < kFileEnd.size()) break;
    const std::size_t file_end = text.find(kFileEnd, path_start);
    if (file_end == std::string_view::npos) break;
    const std::string_view path = text.substr(path_start, file_end - path_start);
    // Set before any `continue` below, so each round moves forward and an unsuitable region cannot
    // stall the loop.
    cursor = file_end + kFileEnd.size();

    std::size_t pos = cursor;
    while (pos < text.size() && is_space(text[pos])) ++pos;
    // Only white space may stand between </FILE> and <REGION>; otherwise the region does not
    // belong to this file name.
    if (!starts_at(text, pos, kRegion)) continue;
    const std::size_t content = pos + kRegion.size();
    if (text.size() - content < kRegionEnd.size()) break;
    const std::size_t region_end = text.find(kRegionEnd, content);
    // With no closing tag from here on, no later region could be closed either, so the search
    // stops.
    if (region_end == std::string_view::npos) break;

    std::vector<std::uint32_t> numbers;
    const std::string_view region = text.substr(content, region_end - content);
    for (std::size_t i = 0; i < region.size();) {
      while (i < region.size() && is_space(region[i])) ++i;
      std::size_t j = i;
      while (j < region.size() && !is_space(region[j])) ++j;
      if (j > i) {
        // Tokens that are not numbers are passed over: " 0 0 64 +32 x " gives 0, 0, 64, 32.
        if (auto value = read_u32(region.substr(i, j - i))) numbers.push_back(*value);
      }
      i = j;
    }
    // Only a region that starts at 0 0 and has exactly two more numbers covers a whole sheet.
    // Others, such as a part starting at 1 0, must keep their values.
    if (numbers.size() != 4 || numbers[0] != 0 || numbers[1] != 0) continue;

    const std::string key = sheet_key(path);
    // If several sheets fit the name, the first in the list wins.
    const auto sheet = std::find_if(sheets.begin(), sheets.end(),
                                    [&](const SheetSize& s) { return entry_matches(key, s.entry); });
    if (sheet == sheets.end()) continue;
    // A correct size stays untouched, including its spacing, and does not count as a change.
    if (numbers[2] == sheet->width && numbers[3] == sheet->height) continue;
    // Writes everything up to and including the <REGION> tag. The old content is then left out by
    // moving `copied` to the closing tag, which goes out with the next stretch.
    write_out(copied, content);
    const std::string replacement = fmt::format("0 0 {} {}", sheet->width, sheet->height);
    out.text.insert(out.text.end(), replacement.begin(), replacement.end());
    copied = region_end;
    ++out.changed;
  }
  // Writes what follows the last replacement. Without any replacement this is the whole input.
  write_out(copied, text.size());
  return out;
}

bool layouts_equal_outside_regions(std::span<const std::uint8_t> a_bytes, std::span<const std::uint8_t> b_bytes) {
  const std::string_view a = as_text(a_bytes);
  const std::string_view b = as_text(b_bytes);
  if (a.empty() || b.empty()) return a.empty() && b.empty();
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    // Both sides must be at a region at the same moment. If only one is, the byte comparison below
    // decides.
    if (starts_at(a, i, kRegion) && starts_at(b, j, kRegion)) {
      // Goes to the closing tag, not past it, so that the tag is compared as ordinary text. For
      // "x<REGION>1 2</REGION>y" and "x<REGION>0 0 9 9</REGION>y", i becomes 12 and j becomes 16,
      // and the rest is equal.
      i = a.find(kRegionEnd, i);
      j = b.find(kRegionEnd, j);
      if (i == std::string_view::npos || j == std::string_view::npos) return false;
      continue;
    }
    if (a[i] != b[j]) return false;
    ++i;
    ++j;
  }
  // Both must be used up; "ab" and "abc" agree until the shorter one ends, but are not equal.
  return i == a.size() && j == b.size();
}

std::expected<std::vector<LayoutCopy>, std::string> plan_enhanced_layout_copies(const fs::path& game_root,
                                                                                 std::span<const SheetSize> sheets) {
  std::vector<LayoutCopy> copies;
  if (sheets.empty()) return copies;
  for (const EnhancedLayout& layout : list_enhanced_layouts(game_root)) {
    auto bytes = read_whole(layout.path);
    if (!bytes) return std::unexpected(fmt::format("{}: {}", path_to_utf8(layout.path), bytes.error().message()));
    RewrittenLayout rewritten = rewrite_layout_sheet_sizes(*bytes, sheets);
    if (rewritten.changed == 0) continue;
    // enhanced_layout_is_current makes this same comparison later, so a copy that failed it here
    // could not count as Current against the same source.
    if (!layouts_equal_outside_regions(*bytes, rewritten.text)) {
      // An error drops the copies collected so far: the caller gets the full plan or none.
      return std::unexpected(fmt::format("{}: the layout copy would differ in more than sheet sizes", layout.name));
    }
    copies.push_back({"Data\\Magma\\DataPC\\" + layout.name, std::move(rewritten.text)});
  }
  return copies;
}

LayoutState enhanced_layout_is_current(const fs::path& game_root, std::string_view relative,
                                       std::span<const std::uint8_t> installed) {
  // Each "\" or "/" separates one level, so the relative name joins the same on every platform.
  fs::path path = game_root / "System" / "Enhanced";
  std::size_t start = 0;
  // "<=" lets a name that ends in a separator run one more round with an empty part, which is
  // skipped, as is one from a doubled separator.
  while (start <= relative.size()) {
    const std::size_t end = relative.find_first_of("\\/", start);
    const std::string_view part = relative.substr(start, end == std::string_view::npos ? end : end - start);
    if (!part.empty()) path /= path_from_utf8(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  auto bytes = read_whole(path);
  if (!bytes) return LayoutState::Missing;
  // Sizes inside the regions may differ, since they are what the copy was made to change. Any
  // other difference means Changed.
  return layouts_equal_outside_regions(*bytes, installed) ? LayoutState::Current : LayoutState::Changed;
}

}  // namespace bs
