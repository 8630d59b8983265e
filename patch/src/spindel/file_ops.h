#pragma once
// The file operations through the platform layer, so that their errors carry the operating
// system's own codes (Windows error numbers on Windows) and messages can name the reason
// (access denied, file in use, disk full), and so that a rename replaces its target in one
// step (MoveFileExW with MOVEFILE_REPLACE_EXISTING). The installer and the uninstall use these;
// tests hand in a failing `FileOps` instead.

#include "loose/file_ops.h"

namespace bs {

FileOps& platform_file_ops();

}  // namespace bs
