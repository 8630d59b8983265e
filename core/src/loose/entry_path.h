#pragma once
// Container entry names as paths under a folder. Entry names come from the container and from
// the build, so they are outside input: a name is joined only when every part of it is a plain
// name that stays inside the folder, on Windows as well as here.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace bs {

// The path of the entry under `base`, or "{}: not a plain relative entry path" with the name as
// given. Forward slashes count as backslashes. Refused: an empty name, a drive letter and colon or
// two separators at the start, a separator at the start, a lone dot as the first part, a two-dot
// part anywhere, and parts that Windows would turn into something else: parts of only dots and
// blanks (Windows trims trailing dots and blanks, so ".. " becomes ".."), device names (CON, NUL,
// COM1, ... with any extension) and parts holding a control character (a NUL cuts the path short)
// or a colon (a drive or an alternate data stream).
// Empty parts and single dots after the first part are accepted and kept as written.
std::expected<std::filesystem::path, std::string> join_entry_path(const std::filesystem::path& base,
                                                                  std::string_view name);

// Whether `name` passes the rules of `join_entry_path` (with "/" counting as "\"): a relative
// path whose every part is a plain name that stays inside the folder it is joined onto.
bool is_plain_relative_entry(std::string_view name);

// "{}: {}" with an entry name and an error text.
std::string path_error_text(std::string_view name, std::string_view error);

// The temporary file a loose file is written through: the path with its extension replaced by
// "bs-tmp" (appended when it has none), in the same folder.
std::filesystem::path loose_temp_path(const std::filesystem::path& target);

}  // namespace bs
