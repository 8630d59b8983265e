#pragma once
// UTF-8 <-> UTF-16 for the Win32 side of the platform layer (wchar_t is 16 bits on Windows).

#include <string>
#include <string_view>

#include "text/utf8.h"

namespace bs::platform {

inline std::wstring to_wide(std::string_view text) {
  const std::u16string wide = utf16_from_utf8(text);
  return std::wstring(wide.begin(), wide.end());
}

inline std::string from_wide(std::wstring_view text) {
  return utf8_from_utf16(std::u16string(text.begin(), text.end()));
}

}  // namespace bs::platform
