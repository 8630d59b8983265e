#pragma once
// The INI engine of the installer's own files (install.ini, BriscaSpindle.ini, launcher.ini).
// A document is the ordered list of its text lines; queries scan the lines and an edit changes,
// inserts or appends single lines, so comments, blank lines, keys nobody asks for and lines
// that are not understood all survive a read-edit-write cycle unchanged.
//
// Line classes, always judged on the line trimmed of Unicode white space:
//   section header  "[name]" (at least two characters); the name is trimmed, "[]" is valid;
//   key line        not starting with "#", ";" or "[", containing "="; key and value are the
//                   trimmed texts before and after the first "=" (no quoting, no end comments);
//   anything else   kept and never interpreted.
// Key lines above the first header belong to no section and are never found. Sections and keys
// compare with ASCII case folding only.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "loose/file_ops.h"

namespace bs {

using IniLines = std::vector<std::string>;

struct IniEntry {
  std::string key;
  std::string value;

  friend bool operator==(const IniEntry&, const IniEntry&) = default;
};

// Equal length and equal bytes after mapping A-Z to a-z; bytes 0x80 and above match exactly.
bool ascii_eq_ignore_case(std::string_view a, std::string_view b);

// The text without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

// Decodes a file's bytes into lines: UTF-16LE when they start with FF FE, else UTF-8 when the
// whole file is valid UTF-8, else Latin-1. Leading U+FEFF marks are dropped; lines split at LF,
// each losing the CRs at its end; a final LF does not start an empty line.
IniLines decode_ini_bytes(std::span<const std::uint8_t> bytes);

// The largest settings, launcher or selection file the program reads. Real ones hold a few dozen
// lines; a file far larger is no file of ours, and reading it whole could exhaust the memory.
inline constexpr std::uint64_t kMaxIniFileBytes = 1'048'576;

// Reads and decodes a whole file. A file that cannot be read (missing, locked, a folder) gives
// no lines: callers treat it like a missing file. So does a file larger than
// `kMaxIniFileBytes`, of which no more than that is ever read. For the window's own display
// only: what decides an install reads through `read_ini_file`.
IniLines read_ini_lines(const std::filesystem::path& path);

// Why a settings file that is there could not be read whole.
struct IniReadError {
  enum class Kind : std::uint8_t {
    unreadable,  // opening or reading it failed (held by another program, no right to read it)
    not_a_file,  // a folder, a device or a pipe, whose bytes are no settings
    too_large,   // more than `kMaxIniFileBytes`, also when it grew past that while it was read
  };
  Kind kind = Kind::unreadable;
  std::error_code error;  // unreadable: the system's error, where it gave one
};

// Reads and decodes a whole file; a file that is not there (nor a link at its place) gives no
// lines. Anything else that cannot be read whole is an error, never taken for an empty file: a
// device or a pipe is not even opened, and no more than `kMaxIniFileBytes` + 1 bytes are read.
std::expected<IniLines, IniReadError> read_ini_file(const std::filesystem::path& path);

// The message for a settings file that could not be read: it names the file, says why, that
// nothing was changed and what to do.
std::string ini_read_error_message(const std::filesystem::path& path, const IniReadError& error);

// Every file of `paths` read through `read_ini_file`: the message of the first that cannot be
// read, nothing when all can (or are not there).
std::optional<std::string> unreadable_ini_file(std::span<const std::filesystem::path> paths);

// The size of `path` when it is a file larger than `kMaxIniFileBytes` (which `read_ini_lines`
// does not read); nothing otherwise, a missing or unreadable file included.
std::optional<std::uint64_t> oversized_ini_file(const std::filesystem::path& path);

// The key-line rule for one line.
std::optional<IniEntry> parse_ini_key_value(std::string_view line);

// The value of the first key line, in file order, with that key in any block of that section.
std::optional<std::string> ini_get(const IniLines& lines, std::string_view section, std::string_view key);

// Every key line of every block of the section, in file order, duplicates included.
std::vector<IniEntry> ini_section_entries(const IniLines& lines, std::string_view section);

// Whether a header of the section is among the lines (letter case ignored).
bool ini_has_section(const IniLines& lines, std::string_view section);

// Sets "key=value" in the first block of the section: replaces the first line with that key,
// or inserts after the block's last non-blank line (after the header when there is none), or
// appends "[section]" and the line at the end when the section is missing.
void ini_set(IniLines& lines, std::string_view section, std::string_view key, std::string_view value);

// The file text: lines joined with CR LF, one CR LF at the end unless the text is empty.
std::string ini_text(const IniLines& lines);

// Writes the lines as UTF-8 with CR LF as the whole new content of the file, creating missing
// parent folders. The bytes go to a temporary file in the same folder (extension "bs-tmp")
// which then replaces the file, so a failure never leaves a half-written file behind.
std::expected<void, std::error_code> write_ini_lines(const std::filesystem::path& path, const IniLines& lines);
// The same through `ops` (the operations anchored at the game folder, for a file in it): the
// missing folders and the file are made through them, so nothing is written through a link.
std::expected<void, std::error_code> write_ini_lines(const std::filesystem::path& path, const IniLines& lines,
                                                     FileOps& ops);

}  // namespace bs
