#pragma once
// A small but real 32-bit Windows DLL of another program, as a game's own d3d9.dll or dsound.dll
// (or another program's wrapper in their place) is: a PE32 image for x86 with the DLL flag, a
// data section and, where a product is given, a version resource (VS_VERSIONINFO with its fixed
// part and a string table) naming that product. Every text gives a file of its own, and the text
// can be read back from it, so that tests can write and compare such files by their texts.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "testkit/files.h"

namespace bs::testkit {

// The DLL carrying `text`. With a product, its version resource names it (ProductName,
// FileDescription, CompanyName) with the version "1.0.0.0"; without one it has no version
// resource at all.
Bytes other_program_dll(std::string_view text, std::string_view product = {});

// The text of a DLL written by `other_program_dll`, when the bytes are exactly such a DLL (any
// byte changed, cut or added gives nothing).
std::optional<std::string> other_program_dll_text(std::span<const std::uint8_t> bytes);

}  // namespace bs::testkit
