#pragma once
// The install manifest System\BriscaSpindle\install.ini: the record of every spindle file the
// tool put into a game (created or replacing an original, with the SHA-256 of the bytes it
// wrote), the folders it created, and the content files and folders of the last content build.
// Its presence means the spindle is installed.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fileio/file_look.h"
#include "game/path_levels.h"
#include "spindel/file_ops.h"

namespace bs {

// The version the install writes into the manifest.
inline constexpr std::string_view kToolVersion = "2.01";

enum class FileOrigin : std::uint8_t {
  created = 0,   // no file was there before
  replaced = 1,  // an original was there; its copy lies in the backup folder
  unknown = 2,   // any other kind, in a hand-edited file: the entry is never acted on
};

struct ManifestFile {
  std::string path;  // relative to the game folder, with backslashes: "System\d3d9.dll"
  FileOrigin origin = FileOrigin::created;
  std::string digest;  // 64 lower-case hex digits; empty in a hand-edited file

  friend bool operator==(const ManifestFile&, const ManifestFile&) = default;
};

// The SHA-256 of an original file, by the path of its manifest entry.
struct OriginalDigest {
  std::string path;
  std::string digest;

  friend bool operator==(const OriginalDigest&, const OriginalDigest&) = default;
};

// The SHA-256 of a content file a build put in place, by its manifest path (the section
// "content-digests"). A path may be named more than once while a build swaps the content: the
// earlier file's bytes and the new one's.
struct ContentDigest {
  std::string path;
  std::string digest;
  // The file's size and last-write time when it had these bytes (the section "content-stamps",
  // path and "digest,size,time"): while the file shows the same, its digest is taken as this one
  // without reading it. Manifests of earlier versions have none (their readers skip the section):
  // the file is read.
  std::optional<FileStamp> stamp{};

  friend bool operator==(const ContentDigest&, const ContentDigest&) = default;
};

// How an original looked before the install touched it (its kept attributes and last-write time,
// fileio/file_look.h), by the path of its manifest entry.
struct OriginalLook {
  std::string path;
  FileLook look;

  friend bool operator==(const OriginalLook&, const OriginalLook&) = default;
};

// The program an original came from, by the path of its manifest entry: the name its version
// resource gives (spindel/program_name.h), as the install found it.
struct OriginalProgram {
  std::string path;
  std::string name;

  friend bool operator==(const OriginalProgram&, const OriginalProgram&) = default;
};

// When the install last wrote the spindle file at `path`, as `checked::last_write_time` gives it.
struct WrittenTime {
  std::string path;
  std::int64_t time = 0;

  friend bool operator==(const WrittenTime&, const WrittenTime&) = default;
};

// A file of the game's own that every game folder has, as the install found it: its last-write
// time (`checked::last_write_time`) and its identity on its volume (`checked::file_identity`,
// empty where the system gives none).
struct GameFileMark {
  std::string path;  // "System\splintercell3.exe"
  std::int64_t time = 0;
  std::string identity;

  friend bool operator==(const GameFileMark&, const GameFileMark&) = default;
};

struct InstallManifest {
  std::string version;
  std::vector<ManifestFile> files;
  std::vector<std::string> dirs;          // folders the install created
  std::vector<std::string> content;       // content files of the last content build
  std::vector<std::string> content_dirs;  // folders the content build created
  // The digest of every original kept in the backup folder, recorded before the file is
  // touched and kept for as long as its backup exists (the section "originals"). An original
  // goes back into the game only when its backup still has these bytes; a run cut short tells by
  // it an original already back in place from a file another program changed. Manifests of
  // earlier versions have none: their backups are taken as they are.
  std::vector<OriginalDigest> originals;
  // The look of every original kept in the backup folder (the section "original-looks", path and
  // "attributes,time", the attributes in hexadecimal), recorded with its digest before the file is
  // touched: a run that finds the original still in place after one cut short, which may have
  // cleared its read-only flag for the change, gives it back as it was. Manifests of earlier
  // versions have none; readers of earlier versions skip the section.
  std::vector<OriginalLook> original_looks{};
  // The program each original kept in the backup folder came from, where its version resource
  // names one (the section "original-programs"), recorded with its digest: where the backup is
  // lost before a removal (a virus scanner took it, say), the removal names what brings the file
  // back. Manifests of earlier versions have none; readers of earlier versions skip the section.
  std::vector<OriginalProgram> original_programs{};
  // While a content build puts its files in place (the section "content-held", there only
  // then): the earlier content files it sets aside, in the order that numbers them in the holding
  // folder, possibly none. Written before the first change and dropped in the same write that
  // makes the new content the installed one, so a build cut short in between leaves it, and the
  // next build first undoes that one's work. The earlier files stay listed in `content` too, so a
  // removal takes them away wherever they are. Readers of earlier versions skip the section; the
  // holding folder lies in the staging folder, which every build and every removal deletes.
  std::optional<std::vector<std::string>> content_held{};
  // The game folder the manifest was written in (the keys "game" and "game-id" of the section
  // "install"): its full path, and its identity on its volume where the system gives one
  // (`checked::folder_identity`), so that a game moved on its volume still counts as itself and a
  // tool folder copied from another game does not. Empty in a manifest of an earlier version, which
  // proves nothing about its game (see `manifest_owner`).
  std::string game{};
  std::string game_id{};
  // When each spindle file the install wrote was last written, as the install left it (the
  // section "written", path and `checked::last_write_time`): a whole move or copy keeps the times,
  // but so does the spindle copied into another game with its files, so they count only together
  // with the game's own files (`game_files`). Manifests of earlier versions have none; readers of
  // earlier versions skip the section.
  std::vector<WrittenTime> written{};
  // The game's own program and container as the install found them (the section "game-files",
  // path, time and identity): what moves only with the whole game. A game moved within its volume
  // keeps their identities, one moved to another drive or copied whole keeps their times; a tool
  // folder copied into another game, with or without the spindle's files, brings neither.
  // Manifests of earlier versions have none; readers of earlier versions skip the section.
  std::vector<GameFileMark> game_files{};
  // Whether every `created` entry was decided by this version's install (the key "created" of the
  // section "install", "proven"): it had nothing in its place, so no backup named after it is an
  // original. Earlier builds listed some replaced files as created (all wrote the same version),
  // and a backup named after one of theirs may be the game's own file. Readers of earlier versions
  // skip the key.
  bool created_proven = false;
  // The digest of every content file a build put in place (the section "content-digests"),
  // written with the list of files before the first of them is moved into the content folder,
  // so that one put there by a build cut short is still known by its bytes. A file in the content
  // folder is the tool's only where its bytes are the ones recorded for its path (see
  // spindel/content_record.h); one of another path or other bytes is the user's. Manifests of
  // earlier versions have none: what their `content` lists counts as the tool's, as they wrote it.
  std::vector<ContentDigest> content_digests{};

  friend bool operator==(const InstallManifest&, const InstallManifest&) = default;
};

// <root>\System\BriscaSpindle\install.ini
std::filesystem::path manifest_path(const std::filesystem::path& root);

// Whose record a manifest is (see spindel/owner.h, which tells it): this game folder's; not
// proven, where the spindle's files stand here with the bytes that install wrote but other times
// (`other_game`: written again, or copied without their times, or another install's under a tool
// folder copied in) or where nothing tells (`unproven`); or one of an earlier version, which
// recorded no game folder. A backup is called this game's original, and put where the spindle's
// file is not, only when the manifest is this game's; it goes over the spindle's file only when
// the manifest is this game's or an earlier version's.
enum class ManifestOwner : std::uint8_t { this_game, other_game, unproven, earlier_version };

// The line that closes every manifest this version writes. A manifest that names its game folder
// but lacks it was cut short (by hand, or by a disk that lost its end) and is read as damaged: what
// it lists may be less than what is installed.
inline constexpr std::string_view kManifestEndLine = "[end]";

// The manifest for a run that acts on it (install, removal, verification, content build):
// nothing when there is none; an error message naming a folder in its place and the step that
// clears it (no run could write the manifest there); an error message, naming it with
// where it leads and what to do, when a link stands in its place or something the system does
// not show (under Wine a broken link); an error message when it cannot be read or is no manifest
// at all (empty, UTF-16 big-endian, lines ended by CR alone,
// not text, without its "[install]" section) or is reached through a linked folder, naming the
// file, the reason and what the user can do. Such a manifest is never taken for an empty one:
// acting on it would forget every backup it lists. Malformed file lines are read as they are:
// a kind other than "created" or "replaced" (letter case aside) is `unknown`, no digest is empty.
std::expected<std::optional<InstallManifest>, std::string> load_install_manifest(const std::filesystem::path& root,
                                                                                 FileOps& ops = platform_file_ops());

// The refusal of a run that meets a link at the tool folder or the System folder (`link`, the
// first level that is one): where it leads, and the step that keeps the manifest and the backups
// of the originals that may lie behind it.
std::string linked_folder_message(const std::filesystem::path& link);

// The manifest for the views that only report (status, the game search, the write probe): as
// `load_install_manifest`, but one that cannot be read counts as an empty one, so the game
// still counts as installed; one behind a linked folder, or a folder in its place, counts as none.
std::optional<InstallManifest> read_install_manifest(const std::filesystem::path& root);

// The file text, every line ending in CR LF; all five sections are always there, the digests of
// the originals, the held content, the times of the spindle's files, the game's own files and the
// digests of the content only when they hold something, the game folder when it is known, and the
// end line last.
std::string manifest_text(const InstallManifest& manifest);

// Replaces the manifest through a temporary file beside it (made new, never written through
// anything in its place), so that a failed write never loses the record of the backups. The
// tool folder must exist, and the caller holds the game folder's lock: temporary files of the
// manifest that a run cut short left go first. The error is the whole message.
std::expected<void, std::string> write_install_manifest(const InstallManifest& manifest,
                                                        const std::filesystem::path& root,
                                                        FileOps& ops = platform_file_ops());

// Whether the manifest's `created` entries are proven to have had nothing in their places, so that
// a backup named after one of them is no original of this game (see `created_proven`).
bool created_entries_proven(const InstallManifest& manifest);

// The first `files` entry that names `path` (see `same_entry`), or nothing.
const ManifestFile* find_file_entry(const InstallManifest& manifest, std::string_view path);

// The recorded digest of the original at `path` (see `same_entry`), or nothing.
const std::string* original_digest(const InstallManifest& manifest, std::string_view path);

// Records the digest of the original at `path`, replacing an earlier record of that path.
void set_original_digest(InstallManifest& manifest, const std::string& path, std::string digest);

// The recorded look of the original of the entry at `path`, if any; recording one.
const FileLook* original_look(const InstallManifest& manifest, std::string_view path);
void set_original_look(InstallManifest& manifest, const std::string& path, const FileLook& look);

// The recorded program of the original at `path`, if any; recording one.
const std::string* original_program(const InstallManifest& manifest, std::string_view path);
void set_original_program(InstallManifest& manifest, const std::string& path, std::string name);

// Why a `files` entry must be left alone, as a note for the user: its kind is not one the
// format defines, or its path is listed more than once (see `same_entry`). Nothing for an
// entry that may be acted on.
std::optional<std::string> damaged_file_entry(const InstallManifest& manifest, const ManifestFile& entry);

// The form in which the manifest stores a path: relative to `root` when it lies under it (by
// whole components, exact spelling), else the whole path; "/" turned into "\".
std::string manifest_relative_path(const std::filesystem::path& root, const std::filesystem::path& path);

// The path under the game folder that a manifest entry names. The manifest is a file anyone can
// edit, and its entries are deleted or replaced, possibly with administrator rights: an entry
// that is not a plain relative path (a root, a drive or a colon anywhere, "..", names Windows
// would change, control characters), whose joined path does not lie below the game folder by
// its text, or that is longer than Windows allows for a path, is refused with a note for the
// user ("{}: not a path inside the game folder, left alone", or "{}: longer than Windows allows
// for a path, left alone") and must never be acted on.
std::expected<std::filesystem::path, std::string> manifest_entry_path(const std::filesystem::path& root,
                                                                      std::string_view relative);

// Whether `manifest_entry_path` refuses the entry only because the game folder's path leaves it
// too little room: a plain relative entry that would fit below a shorter game folder (as it did
// when the install wrote it) but is longer than Windows allows below `root`. The game folder was
// moved or renamed to a longer path since the install.
bool entry_too_long_here(const std::filesystem::path& root, std::string_view relative);

// The entries of the manifest that `entry_too_long_here` finds (its content files, folders,
// content folders, then files, each list in its order). The game was moved to a longer path since
// the install; what removes or checks the install stops at them, and names the length at which
// every step fits again (`path_room`).
struct EntriesTooLong {
  std::vector<std::string> entries;
};
EntriesTooLong entries_too_long_here(const std::filesystem::path& root, const InstallManifest& manifest);

// The same for a `content` entry, which must also lie in the content folder
// System\BriscaSpindle\content; any other is refused with "{}: not a content file of this tool,
// left alone".
std::expected<std::filesystem::path, std::string> content_entry_path(const std::filesystem::path& root,
                                                                     std::string_view relative);

// The digest text of a file's bytes, read in chunks.
std::expected<std::string, std::error_code> file_sha256_hex(const std::filesystem::path& path);

}  // namespace bs
