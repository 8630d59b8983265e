#pragma once
// The real detections, checks and file work behind the status, the verification and the
// content build driver, as the commands use them. Tests hand those parts fakes instead.

#include <filesystem>
#include <optional>

#include "auswahl/catalogue.h"
#include "spindel/content_build.h"
#include "spindel/file_ops.h"
#include "spindel/status.h"
#include "umd/umd_rewrite.h"

namespace bs {

StatusServices default_status_services();

// The driver's services for a build of this selection, with the user's Double Agent folder (the
// folder of the linked SplinterCell4.exe) where one is linked; the build, the driver and the
// older tool's undo change the game through `files` (which also tells the free space), and the
// undo writes its rewritten container through `output`.
ContentBuildServices default_content_build_services(const Selection& selection,
                                                    const std::optional<std::filesystem::path>& double_agent_folder,
                                                    FileOps& files = platform_file_ops(),
                                                    const UmdOutputOpeners& output = {});

}  // namespace bs
