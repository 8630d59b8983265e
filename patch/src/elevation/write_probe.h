#pragma once
// Whether an install or removal can run in this process or needs the elevated helper run: a
// test file is created and deleted in each folder the command writes to.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

namespace bs {

// How the probe touches the disk and asks for the process's rights; tests hand in their own to
// meet a folder that denies writing.
struct WriteProbeOps {
  std::function<std::error_code(const std::filesystem::path&)> create_new_file;
  std::function<std::error_code(const std::filesystem::path&)> remove_file;
  std::function<bool()> is_elevated;
  unsigned long process_id = 0;
};

WriteProbeOps process_write_probe_ops();

// true: the helper run is needed; false: not needed; or a message. `game_path` is the path as
// the user gave it (UTF-8).
std::expected<bool, std::string> probe_write_access(const std::string& game_path, bool for_removal);
std::expected<bool, std::string> probe_write_access(const std::string& game_path, bool for_removal,
                                                    const WriteProbeOps& ops);

// As the probe, but always "needed" when BRISCA_SPINDLE_FORCE_HELPER is "1".
std::expected<bool, std::string> helper_needed(const std::string& game_path, bool for_removal);

// Whether the running process's token is elevated; false when it cannot be asked.
bool is_elevated();

}  // namespace bs
