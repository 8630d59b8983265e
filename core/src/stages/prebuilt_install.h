#pragma once
// Putting a prebuilt stage into one package: every part of the stage that targets the package is
// applied in stage order, each guarded by the SHA-256 of the bytes it expects and of the bytes it
// must give. Object parts replace one export's data; whole-file parts replace the whole file.
// When objects moved, the jump marks of static meshes (usx) or textures (utx) are mended and
// checked afterwards.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stages/prebuilt_stage.h"

namespace bs {

// The package's new bytes, or the message of the first part that fails; `package` itself is not
// changed. Object parts whose object is in `leave_out` (exact names) belong to another pass and
// are skipped. Appends "Fertigteil {}: {} -- {} Stueck(e) eingesetzt{}" to `report`, also when no
// part matched.
std::expected<std::vector<std::uint8_t>, std::string> install_prebuilt_stage(const PrebuiltStage& stage,
                                                                             std::string_view package_name,
                                                                             std::span<const std::uint8_t> package,
                                                                             std::span<const std::string> leave_out,
                                                                             std::vector<std::string>& report);

}  // namespace bs
