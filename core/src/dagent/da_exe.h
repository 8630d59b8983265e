#pragma once
// Recognising the user's Splinter Cell: Double Agent program file (SplinterCell4.exe): a Windows
// program that is byte for byte the known release, or that carries enough traces only Double
// Agent's program carries. Only the file's bytes are looked at; nothing is changed.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace bs {

struct DaExeInfo {
  std::string path;          // the path as display text
  std::string display_name;  // with the file name for the known release, without it for traces
  std::uint64_t size = 0;
  std::array<std::uint8_t, 32> digest{};  // SHA-256 of the whole file
  bool heuristic = false;                 // recognised by its traces, not as the known release
};

// One release of the program file: its length and its SHA-256 as 64 hexadecimal digits.
struct DaKnownRelease {
  std::uint64_t size = 0;
  std::string sha256;
};

// The release configured at build time (BS_DA_RELEASE_SIZE, BS_DA_RELEASE_SHA256); nothing when
// the build was not given one, and recognition then relies on the traces alone.
std::optional<DaKnownRelease> built_in_da_release();

// "MZ" at the start and "PE\0\0" at the offset stored at byte 60, all inside the bytes.
bool is_windows_program(std::span<const std::uint8_t> bytes);

// How many of the four marker texts occur, plus 1 when the UTF-16 save path occurs (0-5).
int da_trace_score(std::span<const std::uint8_t> bytes);

// The record for a recognised file, or the German message for a file that is no Windows program
// or not Double Agent's program file.
std::expected<DaExeInfo, std::string> recognise_da_exe(std::string_view path_text, std::span<const std::uint8_t> bytes,
                                                       const std::optional<DaKnownRelease>& known);
std::expected<DaExeInfo, std::string> recognise_da_exe(std::string_view path_text,
                                                       std::span<const std::uint8_t> bytes);

// Reads the whole file and recognises it; a file that cannot be read gives "{path}: {reason}".
std::expected<DaExeInfo, std::string> check_da_exe_file(const std::filesystem::path& path,
                                                        const std::optional<DaKnownRelease>& known);
std::expected<DaExeInfo, std::string> check_da_exe_file(const std::filesystem::path& path);

}  // namespace bs
