#pragma once
// Symbolic links for tests, made the same way on every system the tests run on. Natively they
// are POSIX links. Under Wine, whose CreateSymbolicLinkW reports success and makes nothing, the
// link is made by the Linux kernel itself: a Unix link, which Wine shows as its own kinds of link
// (a link to a folder as a reparse point with tag 0; a link to a file as a plain file that opens
// as its target). That is the kind a user's Unix tools or a broken Steam sync leave in a game under
// Wine, and the kind the checked file operations must refuse. On real Windows it is
// CreateSymbolicLinkW (which needs developer mode or the privilege).

#include <filesystem>
#include <system_error>

namespace bs::testkit {

// Makes a link at `link` that leads to `target` (a file or a folder, which need not exist; a
// relative target is kept relative, as `ln -s` keeps it). `folder` says what the target is,
// which only Windows' own links need to know.
std::error_code make_link(const std::filesystem::path& target, const std::filesystem::path& link, bool folder = false);

// Removes every link at or below `path` as a link, never entering one: what a user does by hand
// when a message asks for a link to go, and what lets a test folder be deleted whole under Wine
// (which can neither list a dangling Unix link nor delete a Unix link).
void remove_links_below(const std::filesystem::path& path);

// Whether the tests run under Wine, where a Unix link can be made but never removed by a Windows
// program without reaching what it leads to: the program leaves such a link and says so where it
// removes a link as a link on other systems.
bool running_under_wine();

// Whether links can be made in `folder` here (a probe link is made and removed again).
bool links_can_be_made(const std::filesystem::path& folder);

}  // namespace bs::testkit
