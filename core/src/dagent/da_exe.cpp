/*
 * Decides whether a file is the Double Agent program. The file is read whole, must pass the
 * Windows header check, and is then compared with the known release by size and SHA-256; if that
 * fails or no release is known, embedded texts are counted and three are enough. The result is
 * either a filled record or a German message, and the overloads without a release pass in the one
 * built into the program.
 */
#include "dagent/da_exe.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <new>
#include <system_error>
#include <vector>

#include "sha256/sha256.h"
#include "text/utf8.h"

namespace bs {

namespace {

constexpr std::string_view kKnownName = "Splinter Cell: Double Agent (SplinterCell4.exe)";
constexpr std::string_view kTracedName = "Splinter Cell: Double Agent";

// Texts that only Double Agent's program carries: its debug-symbol file name, a tracking
// function name, and the debug names of its two texture archives.
constexpr std::string_view kMarkers[] = {
    "SplinterCell4.pdb",
    "SCDA_DemoTracking",
    "HighResTex\\CommonTex.dbg",
    "LowResTex\\CommonTex_S.dbg",
};
// Its save folder, stored as UTF-16LE text.
constexpr std::u16string_view kSavePath = u"\\Ubisoft\\SplinterCell4\\Save";

// Puts the value together byte by byte, so the host's byte order does not matter: 80 00 00 00 in
// hex gives 128. The caller must make sure that four bytes exist from `at`.
std::uint32_t read_u32le(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Looks through all the bytes, whatever section the text lies in, and needs an exact match, case
// included.
bool contains(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> needle) {
  const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());
  return std::search(bytes.begin(), bytes.end(), searcher) != bytes.end();
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Low byte first, so 'S' becomes 53 00 in hex.
std::vector<std::uint8_t> utf16le_bytes(std::u16string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() * 2);
  for (const char16_t unit : text) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return out;
}

// The whole file, or the reason it could not be read.
std::expected<std::vector<std::uint8_t>, std::string> read_whole_file(const std::filesystem::path& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return std::unexpected(ec.message());
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(std::make_error_code(std::errc::io_error).message());
  try {
    // The allocation stands inside the try because the size comes straight from the file system
    // and may exceed the memory. An empty file passes here and is turned down later by the header
    // check.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A short read, for instance when the file shrank after its size was taken, is an error;
    // otherwise the zero-filled rest would go into the digest.
    if (static_cast<std::uintmax_t>(in.gcount()) != size) {
      return std::unexpected(std::make_error_code(std::errc::io_error).message());
    }
    return bytes;
  } catch (const std::bad_alloc&) {
    // A file far larger than any program the user could mean; refuse it instead of failing hard.
    return std::unexpected(std::make_error_code(std::errc::not_enough_memory).message());
  }
}

}  // namespace

bool is_windows_program(std::span<const std::uint8_t> bytes) {
  // The offset field takes up bytes 60 to 63. The minimum of 64 also keeps size() - 4 below from
  // wrapping.
  if (bytes.size() < 64 || bytes[0] != 'M' || bytes[1] != 'Z') return false;
  const std::uint32_t pe_offset = read_u32le(bytes, 60);
  // Subtracting from the size avoids pe_offset + 4, which would wrap to 3 for 0xFFFFFFFF. In 80
  // bytes the last offset accepted is 76.
  if (pe_offset > bytes.size() - 4) return false;
  return bytes[pe_offset] == 'P' && bytes[pe_offset + 1] == 'E' && bytes[pe_offset + 2] == 0 &&
         bytes[pe_offset + 3] == 0;
}

int da_trace_score(std::span<const std::uint8_t> bytes) {
  int score = 0;
  for (const std::string_view marker : kMarkers) {
    // A marker adds one however often it occurs.
    if (contains(bytes, as_bytes(marker))) ++score;
  }
  // The temporary vector lives until the whole condition is evaluated, so the span made from it
  // stays valid during the search.
  if (contains(bytes, utf16le_bytes(kSavePath))) ++score;
  return score;
}

std::expected<DaExeInfo, std::string> recognise_da_exe(std::string_view path_text, std::span<const std::uint8_t> bytes,
                                                       const std::optional<DaKnownRelease>& known) {
  if (!is_windows_program(bytes)) return std::unexpected(fmt::format("{} ist keine Windows-Programmdatei", path_text));
  DaExeInfo info;
  info.path = std::string(path_text);
  info.size = bytes.size();
  // Computed even when no release is known, because the record carries the digest in both cases.
  info.digest = sha256(bytes);
  // Size and digest must both match. A mismatch is no refusal yet: a different release can still
  // be recognised by its traces below.
  if (known && known->size == info.size && iequals_ascii(digest_text(info.digest), known->sha256)) {
    info.display_name = std::string(kKnownName);
    info.heuristic = false;
    return info;
  }
  // With the save path two markers suffice, without it three are needed.
  if (da_trace_score(bytes) >= 3) {
    info.display_name = std::string(kTracedName);
    info.heuristic = true;
    return info;
  }
  return std::unexpected(fmt::format("{} ist nicht die Programmdatei von Splinter Cell: Double Agent", path_text));
}

std::expected<DaExeInfo, std::string> recognise_da_exe(std::string_view path_text,
                                                       std::span<const std::uint8_t> bytes) {
  return recognise_da_exe(path_text, bytes, built_in_da_release());
}

std::expected<DaExeInfo, std::string> check_da_exe_file(const std::filesystem::path& path,
                                                        const std::optional<DaKnownRelease>& known) {
  const std::string path_text = path_to_utf8(path);
  const auto bytes = read_whole_file(path);
  if (!bytes) return std::unexpected(fmt::format("{}: {}", path_text, bytes.error()));
  return recognise_da_exe(path_text, *bytes, known);
}

std::expected<DaExeInfo, std::string> check_da_exe_file(const std::filesystem::path& path) {
  return check_da_exe_file(path, built_in_da_release());
}

}  // namespace bs
