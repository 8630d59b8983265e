#pragma once
// The name another program gives its Windows DLL in the file's version resource (VS_VERSIONINFO:
// the product name, else the file description), read from the file's bytes alone: the PE headers,
// the section table, the resource directory and the version block, each offset, count and length
// checked against the bytes. The DLL is never loaded. Used to tell the player which of their own
// fixes (DSOAL, an ASI loader, a Direct3D wrapper) stands where the spindle goes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace bs {

// The product name of the image's version resource, else its file description, shown plainly: one
// line of printable characters (line breaks, other controls and invisible format characters
// become blanks, each run of blanks one space), a double quote as an apostrophe and a backslash
// as a slash, trimmed, at most 60 characters; nothing for bytes that are not a Windows program
// image (PE32 or PE32+), one without a version resource, or one whose resource is damaged.
std::optional<std::string> program_name_in(std::span<const std::uint8_t> bytes);

// The same for the file at `path`; nothing when it cannot be read.
std::optional<std::string> program_name_of(const std::filesystem::path& path);

// A file named for the player with the name its version resource gives, set in quotes as the
// file's own claim ("System\dsound.dll (calls itself "DSOAL")"); the path alone without a name.
std::string path_with_program_name(std::string_view path, std::string_view program);

}  // namespace bs
