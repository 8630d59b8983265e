#pragma once
// What the window asks of the shell: the system's open-file dialog and opening a web page, a
// link or a program. Only the window's thread calls these; both run a modal loop of their own
// that keeps dispatching the window's messages. The native build has neither: its dialog is
// always cancelled and it opens nothing.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bs::platform {

// The open-file dialog owned by the window (GetOpenFileNameW): the filter "type_name"
// (pattern) then "All files" (*.*), the first selected, the system's choice of folder, and only
// an existing file can be picked. Nothing when the user cancels or the dialog fails.
std::optional<std::filesystem::path> open_file_dialog(std::uintptr_t owner, std::string_view title,
                                                      std::string_view type_name, std::string_view pattern);

// The filter list of that dialog in its UTF-8 form: "name", pattern, "All files", "*.*", each
// ended by a NUL, and one NUL more to end the list.
std::string file_dialog_filter(std::string_view type_name, std::string_view pattern);

// Asks the shell to open the target with the verb "open" (ShellExecuteW, shown normally), in
// the working folder when one is given. Gives nothing when the shell took it, else why it did not
// in English ("the file was not found", "no program is set to open it", ...).
std::optional<std::string> shell_open(std::uintptr_t owner, std::string_view target,
                                      const std::optional<std::filesystem::path>& folder);

}  // namespace bs::platform
