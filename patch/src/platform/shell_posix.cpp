// No shell here: the dialog is always cancelled and nothing is opened.
#include "platform/shell.h"

namespace bs::platform {

std::optional<std::filesystem::path> open_file_dialog(std::uintptr_t, std::string_view, std::string_view,
                                                      std::string_view) {
  return std::nullopt;
}

std::optional<std::string> shell_open(std::uintptr_t, std::string_view, const std::optional<std::filesystem::path>&) {
  return std::nullopt;
}

}  // namespace bs::platform
