/*
 * Finds the plugin in a game folder and classifies its version from the raw bytes of the file.
 * detect_enhanced_scct gathers facts from disk into a record; detect_enhanced_with_version takes
 * the plugin path from that record, reads the file and hands the bytes to
 * classify_enhanced_version. There a readable version text decides, and a SHA-256 comparison is
 * made only when there is no such text. Failed reads end as false, nullopt or EnhancedUnrecognised
 * instead of an error, and no state is kept between calls.
 */
#include "enhanced/enhanced_scct.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>

#include "sha256/sha256.h"
#include "text/utf8.h"

#ifndef BS_ENHANCED_SCCT_SHA256
#define BS_ENHANCED_SCCT_SHA256 ""
#endif

namespace bs {

namespace {

constexpr std::string_view kLoaderMarker = "IsUltimateASILoader";

// Removes a whole run of leading letters, so "vV0.9 beta" gives "0.9 beta". The result is a view
// into the caller's text and must not outlive it.
std::string_view strip_leading_v(std::string_view text) {
  while (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
  return text;
}

// Metadata readable, not a folder and not a link. The standard library on Windows does not
// report reparse points, so there a link counts as what it points to; these files are only read.
bool is_file(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  // Testing both ec and exists covers a missing path whether the library reports it as an error or
  // as a not_found status.
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status) &&
         !std::filesystem::is_symlink(status);
}

bool is_folder(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  return !ec && std::filesystem::is_directory(status);
}

std::optional<std::string> read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration. An empty file gives an empty string, not nullopt.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool has_overload_from_folder(const std::filesystem::path& global_ini) {
  const auto text = read_whole(global_ini);
  // Text that utf8_lossy would change is not valid UTF-8, so one bad byte anywhere makes the
  // answer false, even when the setting stands on a clean line.
  if (!text || utf8_lossy(*text) != *text) return false;
  std::string_view rest = *text;
  while (true) {
    const std::size_t end = rest.find('\n');
    std::string line = ascii_lower(trim_ascii(rest.substr(0, end)));
    // Spaces inside the line go as well, so "OverLoad From Folder = 1" becomes
    // "overloadfromfolder=1" and matches. Only the start of the line counts; what follows the "="
    // is not looked at.
    std::erase(line, ' ');
    if (line.starts_with("overloadfromfolder=")) return true;
    if (end == std::string_view::npos) return false;
    rest.remove_prefix(end + 1);
  }
}

// The value after one key, or: nothing found (go on), an empty value (go on), or odd
// characters (the whole answer is nothing).
enum class ValueOutcome { next_key, found, refused };

// Looks only at the first occurrence of the key. `value` is written only when the result is found.
ValueOutcome read_value_after(std::span<const std::uint8_t> bytes, std::string_view key, std::string& value) {
  std::string pattern;
  // A zero byte after each ASCII character gives its UTF-16LE form, which can be searched for as
  // plain bytes.
  for (const char c : key) {
    pattern.push_back(c);
    pattern.push_back('\0');
  }
  const std::string_view haystack(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::size_t at = haystack.find(pattern);
  if (at == std::string_view::npos) return ValueOutcome::next_key;
  // Zero pairs between key and value are skipped two bytes at a time, so pos stays in step with
  // the 16-bit units. It never passes bytes.size(), which keeps the unsigned subtractions below
  // from wrapping.
  std::size_t pos = at + pattern.size();
  while (bytes.size() - pos >= 2 && bytes[pos] == 0 && bytes[pos + 1] == 0) pos += 2;
  std::string text;
  // Ends at a zero unit, after 32 characters, or when fewer than two bytes are left; a single last
  // byte is not read.
  while (bytes.size() - pos >= 2 && text.size() < 32) {
    // The low byte comes first: the bytes 0x31 0x00 give 0x0031, which is '1'.
    const unsigned unit = bytes[pos] | (static_cast<unsigned>(bytes[pos + 1]) << 8);
    pos += 2;
    if (unit == 0) break;
    const bool allowed = (unit >= 'a' && unit <= 'z') || (unit >= 'A' && unit <= 'Z') || (unit >= '0' && unit <= '9') ||
                         unit == ' ' || unit == ',' || unit == '-' || unit == '.';
    if (!allowed) return ValueOutcome::refused;
    text.push_back(static_cast<char>(unit));
  }
  const std::string_view trimmed = trim_ascii(text);
  if (trimmed.empty()) return ValueOutcome::next_key;
  value = std::string(trimmed);
  return ValueOutcome::found;
}

// Anything that is not a plain decimal u32 becomes the marker value, so an unreadable piece still
// takes its place in the list instead of vanishing.
std::uint32_t version_piece(std::string_view piece) {
  constexpr std::uint32_t kUnreadable = 4294967295u;
  // std::from_chars does not accept a plus sign. Only one is removed, so "++2" fails the digit
  // test below.
  if (piece.starts_with('+')) piece.remove_prefix(1);
  if (piece.empty() || piece.front() < '0' || piece.front() > '9') return kUnreadable;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  // from_chars stops at the first character that is no digit without an error: "0a" gives 0 with
  // `end` on the 'a'. Hence the test that the whole piece was used. A value such as 4294967296 is
  // reported through ec.
  if (ec != std::errc() || end != piece.data() + piece.size()) return kUnreadable;
  return value;
}

}  // namespace

std::string_view enhanced_version_status_text(const EnhancedScctVersion& version) {
  if (std::holds_alternative<EnhancedSupported>(version)) return "supported";
  if (std::holds_alternative<EnhancedOther>(version)) return "other";
  return "unknown";
}

bool is_ultimate_asi_loader(const std::filesystem::path& path) {
  const auto bytes = read_whole(path);
  return bytes && bytes->find(kLoaderMarker) != std::string::npos;
}

std::optional<EnhancedScctInstall> detect_enhanced_scct(const std::filesystem::path& game_root) {
  const std::filesystem::path system = game_root / "System";
  EnhancedScctInstall install;
  install.plugin_path = system / "plugins" / "EnhancedSCCT.asi";
  // The plugin file alone decides whether there is an install. The checks below only fill in
  // facts, and a missing file or folder leaves its fact false.
  if (!is_file(install.plugin_path)) return std::nullopt;
  install.loader_is_ultimate_asi = is_ultimate_asi_loader(system / "dinput8.dll");
  install.overload_from_folder = has_overload_from_folder(system / "global.ini");
  install.enhanced_folder = is_folder(system / "Enhanced");
  install.loose_sam_files = is_file(game_root / "Data" / "Animations" / "ESam.ukx") ||
                            is_file(game_root / "Data" / "Textures" / "ESam_tex.utx");
  return install;
}

std::optional<std::string> read_version_resource_text(std::span<const std::uint8_t> bytes) {
  // The order of the keys in this list decides, not their order in the file.
  for (const std::string_view key : {"ProductVersion", "FileVersion"}) {
    std::string value;
    switch (read_value_after(bytes, key, value)) {
      case ValueOutcome::found:
        return value;
      // An odd character under ProductVersion ends the search without a look at FileVersion.
      case ValueOutcome::refused:
        return std::nullopt;
      case ValueOutcome::next_key:
        break;
    }
  }
  return std::nullopt;
}

// "v1.0.0" is split into 1, 0, 0 and loses two zeros, leaving [1]. The list is never empty: an
// empty text yields one unreadable piece.
std::vector<std::uint32_t> normalise_version(std::string_view text) {
  text = strip_leading_v(trim_ascii(text));
  std::vector<std::uint32_t> numbers;
  while (true) {
    const std::size_t end = text.find_first_of(".,");
    numbers.push_back(version_piece(trim_ascii(text.substr(0, end))));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (numbers.size() > 1 && numbers.back() == 0) numbers.pop_back();
  return numbers;
}

std::string_view known_enhanced_plugin_sha256() { return BS_ENHANCED_SCCT_SHA256; }

EnhancedScctVersion classify_enhanced_version(std::span<const std::uint8_t> plugin_bytes) {
  return classify_enhanced_version(plugin_bytes, known_enhanced_plugin_sha256());
}

EnhancedScctVersion classify_enhanced_version(std::span<const std::uint8_t> plugin_bytes,
                                              std::string_view supported_sha256) {
  const auto text = read_version_resource_text(plugin_bytes);
  if (!text) {
    // Reached only without a usable version text. The digests are compared as text, so the case of
    // the letters matters; an empty one skips the hashing.
    if (!supported_sha256.empty() && sha256_hex(plugin_bytes) == supported_sha256) return EnhancedSupported{};
    return EnhancedUnrecognised{};
  }
  if (normalise_version(*text) == std::vector<std::uint32_t>{1}) return EnhancedSupported{};
  return EnhancedOther{std::string(strip_leading_v(*text))};
}

std::optional<EnhancedScctVersion> detect_enhanced_with_version(const std::filesystem::path& game_root) {
  const auto install = detect_enhanced_scct(game_root);
  if (!install) return std::nullopt;
  const auto bytes = read_whole(install->plugin_path);
  // The plugin was found but could not be read; nullopt would tell the caller that there is no
  // plugin.
  if (!bytes) return EnhancedUnrecognised{};
  return classify_enhanced_version({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
}

}  // namespace bs
