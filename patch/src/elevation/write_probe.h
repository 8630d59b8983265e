#pragma once
// Whether an install or removal can run in this process or needs the elevated helper run: a
// test file is created and deleted in each folder the command writes to.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace bs {

// How the probe touches the disk and asks for the process's rights; tests hand in their own to
// meet a folder that denies writing.
struct WriteProbeOps {
  std::function<std::error_code(const std::filesystem::path&)> create_new_file;
  std::function<std::error_code(const std::filesystem::path&)> remove_file;
  std::function<bool()> is_elevated;
  unsigned long process_id = 0;
  // Whether a process of that id runs: a test file of one that does not is a leftover.
  std::function<bool(unsigned long)> process_exists;
  // Waits a moment before a test file of this process's own name is looked at again.
  std::function<void()> pause;
};

WriteProbeOps process_write_probe_ops();

// The test file's name, "bs-write-test-<process id>.tmp".
std::string write_probe_name(unsigned long process_id);

// The process id in a test file's name; nothing for any other name.
std::optional<unsigned long> write_probe_process(std::string_view name);

// The test files directly in `folder` that a probe killed before it could delete them left: of
// the probe's name pattern, files (no folders or links), of processes that no longer run, and not
// of this process. A caller that empties the folder (the removal) deletes these with it.
std::vector<std::filesystem::path> stale_write_probes(const std::filesystem::path& folder);
std::vector<std::filesystem::path> stale_write_probes(const std::filesystem::path& folder, const WriteProbeOps& ops);

// true: the helper run is needed; false: not needed; or a message. `game_path` is the path as
// the user gave it (UTF-8). In each folder it can write to, the probe also deletes the stale test
// files of earlier probes (`stale_write_probes`).
std::expected<bool, std::string> probe_write_access(const std::string& game_path, bool for_removal);
std::expected<bool, std::string> probe_write_access(const std::string& game_path, bool for_removal,
                                                    const WriteProbeOps& ops);

// As the probe, but always "needed" when BRISCA_SPINDLE_FORCE_HELPER is "1".
std::expected<bool, std::string> helper_needed(const std::string& game_path, bool for_removal);

// Whether the running process's token is elevated; false when it cannot be asked.
bool is_elevated();

}  // namespace bs
