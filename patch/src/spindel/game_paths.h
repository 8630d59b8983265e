#pragma once
// The checks that keep the installer's file operations inside the game folder: no symbolic link
// or junction planted inside it may lead them elsewhere (the install and the removal may run
// with administrator rights, and the game folder may be writable by others), no path may leave
// it, and no path may be longer than Windows can open.

#include <filesystem>
#include <optional>
#include <system_error>

namespace bs {

// Refuses `path` (a path under `root`) when any level of it below `root` is a link by the one rule
// of the checked file operations (`checked::classify`: a symbolic link, junction or mount point,
// Wine's Unix link; not a cloud or deduplicated entry), with `platform::link_refused_error()`; and
// a path that does not lie below `root` by its text with `outside_game_folder_error()`. Empty when the path may be
// used. Levels below the first one that does not exist are not looked at: nothing there can be a
// link.
std::error_code check_no_link_below(const std::filesystem::path& root, const std::filesystem::path& path);

// The first level of `path` below `root` that is a link (see `check_no_link_below`), if any.
std::optional<std::filesystem::path> first_link_level(const std::filesystem::path& root,
                                                      const std::filesystem::path& path);

// The error of a path that leads out of the game folder.
std::error_code outside_game_folder_error();

// Whether `path` lies below `root` by its text alone: after "." and ".." are resolved the
// levels of `root` come first, followed by at least one more. Nothing on the disk is asked.
bool lies_below(const std::filesystem::path& root, const std::filesystem::path& path);

// The longest path the program's file calls accept on Windows: MAX_PATH (260) less the
// terminating NUL, counted in UTF-16 units. The program uses plain Win32 paths, so a longer one
// can never be opened, created or removed there.
inline constexpr std::size_t kMaxPathLength = 259;

// Whether the path is longer than `kMaxPathLength` UTF-16 units in its plain spelling: a "\\?\"
// or "\\.\" prefix is not counted, so a game folder named with one or without is held to the same
// limit by the install, the verification and the removal. The install refuses a game folder whose
// paths would pass it, so the others never meet one of its own files that does.
bool exceeds_path_limit(const std::filesystem::path& path);

// The length `exceeds_path_limit` holds against `kMaxPathLength`.
std::size_t path_length(const std::filesystem::path& path);

// How long the path of the game folder `root` may be for `path`, a path below it, to fit in
// `kMaxPathLength` (0 when no game folder could hold it).
std::size_t fitting_root_length(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace bs
