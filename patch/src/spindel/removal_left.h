#pragma once
// What a removal leaves of the tool's besides the manifest's entries (files and folders it cannot
// delete, links in the tool folder), the words for each with the step that clears it, and the
// message of a removal that stops short. Both the removal's plan and the run that carries it out
// word them here, so that what the UNINSTALL overlay foresees reads as what the removal says.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace bs {

// Something of the tool's that could not be (or will not be) deleted, and why. `error` is empty
// for a folder whose content could not all be deleted, and where `told` says it instead.
struct Stuck {
  std::filesystem::path path;
  std::error_code error;
  bool folder = false;
  std::string told{};  // what the user reads instead of the reason

  friend bool operator==(const Stuck&, const Stuck&) = default;
};

// Adds `item` unless something at its path is there already.
void add_stuck(std::vector<Stuck>& stuck, Stuck item);

// What the user reads about one thing that could not be deleted, with what to do about it.
std::string stuck_sentence(const Stuck& item);

// The message of a removal that a change failed on the way (`prefix`: what could not be done): the
// reason, and for a file held open by another program the step that ends it.
std::string removal_change_failed(std::string_view prefix, const std::filesystem::path& path, std::error_code error);

// A link met in the tool folder (`named`: the link and where it leads, as the link words give it),
// which the removal leaves and names: the step says to remove the link itself.
Stuck link_left_in_tool_folder(const std::filesystem::path& link);

// How far a removal that stopped short came.
enum class Reached : std::uint8_t { nothing_installed, manifest_kept, spindle_removed, unlisted_left };

// The message of a removal that stopped short: how far it came, the steps for the entries the
// manifest keeps and for what the manifest did not list (`remedies`), the files and folders that
// could not be deleted, one closing "Then run --uninstall again." for those, and whether the
// settings wait for the end.
std::string unfinished_message(const std::filesystem::path& root, Reached reached,
                               const std::vector<std::string>& remedies, const std::vector<Stuck>& stuck,
                               bool settings_wait);

}  // namespace bs
