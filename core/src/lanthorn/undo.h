#pragma once
// Undoing what the older tool SCCT Lanthorn (and the content build's own container route) changed
// in a game: container entries restored from their backups through a verified rewrite of the
// container, bytes patched in place written back from their patch records, the hidden directory
// entry renamed back, and the loose file in Data\StaticMeshes put back as it was.
//
// The game folder is the only state: every operation can be run again after a failure, and on a
// game without leftovers changes nothing. Report lines are German; so are the texts of failures,
// apart from the system's own error texts.
//
// Files read (all in System unless said otherwise):
//   <entry>.original        the entry's complete bytes before any change (four packages)
//   HUD.original, Maps.original, GenLoadings.original
//                           HUD backup containers of replaced pictures
//   paket.bak, silencer.bak patch records: u64 little-endian offset into the container, then the
//                           bytes that stood there (8 bytes or fewer: nothing to write back)
//   scct-torvel.txt         a marker, only deleted, and only when it is the older tool's (see
//                           `is_torvel_marker`)
//   Data\StaticMeshes\Ingredients_Obj.usx(.vorher)
//                           the older tool's loose file and the file that stood there before it

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bausatz/build_game.h"
#include "loose/file_ops.h"
#include "umd/umd_rewrite.h"

namespace bs {

using UndoReport = std::vector<std::string>;

// The backups in System: Ingredients_Obj.usx.original, Ingredients_Tex.utx.original,
// ESam.ukx.original, ESam_TEX.utx.original, HUD.original, Maps.original, GenLoadings.original.
std::filesystem::path obj_backup_path(const BuildGame& game);
std::filesystem::path tex_backup_path(const BuildGame& game);
std::filesystem::path sam_backup_path(const BuildGame& game);
std::filesystem::path sam_tex_backup_path(const BuildGame& game);
std::filesystem::path hud_backup_path(const BuildGame& game);
std::filesystem::path maps_backup_path(const BuildGame& game);
std::filesystem::path loadings_backup_path(const BuildGame& game);

// Why an undo step stopped, with what a caller needs to word it for a user itself. `text` is
// always the German text that the text forms of the steps give.
struct UndoFailure {
  enum class Kind : std::uint8_t {
    other,              // `text` alone tells it
    file,               // `action` on `file` failed with the system's `error`
    unusable,           // `file` (a backup, or the container) cannot be used as it is; `text` says why
    unchecked,          // the rewritten container `file` did not hold what it should and was deleted again
    not_original,       // with the traces in `traces` put back the container would not be the expected
                        // one; nothing was changed
    changed_meanwhile,  // the container `file` was changed by someone else while the undo rewrote
                        // it: nothing was swapped, or (`changed`) what was swapped in is not what
                        // was proved; every backup stays
  };
  enum class Action : std::uint8_t { read, write, replace, remove, rename };

  Kind kind = Kind::other;
  std::string text;
  Action action = Action::read;
  std::filesystem::path file;
  std::error_code error;
  // not_original: the file names of the backups and patch records that took part, in the order
  // they are put back, and whether the hidden directory entry was to be renamed back as well.
  std::vector<std::string> traces;
  bool hidden_entry = false;
  // The step had changed the game already when it stopped.
  bool changed = false;

  UndoFailure() = default;
  // A failure told by its text alone, as a step that knows no more gives it.
  UndoFailure(std::string text) : text(std::move(text)) {}  // NOLINT(google-explicit-constructor)
};

// Restores every backed-up entry (the four packages, then the pictures of HUD.original,
// Maps.original and GenLoadings.original, each in its file's order) with one verified rewrite of
// the container, then deletes the seven backups (a failed deletion is ignored). With nothing to
// restore it writes and deletes nothing and reports nothing. Before the rewrite's swap a failure
// changes nothing; the backups go only after it.
// Texts: the system's text of a failed read, "Sicherung unbrauchbar: {}" (and the texture, Sam
// and Sam texture forms) with a package error in its debug form, the HUD backup reader's texts,
// and those of `rewrite_container_verified`.
std::expected<UndoReport, std::string> undo_container_rebuild(const BuildGame& game, FileOps& files,
                                                              const UmdOutputOpeners& output = {});

// The container the undo must give back: the SHA-256 (lower-case hex) of the known original
// and, where known, its size. An empty digest stands for an original that is not known, which no
// undo gives.
struct ExpectedContainer {
  std::string sha256;
  std::optional<std::uint64_t> size;
};

// The installer's form of `undo_container_rebuild`, which changes the container only towards the
// expected one and tells its failures apart:
// - a container that is the expected one already needs nothing put back, and its backups and
//   patch records could only change it: they are deleted unused ("Container ist schon das
//   Original, ungenutzt geloescht: {}");
// - otherwise, before anything is written, the container that the whole undo would leave (the
//   rewrite with the backups' entries, the patch records' bytes laid over it, the hidden entry
//   renamed back) is worked out in one streaming pass; when it is not the expected one nothing is
//   changed and the failure (not_original) names the traces that took part;
// - the rewrite then swaps in only the file worked out there, over the container as it was
//   there, held against other writers where the platform allows (`rewrite_container` with a
//   `RewriteProof`); a container changed meanwhile is a failure (changed_meanwhile) that keeps
//   every backup;
// - with backups that hold nothing to put back, the records and the hidden entry are left to
//   `undo_fast_path_patch_checked`, which checks them itself.
// A failed swap or write leaves no dynamic-pc.umd.neu behind.
std::expected<UndoReport, UndoFailure> undo_container_rebuild_checked(const BuildGame& game,
                                                                      const ExpectedContainer& expected,
                                                                      FileOps& files,
                                                                      const UmdOutputOpeners& output = {});

// What the checked undo (`undo_container_rebuild_checked`, then `undo_fast_path_patch_checked`)
// comes to on this game, worked out as those steps work it out before they write, and writing
// nothing: true when the container is the expected one afterwards (already now, or put back),
// false when the undo leaves the container's bytes as they are and they are not the expected ones
// (only a marker or a loose file to take out), or the failure with which the first of those steps
// would refuse (not_original, unusable, or a file that cannot be read). It reads the whole
// container, more than once where backups or records take part: never on a thread that must stay
// free.
std::expected<bool, UndoFailure> undo_gives_expected_container(const BuildGame& game,
                                                               const ExpectedContainer& expected, FileOps& files);

// Writes the bytes of paket.bak and silencer.bak back into the container at their offsets and
// deletes the records, then renames a hidden directory entry ending in "Ingredients_Obz.usx"
// back to "Ingredients_Obj.usx". The records' offsets come from files anyone can edit: both are
// read and checked against the container's size before anything is written, and a record whose
// bytes would reach past the container's end is refused, leaving every file as it was. With
// `expected`, records that carry bytes are written back, and the hidden entry renamed back, only
// when the container they would give has the expected digest (one streaming pass, nothing
// written): otherwise they are refused with "{}: der Container waere danach nicht das bekannte
// Original -- nichts zurueckgeschrieben" (the record names, or the hidden entry's), every file
// as it was.
// Appends its lines to `report`.
std::expected<void, std::string> unhide_container_entry(const BuildGame& game, UndoReport& report, FileOps& files,
                                                        const ExpectedContainer* expected = nullptr);

// `unhide_container_entry`, then "Waffen sind wieder normal gross." (also with nothing to undo).
std::expected<UndoReport, std::string> undo_fast_path_patch(const BuildGame& game, FileOps& files,
                                                            const ExpectedContainer* expected = nullptr);

// The same against the expected container, with the failures told apart. Only the closing line
// comes back when nothing was written.
std::expected<UndoReport, UndoFailure> undo_fast_path_patch_checked(const BuildGame& game,
                                                                    const ExpectedContainer& expected,
                                                                    FileOps& files);

// Whether `text` is the marker System\scct-torvel.txt as the older tool (and the content
// build's own routes) write it: five lines ended by LF, "SCCT Torvel", "Ziel: " with the full
// path of this game's loose Data\StaticMeshes\Ingredients_Obj.usx (separators and ASCII case
// aside), "Seiten: " and "Visier: " each with a decimal number, and "Quelle: " with a path.
bool is_torvel_marker(std::string_view text, const BuildGame& game);

// The path a marker names after "Ziel: " when the text is a marker as `is_torvel_marker` reads
// it, whatever game it names; nothing otherwise.
std::optional<std::string> torvel_marker_target(std::string_view text);

// Whether a marker's target is the loose Data\StaticMeshes\Ingredients_Obj.usx of some game folder.
bool names_loose_file_of_a_game(std::string_view target);

// Whether System\scct-torvel.txt is there but is not the older tool's marker: then it is somebody
// else's file, which nothing may delete or take as a trace of the older tool. A marker of this
// form that names the loose file of a game elsewhere (the game was moved or copied after the
// older tool ran, or is reached through a link now) is the older tool's.
bool has_foreign_marker(const BuildGame& game, FileOps& files);

// A file that the spindle's own install put into the game: its path relative to the game folder
// (backslashes; ASCII case ignored) and the SHA-256 (hex) of the bytes it wrote.
struct InstalledFileDigest {
  std::string path;
  std::string sha256;
};

// `unhide_container_entry` (with `expected`), then the loose-file state: deletes the older tool's loose
// Data\StaticMeshes\Ingredients_Obj.usx, removes Data\StaticMeshes when that left it empty,
// deletes the marker and renames Ingredients_Obj.usx.vorher back to the loose file's name. A run
// stopped between any two of these steps leaves a game that `list_container_leftovers` still
// lists, and the next run finishes it.
//
// Nothing that may be someone else's is deleted: the loose file counts as the older tool's only
// while its marker (one that `is_torvel_marker` recognises) or the .vorher file lies beside it
// (once both are gone it may be the earlier file put back by an undo before, so a second run
// changes nothing), and one that `installed` lists with its present digest is the spindle's
// own. A marker that is not the older tool's stays. A kept file is never replaced by the
// .vorher file, and neither is one while the marker could not be deleted.
// Texts: "Loeschen: {}", "Wiederherstellen: {}" and the texts of `unhide_container_entry`.
std::expected<UndoReport, std::string> restore_delivery_state(const BuildGame& game,
                                                              std::span<const InstalledFileDigest> installed,
                                                              FileOps& files,
                                                              const ExpectedContainer* expected = nullptr);

// The same against the expected container, with the failures told apart.
std::expected<UndoReport, UndoFailure> restore_delivery_state_checked(const BuildGame& game,
                                                                      std::span<const InstalledFileDigest> installed,
                                                                      const ExpectedContainer& expected,
                                                                      FileOps& files);

}  // namespace bs
