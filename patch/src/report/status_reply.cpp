#include "report/status_reply.h"

#include <fmt/format.h>

#include "auswahl/selection_file.h"
#include "enhanced/enhanced_scct.h"
#include "game/game_folder.h"
#include "json/json.h"
#include "spindel/displaced_fixes.h"
#include "spindel/install.h"
#include "spindel/spindle_verdict.h"
#include "text/utf8.h"

namespace bs {
namespace {

std::string optional_text_json(const std::optional<std::string>& text) {
  return text ? json_escape(*text) : std::string("null");
}

std::string bool_json(bool value) { return value ? "true" : "false"; }

std::string dlls_json(const InstallStatus& status) {
  std::string out = "{";
  for (std::size_t i = 0; i < status.dlls.size(); ++i) {
    if (i != 0) out.push_back(',');
    out += json_escape(status.dlls[i].first) + ":" + bool_json(status.dlls[i].second);
  }
  out.push_back('}');
  return out;
}

std::string selection_json(const Selection& selection) {
  std::string out = "{";
  const auto rows = selection_rows();
  for (std::size_t row = 0; row < rows.size(); ++row) {
    if (row != 0) out.push_back(',');
    out += json_escape(rows[row].id) + ":" + json_escape(chosen_choice(selection, row).id);
  }
  out.push_back('}');
  return out;
}

// "supported", "other" or "unknown", and the version shown with it: "1.0" for the supported
// release, the plugin's own text for another one, nothing when it cannot be told.
std::pair<std::string, std::string> enhanced_version_json(const std::optional<EnhancedVersionFact>& fact) {
  if (!fact) return {"null", "null"};
  if (fact->kind == "supported") return {json_escape(fact->kind), json_escape(kEnhancedScctMadeFor)};
  if (fact->kind == "other") return {json_escape(fact->kind), json_escape(fact->version)};
  return {json_escape(fact->kind), "null"};
}

}  // namespace

std::string install_status_json(const InstallStatus& status, const Selection& selection) {
  const auto [installed, version] = enhanced_version_json(status.enhanced_version);
  // The notes come last and only when there are any, so readers of the fixed members see no change.
  // The player's fixes the spindle stands in place of are told among them.
  std::vector<std::string> all_notes = status.notes;
  if (auto fixes = displaced_fixes_note(status.displaced_fixes)) all_notes.push_back(std::move(*fixes));
  const std::string notes = all_notes.empty() ? "" : ",\"notes\":" + json_string_list(all_notes);
  // `installiert` is the manifest's version wherever a manifest gives one, as launchers read it;
  // what of the spindle really stands is the verdict, in the command line's words (`spindle`): a
  // manifest copied from another game installs nothing, and a spindle is installed only while it
  // is whole. Where it is not, the places that hold another program's file, the files that are
  // gone and the step follow, and (only where there are any) the places where the game's own file
  // is back over the spindle's.
  const SpindleVerdict verdict = spindle_verdict(status, kCommandLineWords);
  const std::string originals_back = verdict.original_back.empty()
                                         ? ""
                                         : ",\"spindle_originals_back\":" + json_string_list(verdict.original_back);
  // Places whose original the backup folder no longer holds (lost, or changed by the player), only
  // where there are any.
  std::string backups;
  if (!verdict.backup_lost.empty()) backups += ",\"spindle_backups_lost\":" + json_string_list(verdict.backup_lost);
  if (!verdict.backup_changed.empty()) {
    backups += ",\"spindle_backups_changed\":" + json_string_list(verdict.backup_changed);
  }
  // A game its store uninstalled is told by a member of its own, and the removal is the step where
  // the spindle itself needs none: only --uninstall works on such a folder (its note says so first).
  std::optional<std::string> step = verdict.step;
  if (!step && status.game_uninstalled) {
    step = status.notes.empty() ? game_uninstalled_sentence(status.root) : status.notes.front();
  }
  return fmt::format(
      "{{\"ok\":true,\"pfad\":{},\"installiert\":{},\"spiel_laeuft\":{},\"dlls\":{},\"content\":{},"
      "\"selection\":{},\"legacy\":{},\"enhanced\":{},\"umd_extracted\":{},\"hud_layouts_stale\":{},"
      "\"enhanced_made_for\":{},\"enhanced_installed\":{},\"enhanced_version\":{},\"spindle_files\":{},"
      "\"spindle\":{},\"spindle_places_taken\":{},\"spindle_files_missing\":{},\"spindle_step\":{},"
      "\"game_uninstalled\":{}{}{}{}}}",
      json_escape(path_to_utf8(status.root)), optional_text_json(status.installed_version), bool_json(status.running),
      dlls_json(status), json_string_list(status.content), selection_json(selection), json_string_list(status.legacy),
      json_escape(loader_mode_text(static_cast<LoaderMode>(status.loader_mode))), bool_json(status.umd_extracted),
      bool_json(status.hud_layouts_stale), json_escape(kEnhancedScctMadeFor), installed, version,
      json_string_list(status.spindle_files), json_escape(spindle_presence_text(verdict.presence)),
      json_string_list(verdict.taken), json_string_list(verdict.missing), optional_text_json(step),
      bool_json(status.game_uninstalled), originals_back, backups, notes);
}

CommandReply cmd_status(const std::string& game_path, const StatusServices& services) {
  const auto status = gather_install_status(path_from_utf8(game_path), services);
  if (!status) return game_running_reply(status.error());
  return {install_status_json(*status, load_selection(status->root)), kCodeSuccess};
}

CommandReply cmd_verify(const std::string& game_path, const StatusServices& services) {
  const auto verification = verify_installation(path_from_utf8(game_path), services);
  if (!verification) return game_running_reply(verification.error());
  const std::string report = json_string_list(verification->lines);
  if (verification->ok) return {fmt::format("{{\"ok\":true,\"report\":{}}}", report), kCodeSuccess};
  const std::string_view error = verification->installed ? kVerifyFailedMessage : kVerifyNotInstalledMessage;
  return {fmt::format("{{\"ok\":false,\"code\":1,\"error\":{},\"report\":{}}}", json_escape(error),
                      report),
          kCodeFailure};
}

}  // namespace bs
