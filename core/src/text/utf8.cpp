/*
 * Converts text between UTF-8, UTF-16, UTF-32 and paths, and adds a few ASCII helpers. UTF-8 is
 * read through one decoder, which moves the caller's position on by at least one byte per call, so
 * the loops around it end. Code points are written through append_utf8, which turns whatever is no
 * scalar value into U+FFFD. A decoding fault and a real U+FFFD come back as the same value, so
 * callers that must tell them apart look at the bytes consumed.
 */
#include "text/utf8.h"

#include <fmt/format.h>

namespace bs {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at `pos`; gives the code point and advances, or gives
// U+FFFD and advances past the longest prefix that could have started a valid sequence.
char32_t decode_utf8(std::string_view s, std::size_t& pos) {
  // Needs pos < s.size(); the loops of the callers test this before each call.
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  // Bounds for the second byte only. A lead of 0xE0 or 0xF0 raises the lower one to refuse
  // overlong forms, and 0xF4 reduces the upper one to stay within U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    ++pos;
    return kReplacement;
  }
  std::size_t i = pos + 1;
  for (int k = 1; k < len; ++k, ++i) {
    if (i >= s.size()) {
      pos = i;
      return kReplacement;
    }
    const auto b = static_cast<unsigned char>(s[i]);
    const unsigned char min = (k == 1) ? lo : 0x80;
    const unsigned char max = (k == 1) ? hi : 0xBF;
    if (b < min || b > max) {
      // The byte that does not fit is not consumed, as it may start a character itself: after C3
      // 28 gives U+FFFD, the next call still reads 28 as "(".
      pos = i;
      return kReplacement;
    }
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  pos = i;
  return cp;
}

}  // namespace

void append_utf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string utf8_from_utf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      const char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
      append_utf8(out, cp);
      // Steps over the low half, which would otherwise be met alone and add a U+FFFD.
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      append_utf8(out, kReplacement);
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

std::u16string utf16_from_utf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t cp = decode_utf8(text, pos);
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      // decode_utf8 gives no surrogates, so one unit holds the whole character here.
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::u32string utf32_from_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) out.push_back(decode_utf8(text, pos));
  return out;
}

std::string utf8_from_utf32(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t cp : text) append_utf8(out, cp);
  return out;
}

std::optional<Utf8Fault> find_utf8_fault(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t start = pos;
    const char32_t cp = decode_utf8(bytes, pos);
    // The length alone does not prove a real U+FFFD: F0 9F 98 cut off at the end is also a
    // three-byte fault, so the bytes are compared as well.
    if (cp == kReplacement && !(pos - start == 3 && bytes.substr(start, 3) == "\xEF\xBF\xBD")) {
      // decode_utf8 stops just before the first byte that cannot continue the sequence, or at
      // the end of the bytes; a sequence with a lead byte that ran into the end is cut short.
      const auto lead = static_cast<unsigned char>(bytes[start]);
      // The lead is tested because a stray byte such as FF in last place also leaves pos at the
      // end, yet no further bytes could complete it.
      const bool incomplete = lead >= 0xC2 && lead <= 0xF4 && pos >= bytes.size();
      return Utf8Fault{start, pos - start, incomplete};
    }
  }
  return std::nullopt;
}

std::string Utf8Fault::describe() const {
  if (incomplete) return fmt::format("unvollstaendige UTF-8-Folge ab Byte {}", offset);
  return fmt::format("ungueltige UTF-8-Folge von {} Byte ab Byte {}", length, offset);
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t start = pos;
    const char32_t cp = decode_utf8(bytes, pos);
    if (cp == kReplacement && !(pos - start == 3 && bytes.substr(start, 3) == "\xEF\xBF\xBD")) {
      append_utf8(out, kReplacement);
    } else {
      // Copies the consumed bytes unchanged, so valid input comes out byte for byte; is_valid_utf8
      // depends on this.
      out.append(bytes.substr(start, pos - start));
    }
  }
  return out;
}

std::filesystem::path path_from_utf8(std::string_view text) {
#ifdef _WIN32
  const std::u16string wide = utf16_from_utf8(text);
  // wchar_t has 16 bits on Windows, so each UTF-16 unit becomes one wide character.
  return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
#else
  return std::filesystem::path(std::string(text));
#endif
}

std::string path_to_utf8(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::wstring& native = path.native();
  return utf8_from_utf16(std::u16string(native.begin(), native.end()));
#else
  // Native paths here are plain bytes and need not be UTF-8. Where a byte was replaced, the text
  // no longer leads back to the same file through path_from_utf8.
  return utf8_lossy(path.native());
#endif
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view trim_ascii(std::string_view text) {
  constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";
  const std::size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  // The result is a view into the caller's text and must not outlive it.
  return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

// Bytes outside A-Z are compared as they are, so letters beyond ASCII match only in the same case.
bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A fault never consists of the bytes EF BF BD, so replacing one always changes the text, and
// equality means that there was none. This builds a full copy of the input.
bool is_valid_utf8(std::string_view bytes) { return utf8_lossy(bytes) == bytes; }

bool is_valid_utf16(std::u16string_view units) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;  // a low surrogate without its high one
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return false;
      // Skips the low half of a checked pair, which the test for a lone low surrogate would
      // otherwise refuse.
      ++i;
    }
  }
  return true;
}

}  // namespace bs
