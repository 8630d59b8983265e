/*
 * Turns the bytes of a settings file into a list of text lines, answers queries by scanning that
 * list, changes single lines in it and writes it back as a whole file. Reading runs through one
 * bounded read, then decoding, then splitting, and the read functions differ only in how they
 * report failure. Queries and edits classify the lines afresh on every call with the same header
 * and key rules, so there is no parsed state that an edit could leave stale.
 */
#include "ini/ini.h"

#include <fmt/format.h>

#include <algorithm>

#include "fileio/io_reason.h"
#include "platform/file_prefix.h"
#include "platform/platform.h"
#include "text/utf8.h"

namespace bs {

namespace {

// Decodes the code point that ends at `end` in valid UTF-8 text; gives its start.
std::size_t previous_code_point(std::string_view text, std::size_t end, char32_t& cp) {
  // `end` must be above 0, or this subtraction wraps round; the trimming loop ensures it by
  // running only while `end > begin`.
  std::size_t start = end - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  const auto lead = static_cast<unsigned char>(text[start]);
  const std::size_t length = end - start;
  if (length == 1) {
    cp = lead;
  } else if (length > 4) {
    cp = 0xFFFD;  // stray continuation bytes in a caller's text
  } else {
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. For E3 80 80 the lead gives 3, and two shifts by six give 0x3000.
    cp = lead & (0xFF >> (length + 1));
    for (std::size_t i = start + 1; i < end; ++i) cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  }
  return start;
}

// Decodes forwards from `start`, which must lie inside the text. The lead byte alone decides the
// length, and `end` receives the position just after the code point.
char32_t next_code_point(std::string_view text, std::size_t start, std::size_t& end) {
  const auto lead = static_cast<unsigned char>(text[start]);
  std::size_t length = 1;
  if (lead >= 0xF0) {
    length = 4;
  } else if (lead >= 0xE0) {
    length = 3;
  } else if (lead >= 0xC0) {
    length = 2;
  }
  // A sequence cut off by the end of the text is shortened to the bytes that are there, so the
  // loop below never reads past the view.
  if (length > text.size() - start) length = text.size() - start;
  char32_t cp = length == 1 ? lead : lead & (0xFF >> (length + 1));
  for (std::size_t i = start + 1; i < start + length; ++i) cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  end = start + length;
  return cp;
}

// The Unicode White_Space property.
bool is_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

}  // namespace

// Trims the front first and then the back, which stops at `begin`: a text of nothing but white
// space ends as an empty view. The result points into the caller's text and is valid only as long
// as that text is.
std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = 0;
    if (!is_white_space(next_code_point(text, begin, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    char32_t cp = 0;
    const std::size_t start = previous_code_point(text, end, cp);
    if (!is_white_space(cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

namespace {

std::string_view trim(std::string_view text) { return trim_white_space(text); }

// The trimmed section name when the line is a header.
std::optional<std::string_view> header_name(std::string_view line) {
  const std::string_view t = trim(line);
  // The length test comes first because `front` and `back` need a non-empty view. For "[]" the cut
  // below takes zero characters and gives an empty name, which is still a header.
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return std::nullopt;
  return trim(t.substr(1, t.size() - 2));
}

// The order of the attempts matters. FF never occurs in valid UTF-8, so the first test takes no
// UTF-8 file away from the second, and Latin-1 comes last because it accepts every byte sequence.
std::string decode_text(std::span<const std::uint8_t> bytes) {
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    std::u16string units;
    units.reserve((bytes.size() - 2) / 2);
    // A last odd byte is ignored.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      // The low byte comes first: E9 00 becomes the unit 0x00E9.
      units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
    return utf8_from_utf16(units);
  }
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The lossy copy equals the bytes exactly when they are valid UTF-8.
  if (utf8_lossy(raw) == raw) return std::string(raw);
  std::string latin1;
  // A Latin-1 byte takes at most two bytes in UTF-8, so this space is enough.
  latin1.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) append_utf8(latin1, b);
  return latin1;
}

// The whole file: it is read up to one byte beyond `kMaxIniFileBytes`, whatever its size claims,
// so a file that grows while it is read is caught too. A path where nothing stands is no error
// and gives nothing.
std::expected<std::optional<std::vector<std::uint8_t>>, IniReadError> read_whole_file(
    const std::filesystem::path& path) {
  auto prefix = platform::read_file_prefix(path, kMaxIniFileBytes);
  if (!prefix) return std::unexpected(IniReadError{IniReadError::Kind::unreadable, prefix.error()});
  switch (prefix->kind) {
    case platform::FilePrefix::Kind::missing:
      return std::nullopt;
    case platform::FilePrefix::Kind::not_a_file:
      return std::unexpected(IniReadError{IniReadError::Kind::not_a_file, {}});
    case platform::FilePrefix::Kind::file:
      break;
  }
  // A file of exactly the limit passes; the one extra byte that may have been read is what shows a
  // longer one.
  if (prefix->bytes.size() > kMaxIniFileBytes) return std::unexpected(IniReadError{IniReadError::Kind::too_large, {}});
  // The bytes are a member of a local object, which a plain return would copy, so the move is
  // written out.
  return std::move(prefix->bytes);
}

}  // namespace

bool ascii_eq_ignore_case(std::string_view a, std::string_view b) { return iequals_ascii(a, b); }

IniLines decode_ini_bytes(std::span<const std::uint8_t> bytes) {
  const std::string text = decode_text(bytes);
  // `rest` and each `line` are views into `text`, and only `emplace_back` makes copies. Marks are
  // removed after decoding, so a Latin-1 file that starts with the bytes EF BB BF keeps them as
  // three letters.
  std::string_view rest = text;
  static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  while (rest.starts_with(kByteOrderMark)) rest.remove_prefix(kByteOrderMark.size());

  IniLines lines;
  while (!rest.empty()) {
    const std::size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    // What follows the LF becomes the rest. After "a\n" it is empty and the loop ends with one
    // line, while "\n" alone still gives one empty line.
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    while (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
  }
  return lines;
}

IniLines read_ini_lines(const std::filesystem::path& path) {
  auto lines = read_ini_file(path);
  if (!lines) return {};
  return std::move(*lines);
}

std::expected<IniLines, IniReadError> read_ini_file(const std::filesystem::path& path) {
  // Two levels of absence: an empty outer value is a read error, an empty inner one means that
  // nothing stands at the path.
  const auto bytes = read_whole_file(path);
  if (!bytes) return std::unexpected(bytes.error());
  if (!*bytes) return IniLines{};
  return decode_ini_bytes(**bytes);
}

std::string ini_read_error_message(const std::filesystem::path& path, const IniReadError& error) {
  const std::string file = path_to_utf8(path);
  switch (error.kind) {
    case IniReadError::Kind::not_a_file:
      return fmt::format(
          "{} is not a plain file (a folder, a device or a pipe stands there), so the settings in it "
          "cannot be read. Nothing was changed; delete or replace it, then try again.",
          file);
    case IniReadError::Kind::too_large:
      return fmt::format(
          "{} holds more than {} bytes, more than any settings file of this program, so it was not "
          "read. Nothing was changed; delete or replace that file, then try again.",
          file, kMaxIniFileBytes);
    case IniReadError::Kind::unreadable:
      break;
  }
  // An error code of zero counts as false here, so a failure without a system error gets the
  // general wording.
  const std::string why = error.error ? io_reason_text(error.error, platform::io_error_text(error.error))
                                      : std::string("it could not be read whole");
  return fmt::format(
      "{} could not be read ({}), so the settings in it are not known. Nothing was changed; close "
      "the program that holds that file open, or give your account the right to read it, then try "
      "again.",
      file, why);
}

std::optional<std::string> unreadable_ini_file(std::span<const std::filesystem::path> paths) {
  for (const std::filesystem::path& path : paths) {
    // Only the outcome of the read is used and the lines are dropped. A missing file reads as an
    // empty list and so does not stop the scan.
    if (const auto lines = read_ini_file(path); !lines) return ini_read_error_message(path, lines.error());
  }
  return std::nullopt;
}

std::optional<std::uint64_t> oversized_ini_file(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  // `file_size` gives the largest possible value when it fails, which would look like a huge file,
  // so `ec` is tested first.
  if (ec || size <= kMaxIniFileBytes) return std::nullopt;
  return size;
}

std::optional<IniEntry> parse_ini_key_value(std::string_view line) {
  const std::string_view t = trim(line);
  // The first character is judged after trimming, so an indented "  ;k=v" is a comment too.
  if (t.starts_with('#') || t.starts_with(';') || t.starts_with('[')) return std::nullopt;
  const std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  // Only the first "=" splits: "Width = 800 = wide" gives the key "Width" and the value "800 =
  // wide". The key may be empty.
  return IniEntry{std::string(trim(t.substr(0, eq))), std::string(trim(t.substr(eq + 1)))};
}

namespace {

// Hands every key-value entry under a header named `section` (letter case ignored) to `visit`,
// in file order and through every block of that name, until `visit` answers true.
template <typename Visit>
void visit_section_entries(const IniLines& lines, std::string_view section, Visit visit) {
  // Starts false so that lines above the first header are skipped. Each header sets it anew, which
  // lets a later block of the same name switch it on again.
  bool inside = false;
  for (const std::string& line : lines) {
    if (const auto name = header_name(line)) {
      inside = ascii_eq_ignore_case(*name, section);
      continue;
    }
    if (!inside) continue;
    // `entry` holds copies of its texts, so a visitor may move out of it without touching `lines`.
    if (auto entry = parse_ini_key_value(line); entry && visit(*entry)) return;
  }
}

}  // namespace

std::optional<std::string> ini_get(const IniLines& lines, std::string_view section, std::string_view key) {
  std::optional<std::string> value;
  visit_section_entries(lines, section, [&](IniEntry& entry) {
    if (!ascii_eq_ignore_case(entry.key, key)) return false;
    value = std::move(entry.value);
    // Ends the scan at the first match, so later duplicates do not count.
    return true;
  });
  return value;
}

std::vector<IniEntry> ini_section_entries(const IniLines& lines, std::string_view section) {
  std::vector<IniEntry> entries;
  visit_section_entries(lines, section, [&](IniEntry& entry) {
    entries.push_back(std::move(entry));
    // Never asks to stop, so the scan reaches every block of the section.
    return false;
  });
  return entries;
}

// Also true for a header without any key lines, which `ini_section_entries` cannot tell from a
// missing section.
bool ini_has_section(const IniLines& lines, std::string_view section) {
  return std::ranges::any_of(lines, [&](const std::string& line) {
    const auto name = header_name(line);
    return name && ascii_eq_ignore_case(*name, section);
  });
}

void ini_set(IniLines& lines, std::string_view section, std::string_view key, std::string_view value) {
  std::string new_line(key);
  new_line += '=';
  new_line += value;

  // Stays at `lines.size()` when no header matches, which the test after the loop takes as a
  // missing section.
  std::size_t header = 0;
  while (header < lines.size()) {
    const auto name = header_name(lines[header]);
    if (name && ascii_eq_ignore_case(*name, section)) break;
    ++header;
  }
  if (header == lines.size()) {
    std::string header_line = "[";
    header_line += section;
    header_line += ']';
    lines.push_back(std::move(header_line));
    lines.push_back(std::move(new_line));
    return;
  }

  // Only the first block is edited; a new key goes after its last non-blank line, so blank
  // lines that separate it from the next section stay below the new key.
  std::size_t insert_at = header + 1;
  for (std::size_t i = header + 1; i < lines.size(); ++i) {
    // Stops at any header, even one of the same name. A key that stands only in a later block is
    // therefore added to this one, where `ini_get` finds it first.
    if (header_name(lines[i])) break;
    if (const auto entry = parse_ini_key_value(lines[i]); entry && ascii_eq_ignore_case(entry->key, key)) {
      lines[i] = std::move(new_line);
      return;
    }
    // For "[a]", "x=1", "; note", "", "", "[b]" this moves from 1 to 2 and then 3, and the blank
    // lines leave it there, so the new key lands right below the note.
    if (!trim(lines[i]).empty()) insert_at = i + 1;
  }
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert_at), std::move(new_line));
}

std::string ini_text(const IniLines& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  // A list of one empty line gives an empty text, the same as no lines at all; two empty lines
  // give two line ends.
  if (!text.empty()) text += "\r\n";
  return text;
}

std::expected<void, std::error_code> write_ini_lines(const std::filesystem::path& path, const IniLines& lines) {
  // A bare file name has no parent folder, so there is nothing to create.
  if (path.has_parent_path()) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return std::unexpected(error);
  }
  const std::string text = ini_text(lines);
  const std::error_code error = platform::write_file_replacing(
      path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (error) return std::unexpected(error);
  return {};
}

// Differs from the overload above in that both the folder creation and the replacing write go
// through `ops`; the text is built the same way.
std::expected<void, std::error_code> write_ini_lines(const std::filesystem::path& path, const IniLines& lines,
                                                     FileOps& ops) {
  if (path.has_parent_path()) {
    if (const std::error_code error = ops.create_folders(path.parent_path())) return std::unexpected(error);
  }
  const std::string text = ini_text(lines);
  const std::error_code error = platform::write_file_replacing(
      path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), ops);
  if (error) return std::unexpected(error);
  return {};
}

}  // namespace bs
