#pragma once
// Taking one file out of a Double Agent "linear load" file (.lin). Such a file holds many game
// files one after another, each as a header ("X", length as u32, "X", then a relative path that
// begins "..\"), the same six-byte size mark again, four bytes, and then chunks: a ten-byte head
// (u32 start, "X", u32 end, "X") followed by the bytes that belong at start .. end of the file.
// The scan finds the file by its name, so a .lin needs no directory to be read.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bs {

// The file named `name` (compared as exact bytes) out of the .lin: a buffer of the length its
// header gives, zero wherever no chunk wrote. An occurrence of the name that is not preceded by
// a proper header (a path list, a text) is skipped. Errors, in English since they reach the user
// as the detail of a failed build: "{} is not in the .lin file" (name), "a file header without
// its size mark", and "{}: its length {} is larger than the whole .lin file ({} bytes)" for a
// header whose length exceeds the whole .lin, which only a damaged file gives.
std::expected<std::vector<std::uint8_t>, std::string> find_in_lin(std::span<const std::uint8_t> lin,
                                                                  std::string_view name);

}  // namespace bs
