#pragma once
// Conversions between UTF-8 (the program's text everywhere), UTF-16 (Windows' text) and paths.
// Every conversion is lossy in the same way: what is not valid Unicode becomes U+FFFD.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bs {

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8_from_utf16(std::u16string_view text);

// UTF-8 to UTF-16; an invalid byte sequence becomes U+FFFD.
std::u16string utf16_from_utf8(std::string_view text);

// UTF-8 to Unicode scalar values and back, for code that counts characters; an invalid byte
// sequence becomes U+FFFD, and so does a value that is no scalar value.
std::u32string utf32_from_utf8(std::string_view text);
std::string utf8_from_utf32(std::u32string_view text);

// The first invalid UTF-8 sequence of some bytes: where it starts, how many bytes belong to it,
// and whether it is only cut short by the end of the bytes.
struct Utf8Fault {
  std::size_t offset = 0;
  std::size_t length = 0;
  bool incomplete = false;

  // "ungueltige UTF-8-Folge von {} Byte ab Byte {}" or "unvollstaendige UTF-8-Folge ab Byte {}".
  std::string describe() const;
};

// Nothing when the bytes are valid UTF-8 throughout, else their first fault.
std::optional<Utf8Fault> find_utf8_fault(std::string_view bytes);

// The bytes as UTF-8 with each invalid sequence replaced by U+FFFD (one per maximal bad part).
std::string utf8_lossy(std::string_view bytes);

// Whether the bytes are valid UTF-8, and whether the units are valid UTF-16 (every surrogate
// paired).
bool is_valid_utf8(std::string_view bytes);
bool is_valid_utf16(std::u16string_view units);

// Appends the UTF-8 form of one Unicode scalar value.
void append_utf8(std::string& out, char32_t code_point);

// A path from UTF-8 text, and a path's text (lossy) for messages and replies.
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

// ASCII-only case folding and comparison, used for entry names, INI sections and keys.
std::string ascii_lower(std::string_view text);
bool iequals_ascii(std::string_view a, std::string_view b);
// The text without the ASCII white space (space, tab, CR, LF, VT, FF) at both ends.
std::string_view trim_ascii(std::string_view text);

}  // namespace bs
