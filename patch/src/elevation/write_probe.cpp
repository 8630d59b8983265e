#include "elevation/write_probe.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>
#include <thread>

#include "fileio/io_reason.h"
#include "game/game_folder.h"
#include "platform/platform.h"
#include "spindel/manifest.h"
#include "text/utf8.h"

namespace bs {

bool is_elevated() { return platform::process_is_elevated(); }

WriteProbeOps process_write_probe_ops() {
  WriteProbeOps ops;
  ops.create_new_file = [](const std::filesystem::path& path) { return platform::create_new_file(path); };
  ops.remove_file = [](const std::filesystem::path& path) { return platform::remove_file(path); };
  ops.is_elevated = [] { return is_elevated(); };
  ops.process_id = platform::current_process_id();
  ops.process_exists = [](unsigned long id) { return platform::process_exists(id); };
  ops.pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); };
  return ops;
}

namespace {

constexpr std::string_view kProbePrefix = "bs-write-test-";
constexpr std::string_view kProbeSuffix = ".tmp";

void remove_stale_write_probes(const std::filesystem::path& folder, const WriteProbeOps& ops) {
  for (const std::filesystem::path& stale : stale_write_probes(folder, ops)) (void)ops.remove_file(stale);
}

// Creates this probe's test file. Another probe of this process (the window asks on two threads)
// holds the same name for a moment only; a file of that name that outlasts it was left by an
// earlier process that had the same id, and goes.
std::error_code create_test_file(const std::filesystem::path& path, const WriteProbeOps& ops) {
  std::error_code ec = ops.create_new_file(path);
  for (int attempt = 0; ec && platform::is_taken_error(ec) && attempt < 20; ++attempt) {
    ops.pause();
    ec = ops.create_new_file(path);
  }
  if (ec && platform::is_taken_error(ec) && platform::is_file(path) && !ops.remove_file(path)) {
    ec = ops.create_new_file(path);
  }
  return ec;
}

}  // namespace

std::string write_probe_name(unsigned long process_id) {
  return fmt::format("{}{}{}", kProbePrefix, process_id, kProbeSuffix);
}

std::optional<unsigned long> write_probe_process(std::string_view name) {
  if (!name.starts_with(kProbePrefix) || !name.ends_with(kProbeSuffix)) return std::nullopt;
  const std::string_view digits = name.substr(kProbePrefix.size(), name.size() - kProbePrefix.size() - kProbeSuffix.size());
  if (digits.empty() || digits.size() > 10 || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  unsigned long id = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return id;
}

std::vector<std::filesystem::path> stale_write_probes(const std::filesystem::path& folder) {
  return stale_write_probes(folder, process_write_probe_ops());
}

std::vector<std::filesystem::path> stale_write_probes(const std::filesystem::path& folder, const WriteProbeOps& ops) {
  std::vector<std::filesystem::path> stale;
  if (!platform::is_folder(folder)) return stale;
  for (const std::filesystem::path& entry : platform::list_folder(folder)) {
    const auto id = write_probe_process(path_to_utf8(entry.filename()));
    if (id && *id != ops.process_id && platform::is_file(entry) && !ops.process_exists(*id)) stale.push_back(entry);
  }
  return stale;
}

std::expected<bool, std::string> probe_write_access(const std::string& game_path, bool for_removal) {
  return probe_write_access(game_path, for_removal, process_write_probe_ops());
}

std::expected<bool, std::string> probe_write_access(const std::string& game_path, bool for_removal,
                                                    const WriteProbeOps& ops) {
  // A removal works on a game whose container is missing too.
  const std::filesystem::path given = path_from_utf8(game_path);
  const auto game = for_removal ? locate_game_folder_to_remove_from(given) : locate_game_folder(given);
  if (!game) return std::unexpected(not_a_game_folder_message(given));
  const std::filesystem::path tool = tool_folder(game->root);
  if (for_removal && !read_install_manifest(game->root) && !platform::entry_exists(tool)) {
    remove_stale_write_probes(game->system, ops);  // where allowed; nothing else needs writing
    return false;
  }

  std::vector<std::filesystem::path> folders = {game->system};
  if (platform::is_folder(tool)) folders.push_back(tool);
  const std::string test_name = write_probe_name(ops.process_id);
  for (const std::filesystem::path& folder : folders) {
    const std::filesystem::path test_file = folder / test_name;
    if (const std::error_code ec = create_test_file(test_file, ops)) {
      // A removal running at the same moment may take the tool folder away between the look
      // above and the test file; a folder that is gone needs no write access, and the install
      // creates it again under the game's lock.
      if (folder != game->system && !platform::entry_exists(folder)) continue;
      if (io_reason(ec) == IoReason::name_taken) {
        // Something that is not a probe of ours (a folder, a link) stands under the test file's name.
        return std::unexpected(fmt::format(
            "The game folder could not be checked for write access: {} is in the way of the write test. Remove it, "
            "then try again.",
            path_to_utf8(test_file)));
      }
      if (io_reason(ec) != IoReason::access_denied) {
        return std::unexpected(describe_io_error("The game folder could not be checked for write access:", folder, ec));
      }
      if (ops.is_elevated()) {
        return std::unexpected(fmt::format(
            "{} cannot be written, even with administrator rights. Check the permissions of the folder. Nothing was "
            "changed.",
            path_to_utf8(folder)));
      }
      return true;
    }
    if (const std::error_code ec = ops.remove_file(test_file)) {
      return std::unexpected(describe_io_error("The write test file could not be removed again:", test_file, ec));
    }
    remove_stale_write_probes(folder, ops);
  }
  return false;
}

std::expected<bool, std::string> helper_needed(const std::string& game_path, bool for_removal) {
  auto needed = probe_write_access(game_path, for_removal);
  if (needed && !*needed && platform::get_env("BRISCA_SPINDLE_FORCE_HELPER") == std::optional<std::string>("1")) {
    return true;
  }
  return needed;
}

}  // namespace bs
