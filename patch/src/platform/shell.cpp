/*
 * Builds the filter list the open-file dialog reads: NUL-ended label and pattern pairs, closed by
 * one extra NUL.
 */
#include "platform/shell.h"

namespace bs::platform {

std::string file_dialog_filter(std::string_view type_name, std::string_view pattern) {
  std::string filter;
  for (const std::string_view part : {type_name, pattern, std::string_view("All files"), std::string_view("*.*")}) {
    filter.append(part);
    filter.push_back('\0');
  }
  filter.push_back('\0');
  return filter;
}

}  // namespace bs::platform
