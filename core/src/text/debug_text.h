#pragma once
// The quoted form of a text inside debugging forms of error values, such as
// Unplausibel("Namenslaenge 2000"): double quotes around it, with quotes, backslashes and
// control characters escaped the way such forms are read back by people and scripts.

#include <string>
#include <string_view>

namespace bs {

// "..." with \" \\ \n \r \t \0 and \u{XX} for other control characters; the text is taken as
// UTF-8 and invalid sequences become U+FFFD.
std::string debug_quoted(std::string_view text);

}  // namespace bs
