#pragma once
// The one way entries inside the game's container System\dynamic-pc.umd are ever replaced: the
// whole container is rewritten into dynamic-pc.umd.neu beside it, the new file is compared with
// the old one entry by entry, and only then put in the old one's place.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "loose/file_ops.h"
#include "umd/umd_rewrite.h"

namespace bs {

// The bytes an entry is to hold, for the first directory entry whose stored name ends with
// `name` byte for byte (letter case counts, no separator needed before the ending). The bytes
// are borrowed from the caller.
struct ContainerReplacement {
  std::string name;
  std::span<const std::uint8_t> data;
};

// Where the rewrite puts the new container: the container's path with ".neu" added
// (dynamic-pc.umd.neu).
std::filesystem::path rewritten_container_path(const std::filesystem::path& container);

// Rewrites the container so that each replacement's entry holds its bytes and every other entry
// stays byte for byte, then swaps the new file in with one rename that replaces the old
// container, so the game is never without one. Appends "Container neu gebaut: {} B", the
// verification line and "Getauscht." to `report`; on an error the caller drops the lines.
//
// The comparison reads both files in pieces of 1 MiB: names in the same order, every new offset
// a multiple of 16, every kept entry of the same size and bytes as before, and every replaced
// entry holding exactly the replacement's bytes (for an entry named twice, the later ones).
//
// What a failure leaves: before and while writing, the old container untouched (the new file as
// far as the writer got); a failed comparison deletes the new file; a failed rename leaves the
// old container untouched beside the complete, verified new file. Texts: the container's error
// text, "{} steht nicht im Container", "Neubau: {}", "Nachpruefung fehlgeschlagen, nichts
// getauscht: {}" and "Umbenennen: {}". `files` removes and renames, `output` writes the new file.
std::expected<void, std::string> rewrite_container_verified(const std::filesystem::path& container,
                                                            std::span<const ContainerReplacement> replacements,
                                                            std::vector<std::string>& report, FileOps& files,
                                                            const UmdOutputOpeners& output = {});

}  // namespace bs
