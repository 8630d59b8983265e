#pragma once
// Putting a prebuilt stage into one package: every part of the stage that targets the package is
// applied in stage order, each guarded by the SHA-256 of the bytes it expects and of the bytes it
// must give. Object parts replace one export's data; whole-file parts replace the whole file.
// When objects moved, the jump marks of static meshes (usx) or textures (utx) are mended and
// checked afterwards.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sha256/sha256.h"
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

// The same for a caller that passes one package through several stages: `digest` holds the
// SHA-256 of `package` when it is known (the caller must only give the digest of exactly these
// bytes, as an earlier call handed it out), so that it is not worked out again. On success it
// holds the digest of the returned bytes when the checks have worked it out, and nothing
// otherwise.
std::expected<std::vector<std::uint8_t>, std::string> install_prebuilt_stage(const PrebuiltStage& stage,
                                                                             std::string_view package_name,
                                                                             std::span<const std::uint8_t> package,
                                                                             std::optional<Sha256Digest>& digest,
                                                                             std::span<const std::string> leave_out,
                                                                             std::vector<std::string>& report);

}  // namespace bs
