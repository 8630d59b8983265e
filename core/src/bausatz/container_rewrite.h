#pragma once
// The one way entries inside the game's container System\dynamic-pc.umd are ever replaced: the
// whole container is rewritten into dynamic-pc.umd.neu beside it, the new file is compared with
// the old one entry by entry, and only then put in the old one's place. Before that, a caller
// can work out what the rewrite (and what it means to do to the result afterwards) would give,
// without writing anything.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <system_error>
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

// Why a rewrite failed: the stage it stopped in, the text `rewrite_container_verified` gives, and
// for a failed write of the new file or a failed swap the system's error (a full disk, a
// container held by another program), so that a caller can word it for the user.
struct ContainerRewriteFailure {
  enum class Stage : std::uint8_t {
    plan,    // the container's directory, or a replacement that names no entry
    write,   // writing the new file
    verify,  // the new file does not hold what it should
    swap,    // renaming the new file over the container
    // With a proof: the container or the new file is not what the caller proved before (another
    // program wrote to it); nothing was swapped and the new file is gone again.
    changed,
    // With a proof: the container after the swap is not the file that was proved. The swap is
    // done; the caller keeps what it would delete after a good one.
    changed_after_swap,
  };
  Stage stage = Stage::plan;
  std::string text;
  std::error_code error;  // write and swap: the system's error where it is known
};

// What a caller worked out before the rewrite, without writing anything: the SHA-256 (lower-case
// hex) of the container as it was then, and the SHA-256 of the file the rewrite must give
// (`ContainerOutcome::rewritten_sha256`).
struct RewriteProof {
  std::string container_sha256;
  std::string rewritten_sha256;
};

// Rewrites the container so that each replacement's entry holds its bytes and every other entry
// stays byte for byte, then swaps the new file in with one rename that replaces the old
// container, so the game is never without one. Appends "Container neu gebaut: {} B", the
// verification line and "Getauscht." to `report`; on an error the caller drops the lines.
//
// The comparison reads both files in pieces of 1 MiB: names in the same order, every new offset
// a multiple of 16, every kept entry of the same size and bytes as before, and every replaced
// entry holding exactly the replacement's bytes (for an entry named twice, the later ones).
//
// Whatever fails, the old container is untouched and the new file is deleted again (a partly
// written one, one that failed the comparison, and a verified one that could not be renamed).
// With a `proof` the rewrite swaps in only what was proved. The container is held against other
// writers (`hold_against_writers`) from before the new file is written until just before the
// swap; a container that cannot be held is not rewritten (stage write, with the system's error).
// Before the swap the new file must have the proved digest and the container still the one it
// had; after the swap the container must have the proved digest.
//
// Texts: the container's error text, "{} steht nicht im Container", "Neubau: {}", "Nachpruefung
// fehlgeschlagen, nichts getauscht: {}", "Umbenennen: {}", "Container nicht zu halten: {}",
// "Container seit der Pruefung veraendert, nichts getauscht", "Neuer Container nicht der
// gepruefte, nichts getauscht" and "Container nach dem Tausch nicht der gepruefte". `files`
// removes and renames, `output` writes the new file.
std::expected<void, ContainerRewriteFailure> rewrite_container(const std::filesystem::path& container,
                                                               std::span<const ContainerReplacement> replacements,
                                                               std::vector<std::string>& report, FileOps& files,
                                                               const UmdOutputOpeners& output = {},
                                                               const RewriteProof* proof = nullptr);

// The same with the failure's text alone.
std::expected<void, std::string> rewrite_container_verified(const std::filesystem::path& container,
                                                            std::span<const ContainerReplacement> replacements,
                                                            std::vector<std::string>& report, FileOps& files,
                                                            const UmdOutputOpeners& output = {});

// Bytes laid over a container at an absolute position, as a positioned write would put them.
struct ContainerPatch {
  std::uint64_t offset = 0;
  std::span<const std::uint8_t> bytes;
};

// A change made to the container's directory bytes (from the directory's offset up to the
// footer) in place; an error text when it could not be made in the file either.
using ContainerDirectoryEdit = std::function<std::expected<void, std::string>(std::span<std::uint8_t> directory)>;

// What a container would be: its length and SHA-256 (lower-case hex), and the SHA-256 of the
// rewrite alone, before the patches and the directory edit (the container as it is, without
// replacements).
struct ContainerOutcome {
  std::uint64_t size = 0;
  std::string sha256;
  std::string rewritten_sha256;
};

// Why the outcome could not be worked out: the container could not be read (`read_error` set),
// or the changes could not be made to it at all (the texts of the rewrite's plan, a patch that
// reaches past the container's end, or the directory edit's text).
struct ContainerOutcomeFailure {
  std::string text;
  std::error_code read_error;
};

// The container as it would be after the rewrite with `replacements` (none: the container as it
// is, not rewritten), with `patches` then laid over it in their order and `edit` made last to its
// directory: one streaming pass over the container, nothing written anywhere.
std::expected<ContainerOutcome, ContainerOutcomeFailure> container_outcome(
    const std::filesystem::path& container, std::span<const ContainerReplacement> replacements,
    std::span<const ContainerPatch> patches, const ContainerDirectoryEdit& edit = {});

}  // namespace bs
