#pragma once
// How a message names a link that the tool refuses to act through: where the link stands and
// where it leads, so that the user can tell which of the two is theirs to keep. The step to take
// is the message's own: it never asks to remove the only copy of an original, which may be what
// the link leads to.

#include <filesystem>
#include <optional>
#include <string>

namespace bs {

// "<link>, a link to <target>", or "<link>, a link that leads nowhere" when nothing is found at
// its end (a broken link).
std::string named_link(const std::filesystem::path& link);

// Where the link leads, when something is there.
std::optional<std::filesystem::path> link_target(const std::filesystem::path& link);

}  // namespace bs
