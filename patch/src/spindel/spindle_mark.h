#pragma once
// What marks a file as one of the spindle's DLLs, of this version or of any other: a 32-bit
// Windows DLL (PE32, x86) whose version resource names the product "Brisca Spindle". Every
// spindle DLL carries that resource (spindle/src/version_info.rh) and every version keeps it, so a
// spindle file of another version, whose bytes no digest of this program's images matches, is
// still known as the spindle's and never taken for an original of the game. Only the bytes are
// looked at; the DLL is never loaded.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace bs {

struct SpindleMark {
  std::string version;  // the version text the resource gives ("2.01"); empty where it gives none
  // The bytes are the start of one of this program's own images and end before it does: the
  // spindle's file cut short (a copy that stopped half-way, a disk that filled up). Such a file
  // no longer holds its version resource, but it is the spindle's all the same and never an
  // original of the game.
  bool cut_short = false;
};

// The mark of the spindle in a file's bytes, or nothing when they are not a spindle DLL (whole,
// or one of this program's cut short after its headers).
std::optional<SpindleMark> spindle_mark(std::span<const std::uint8_t> bytes);

// The one verdict on whether bytes are one of the spindle's files: one of `spindle_digests` (the
// SHA-256 texts of this program's images, as the callers know them), or marked as the spindle's
// (any version, or cut short). `digest` is the bytes' SHA-256 text, which callers have at hand.
bool is_spindle_file(std::span<const std::uint8_t> bytes, std::string_view digest,
                     std::span<const std::string> spindle_digests);

// The same for the file at `path` (read whole, links followed as any read of the views); nothing
// when it cannot be read.
std::optional<SpindleMark> spindle_mark_of(const std::filesystem::path& path);

// "the spindle's file of version 1.90" (or "of another version" where the resource gives none),
// with ", cut short" for one cut short.
std::string spindle_version_words(const SpindleMark& mark);

}  // namespace bs
