#include "spindel/spindle_mark.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "spindel/spindle_files.h"

namespace bs {

namespace {

std::uint32_t u16_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8);
}

std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return u16_at(bytes, at) | (u16_at(bytes, at + 2) << 16);
}

// A 32-bit x86 Windows DLL: "MZ", the PE signature where the header points, machine 0x14C and
// the DLL flag.
bool is_pe32_dll(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 0x40 || bytes[0] != 'M' || bytes[1] != 'Z') return false;
  const std::size_t pe = u32_at(bytes, 0x3C);
  if (pe > bytes.size() || bytes.size() - pe < 24) return false;
  if (bytes[pe] != 'P' || bytes[pe + 1] != 'E' || bytes[pe + 2] != 0 || bytes[pe + 3] != 0) return false;
  constexpr std::uint32_t kMachineI386 = 0x014C;
  constexpr std::uint32_t kFileDll = 0x2000;
  return u16_at(bytes, pe + 4) == kMachineI386 && (u16_at(bytes, pe + 22) & kFileDll) != 0;
}

// ASCII text as the version resource stores it: UTF-16LE, ended by a NUL unit.
std::vector<std::uint8_t> utf16z(std::string_view text) {
  std::vector<std::uint8_t> out;
  for (const char c : text) {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(0);
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

// Where the value of the version string `key` begins: after the key, its NUL and the zero
// padding that aligns the value to four bytes. Each place the key stands is tried.
std::vector<std::size_t> values_of(std::span<const std::uint8_t> bytes, std::string_view key) {
  const std::vector<std::uint8_t> pattern = utf16z(key);
  std::vector<std::size_t> values;
  for (auto it = bytes.begin();;) {
    it = std::search(it, bytes.end(), pattern.begin(), pattern.end());
    if (it == bytes.end()) break;
    std::size_t at = static_cast<std::size_t>(it - bytes.begin()) + pattern.size();
    if (at + 2 <= bytes.size() && bytes[at] == 0 && bytes[at + 1] == 0) at += 2;
    values.push_back(at);
    ++it;
  }
  return values;
}

bool value_is(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view text) {
  const std::vector<std::uint8_t> pattern = utf16z(text);
  return bytes.size() - at >= pattern.size() && std::equal(pattern.begin(), pattern.end(), bytes.begin() + at);
}

// The printable ASCII text of a value, up to its NUL; nothing for anything else.
std::string ascii_value(std::span<const std::uint8_t> bytes, std::size_t at) {
  constexpr std::size_t kLongest = 32;
  std::string text;
  for (; at + 1 < bytes.size() && text.size() <= kLongest; at += 2) {
    const std::uint32_t unit = u16_at(bytes, at);
    if (unit == 0) return text;
    if (unit < 0x20 || unit > 0x7E) return {};
    text += static_cast<char>(unit);
  }
  return {};
}

// The mark of the bytes' own version resource.
std::optional<SpindleMark> resource_mark(std::span<const std::uint8_t> bytes) {
  const std::vector<std::size_t> products = values_of(bytes, "ProductName");
  if (std::ranges::none_of(products, [&](std::size_t at) { return value_is(bytes, at, "Brisca Spindle"); })) {
    return std::nullopt;
  }
  SpindleMark mark;
  for (const std::size_t at : values_of(bytes, "ProductVersion")) {
    mark.version = ascii_value(bytes, at);
    if (!mark.version.empty()) break;
  }
  return mark;
}

// Whether the bytes are one of this program's images cut short: its start, headers included (so
// that nothing but a DLL's own beginning matches), and shorter than the image.
const SpindleFile* cut_image_of(std::span<const std::uint8_t> bytes) {
  for (const SpindleFile& file : spindle_files()) {
    if (bytes.size() < file.bytes.size() && std::equal(bytes.begin(), bytes.end(), file.bytes.begin())) return &file;
  }
  return nullptr;
}

}  // namespace

std::optional<SpindleMark> spindle_mark(std::span<const std::uint8_t> bytes) {
  if (!is_pe32_dll(bytes)) return std::nullopt;
  if (auto mark = resource_mark(bytes)) return mark;
  const SpindleFile* image = cut_image_of(bytes);
  if (image == nullptr) return std::nullopt;
  SpindleMark mark = resource_mark(image->bytes).value_or(SpindleMark{});
  mark.cut_short = true;
  return mark;
}

bool is_spindle_file(std::span<const std::uint8_t> bytes, std::string_view digest,
                     std::span<const std::string> spindle_digests) {
  return std::ranges::find(spindle_digests, digest) != spindle_digests.end() || spindle_mark(bytes).has_value();
}

std::optional<SpindleMark> spindle_mark_of(const std::filesystem::path& path) {
  const auto bytes = platform::read_file(path);
  if (!bytes) return std::nullopt;
  return spindle_mark(*bytes);
}

std::string spindle_version_words(const SpindleMark& mark) {
  const std::string_view cut = mark.cut_short ? ", cut short" : "";
  if (mark.version.empty()) return fmt::format("the spindle's file of another version{}", cut);
  return fmt::format("the spindle's file of version {}{}", mark.version, cut);
}

}  // namespace bs
