#pragma once
// The check that keeps the installer's file operations from being led out of the game folder
// through a symbolic link or junction planted inside it (the install and the removal may run
// with administrator rights, and the game folder may be writable by others).

#include <filesystem>
#include <system_error>

namespace bs {

// Refuses `path` (a path under `root`) when any level of it below `root` is a symbolic link or
// junction, with `platform::link_refused_error()`; empty when the path may be used.
std::error_code check_no_link_below(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace bs
