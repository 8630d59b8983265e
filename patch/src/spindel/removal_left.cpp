/*
 * Turns what a removal could not delete into the text the user reads. Leftovers are gathered as
 * `Stuck` items, one per path, and each becomes one sentence chosen from its ready words, its
 * error code and whether it is a folder. The final message joins an opening for how far the
 * removal came, the callers' remedies, those sentences and the closing advice. Nothing here
 * touches the disk or keeps state between calls.
 */
#include "spindel/removal_left.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "fileio/checked_entry.h"
#include "fileio/io_reason.h"
#include "game/game_folder.h"
#include "platform/platform.h"
#include "spindel/link_words.h"
#include "spindel/manifest.h"
#include "text/utf8.h"

namespace bs {

// The first report of a path wins: a later item with another error or other words is dropped.
// Paths are compared as written, so two spellings of one place both stay.
void add_stuck(std::vector<Stuck>& stuck, Stuck item) {
  const auto same = [&](const Stuck& s) { return s.path == item.path; };
  if (std::ranges::find_if(stuck, same) == stuck.end()) stuck.push_back(std::move(item));
}

std::string removal_change_failed(std::string_view prefix, const std::filesystem::path& path, std::error_code error) {
  std::string message = describe_io_error(prefix, path, error);
  // The advice to run again is part of this text, since the closing sentence of
  // `unfinished_message` is added only for stuck items.
  if (io_reason(error) == IoReason::in_use) message += " Close that program, then run --uninstall again.";
  return message;
}

// The order of the tests matters: ready words first, then the empty error, then two exact codes,
// and only then the broader reasons.
std::string stuck_sentence(const Stuck& item) {
  if (!item.told.empty()) return item.told;
  const std::string path = path_to_utf8(item.path);
  // An empty error means that the folder's content could not all go, so there is no reason to
  // quote.
  if (!item.error) {
    return fmt::format("{} could not be removed completely: close any program that uses a file in it.", path);
  }
  if (item.error == checked::hidden_entry_error()) {
    return fmt::format("{} could not be removed: something that the program cannot see stands {} (under Wine a link "
                       "that leads nowhere); remove that by hand.",
                       path, item.folder ? "in it" : "there");
  }
  if (item.error == platform::link_refused_error()) {
    return fmt::format("{} is a link or junction, which the tool neither follows nor can remove here; remove the link "
                       "itself (not what it leads to).",
                       path);
  }
  switch (io_reason(item.error)) {
    case IoReason::in_use:
      return item.folder ? fmt::format("{} could not be removed: another program holds it open (an Explorer window or "
                                       "a command prompt open in it counts); close that program.",
                                       path)
                         : fmt::format("{} could not be removed: {}; close that program.", path,
                                       io_reason_text(item.error, ""));
    case IoReason::access_denied:
      return item.folder ? fmt::format("{} could not be removed: {}; clear its read-only flag, close any program open "
                                       "in it and check its permissions.",
                                       path, io_reason_text(item.error, ""))
                         : fmt::format("{} could not be removed: {}; close any program that uses it and check its "
                                       "permissions.",
                                       path, io_reason_text(item.error, ""));
    // Listed without a default, so that a compiler can warn when a new reason has no case here.
    case IoReason::disk_full:
    case IoReason::name_taken:
    case IoReason::other:
      break;
  }
  return fmt::format("{} could not be removed: {}.", path, io_reason_text(item.error, platform::io_error_text(item.error)));
}

// The error stays empty, so the words in `told` are essential: without them `stuck_sentence` would
// report a folder not removed completely.
Stuck link_left_in_tool_folder(const std::filesystem::path& link) {
  // The closing sentence of the message says to run again, once for everything left.
  return {link, {}, false,
          fmt::format("{} stands in the tool's folder: remove the link itself (never what it leads to).",
                      named_link(link))};
}

std::string unfinished_message(const std::filesystem::path& root, Reached reached,
                               const std::vector<std::string>& remedies, const std::vector<Stuck>& stuck,
                               bool settings_wait) {
  std::vector<std::string> parts;
  switch (reached) {
    case Reached::manifest_kept:
      parts.push_back(fmt::format("The spindle was not removed completely. {} keeps what is left, so that a later "
                                  "--uninstall can finish:",
                                  path_to_utf8(manifest_path(root))));
      break;
    case Reached::spindle_removed:
      parts.emplace_back("The spindle was removed, but not all of the tool's files and folders could be deleted:");
      break;
    case Reached::nothing_installed:
      parts.emplace_back("Not all of the tool's files and folders could be deleted:");
      break;
    case Reached::unlisted_left:
      parts.emplace_back("The spindle was not removed completely.");
      break;
  }
  // Remedies come before stuck items and get no closing sentence of their own. With no remedies,
  // two stuck items and `settings_wait` false, the message has four parts: opening, two sentences,
  // and the call to run again.
  parts.insert(parts.end(), remedies.begin(), remedies.end());
  for (const Stuck& item : stuck) parts.push_back(stuck_sentence(item));
  if (!stuck.empty()) parts.emplace_back("Then run --uninstall again.");
  if (settings_wait) parts.emplace_back("Your settings stay until the uninstall has finished.");
  return fmt::format("{}", fmt::join(parts, " "));
}

}  // namespace bs
