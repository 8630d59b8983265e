#pragma once
// The failure texts of the game-file readers, the container and the older tool's undo as a user
// reads them. The readers and the content build keep their own texts (German messages, debugging forms such as
// `Lese(Ende { offset: 99, brauche: 9, habe: 1 })`), which their tests and reports rely on; where
// such a text reaches a reply, a note or the window, it goes through here and comes out as an
// English clause: what is wrong, in which object, at which offset. One table holds every form
// of the package, static mesh, skeletal mesh, texture, DDS and Double Agent readers.

#include <optional>
#include <string>
#include <string_view>

namespace bs {

// The English clause for a reader's failure text, for example "in FN2000_SAM_Sniper, a vertex
// count of -772138 is out of range"; nothing when the text is none of the table's forms.
std::optional<std::string> english_reader_error(std::string_view text);

// Whether the text is a system text that no player should read: an error value in its debugging
// form (KeinPaket("..."), Ende { ... }) or a German text of the readers, the container, the older
// tool's undo or the content build. Every reply, note and line of the window is held to it by the
// tests.
bool is_system_text(std::string_view text);

// What a system text that the table does not know becomes.
inline constexpr std::string_view kUnknownSystemText = "its data is not as this version reads it";

// The English clause; for a text the table does not know, the text as it is when it is English
// already, else `kUnknownSystemText`.
std::string english_detail(std::string_view text);

// The sentence with the text of each "(detail: ...)" in it made English.
std::string with_english_details(std::string_view sentence);

}  // namespace bs
