#pragma once
// The one way the program touches an entry in the game folder: open, create, write, rename,
// delete, remove a folder, list. A path can lead somewhere else than a check saw: a symbolic link
// or junction planted at any level, a Unix link that Wine shows as a plain file and opens as its
// target, or a folder swapped for a link between the check and the use. So every operation here
//
//  1. holds the root and the entry's folder open, so that no Windows program can rename, delete
//     or replace either, nor any folder between them (Windows refuses that while anything below
//     the folder is open), while it works: without delete sharing where the operation changes
//     something; a look that changes nothing (`kind_of`, `list`, `hidden_at`, `open_file` for
//     attributes or reading) holds them with every sharing allowed, so that a view of the game
//     never makes a removal by another run fail (what it reads is checked at its place all the
//     same);
//  2. opens the entry itself (never following a link where the system can help it) and checks it
//     by the one rule below: the entry is no link, and where the handle's entry really is (its
//     volume and its path as the file system names it) is the held folder's place with the
//     entry's own name (this catches links the system follows anyway, such as Wine's Unix
//     links, which open as their target);
//  3. acts through that handle: rename by name relative to the held target folder, delete by
//     the handle's disposition, write into the handle.
//
// New files are created with "create new" after a stale entry of that name was removed through
// the same checks, never with "create or truncate" over whatever stands there.
//
// The read-only flag (Explorer's Read-only box, which marks every file below a folder) never stops
// an operation that removes or replaces an entry: the flag of the entry removed or replaced over
// is cleared first and set again where the operation then fails, and the flag of the folder
// something is made, renamed or removed in is cleared while that is done and set again after.
// Windows ignores a folder's flag for what lies in it; Wine keeps it as the folder's Unix
// permissions, where it stops every change in the folder (a removal there even seems to succeed
// and leaves the file), and sets no flag on a folder, so there a folder's flag stays cleared.
//
// `root` is the folder from which on no level may be a link (the game folder); it itself may be
// reached through links. An empty root holds and checks only the entry's own folder.
//
// A process outside Windows' rules (a Unix program beside Wine) ignores sharing modes, and Wine
// resolves a handle's name again when it deletes or renames; against such a process the checks
// still refuse what they see, but the hold cannot stop a swap in between.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <span>
#include <system_error>
#include <vector>

#include "fileio/file_look.h"

namespace bs::checked {

// ---- The one rule

// The reparse tag bit that marks a tag whose entry names another place (Windows'
// IsReparseTagNameSurrogate): symbolic links, junctions, mount points.
inline constexpr std::uint32_t kNameSurrogateBit = 0x20000000u;

// Whether a reparse point with this tag leads elsewhere: a name surrogate, or tag 0, which no
// real reparse point has and which is how Wine shows a Unix link to a folder. Tags without the
// bit (cloud files, deduplication, compression) mark the entry itself, stored another way.
bool tag_leads_elsewhere(std::uint32_t tag);

enum class EntryKind : std::uint8_t { file, folder, link };

// What the system says of an opened entry.
struct EntryFacts {
  bool folder = false;         // the directory attribute
  bool reparse_point = false;  // the reparse-point attribute
  std::uint32_t reparse_tag = 0;
  bool at_meant_place = true;  // it is where its held folder is, under its own name
  bool read_only = false;      // the read-only attribute (POSIX: no write permission for anyone)
};

// A link when the entry is not where it was meant to be (the system opened a link's target), or
// is a reparse point whose tag leads elsewhere; otherwise a file or a folder.
EntryKind classify(const EntryFacts& facts);

// The error of an operation refused because a level of the path, or the entry, is a link.
std::error_code link_refused_error();

// The error of a name that the system says is taken (or of a folder it says is not empty) while
// nothing is shown there: something the program cannot see stands in it (under Wine a broken
// link). Its text says what to do.
std::error_code hidden_entry_error();

// The error of a removal or replacement whose entry is marked read-only where the flag could not
// be cleared (the system or the entry's permissions refuse it). Its text names the flag and says
// what to do.
std::error_code read_only_refused_error();

// ---- Operations

// An entry opened and checked, with its folders held; closed when it goes.
class OpenEntry {
 public:
  OpenEntry();
  OpenEntry(OpenEntry&&) noexcept;
  OpenEntry& operator=(OpenEntry&&) noexcept;
  ~OpenEntry();

  // The system's handle (a HANDLE on Windows, a descriptor on POSIX), valid while this lives.
  std::intptr_t native() const;
  EntryKind kind() const;

  // Writes all of `bytes` at the handle's position.
  std::error_code write_all(std::span<const std::uint8_t> bytes);
  // Moves the handle's position to `offset` from the start.
  std::error_code seek(std::uint64_t offset);
  // Reads the file from the handle's position to its end.
  std::expected<std::vector<std::uint8_t>, std::error_code> read_rest();
  // Reads at the handle's position as far as one call of the system goes (0 at the end).
  std::expected<std::size_t, std::error_code> read_some(std::span<std::uint8_t> into);
  // Sets the file's length.
  std::error_code set_size(std::uint64_t size);
  // Whether the entry is a file on a disk, not a device, a pipe or a console.
  bool on_disk() const;
  // Flushes what was written to the disk.
  std::error_code flush();
  // Closes the handle; a failure of a delayed write shows here.
  std::error_code close();

  struct State;
  explicit OpenEntry(std::unique_ptr<State> state);

 private:
  std::unique_ptr<State> state_;
};

enum class Access : std::uint8_t {
  attributes,  // metadata only
  read,        // read the bytes; others may read, rename and delete it
  hold,        // read the bytes; no one else may write it (others may read, rename and delete)
  write,       // read and write the bytes; others may read
  replace,     // nothing read or written: whether a file could be replaced now (no other program
               // holds it open without letting it be deleted)
};

// What an entry is, asked through a handle (`no_such_file_or_directory` when nothing is shown).
std::expected<EntryKind, std::error_code> kind_of(const std::filesystem::path& root, const std::filesystem::path& path);

// What an entry opened elsewhere (`native`, a HANDLE on Windows, a descriptor on POSIX) is, by
// the one rule: its folder is where the levels from `root` say, and the handle's entry is no link
// and really is the entry at `path` (a Unix link under Wine opens as its target). For a handle
// that a caller must open in a way of its own, such as a lock without any sharing.
std::expected<EntryKind, std::error_code> kind_of_open(const std::filesystem::path& root,
                                                       const std::filesystem::path& path, std::intptr_t native);

// Whether something the system does not show stands at `path` while the name is taken (under
// Wine a broken link, which no listing shows and no "create new" gets past). Asked by a search
// for the name, which tells a name its folder holds but leaves out from a free one; nothing is
// created, so the views that only report ask it too. False where the name is free or shown.
bool hidden_at(const std::filesystem::path& root, const std::filesystem::path& path);

// Opens an existing file for `access`. A folder gives the system's "access denied", a link
// `link_refused_error()`.
std::expected<OpenEntry, std::error_code> open_file(const std::filesystem::path& root, const std::filesystem::path& path,
                                                    Access access);

// Creates a new file for writing (others may read it). Fails when anything stands at the name:
// a link with `link_refused_error()`, something not shown with `hidden_entry_error()`.
std::expected<OpenEntry, std::error_code> create_file(const std::filesystem::path& root,
                                                      const std::filesystem::path& path);

// Creates a new file for writing as `create_file` does, after removing a file left at the name
// (a run cut short leaves one): a link there is refused, never written through.
std::expected<OpenEntry, std::error_code> create_file_anew(const std::filesystem::path& root,
                                                           const std::filesystem::path& path);

// Creates one folder; fails when anything stands at the name.
std::error_code create_folder(const std::filesystem::path& root, const std::filesystem::path& path);

enum class Removal : std::uint8_t {
  file,          // a file; a folder gives "access denied", a link `link_refused_error()`
  empty_folder,  // an empty folder; a link gives the system's "directory name is invalid"
  link,          // a link itself, where the system opens the link and not its target
};

// Removes the entry through its handle, a read-only one too (see the top of this file). A folder
// that the system calls not empty while it lists nothing gives `hidden_entry_error()`.
std::error_code remove(const std::filesystem::path& root, const std::filesystem::path& path, Removal what);

// Renames a file or folder to `to`, replacing a file there when `replace` says so (never a link
// or a folder; a read-only one too). The renamed entry keeps its attributes, so an original put
// back read-only stays so. A target that another program has open for a moment is tried again for
// about a second.
std::error_code rename(const std::filesystem::path& root, const std::filesystem::path& from,
                       const std::filesystem::path& to, bool replace);

// The entries directly in a folder (full paths, in the order the system lists them).
std::expected<std::vector<std::filesystem::path>, std::error_code> list(const std::filesystem::path& root,
                                                                          const std::filesystem::path& folder);

// Creates a new file (as `create_file`) with all the bytes, flushed to the disk; on a failure
// nothing it created stays.
std::error_code write_new_file(const std::filesystem::path& root, const std::filesystem::path& path,
                               std::span<const std::uint8_t> bytes);

// Copies a file to a name where nothing stands yet, as a new file flushed to the disk, with the
// file's look (its read-only, hidden, system and archive attributes and its last-write time), so
// that an original kept this way comes back as it was. Where the system refuses the look, the copy
// keeps at least the read-only flag.
std::error_code copy_file(const std::filesystem::path& root, const std::filesystem::path& from,
                          const std::filesystem::path& to);

// A whole file's bytes, read as `Access::read`.
std::expected<std::vector<std::uint8_t>, std::error_code> read_file(const std::filesystem::path& root,
                                                                    const std::filesystem::path& path);

// Writes the bytes into an existing file at `offset`, flushed to the disk; the file is neither
// created nor truncated.
std::error_code write_at(const std::filesystem::path& root, const std::filesystem::path& path, std::uint64_t offset,
                         std::span<const std::uint8_t> bytes);

// ---- Reads that follow links, and quick looks

// Opens a file only to read it, wherever links lead (a read never changes what a link leads to):
// for the files the tool reads and never writes, such as the container, whose digest is checked
// before anything replaces it, and the user's own Double Agent and settings files, which may
// rightly lie behind links. Others may read, write, rename and delete it meanwhile. `sequential`
// tells the system that it is read front to back, so that it reads further ahead.
std::expected<OpenEntry, std::error_code> open_to_read(const std::filesystem::path& path, bool sequential = false);

// What the system shows at `path` without opening it (nothing where nothing is shown): a quick
// look for the questions asked before acting. The operations that then act look again through a
// handle, where also a link that shows as a plain file (Wine's Unix link to a file) is refused.
std::optional<EntryFacts> shown_facts(const std::filesystem::path& path);

// Whether what `path` leads to, links followed, is a file.
bool leads_to_file(const std::filesystem::path& path);

// The identity of a folder on its volume, as text: on Windows the volume serial number and the
// file index of the folder (read through a handle opened for its metadata only), on POSIX the
// device and inode numbers. It stays while the folder is renamed or moved within its volume and
// differs for a copy. Nothing when the folder cannot be opened or the system gives none.
std::optional<std::string> folder_identity(const std::filesystem::path& path);

// The identity of a file on its volume, as `folder_identity` gives it for a folder, read without
// opening the file for its bytes and never through a link. It stays while the file, or a folder
// above it, is renamed or moved within its volume and differs for a copy. Nothing for a link, a
// folder, or what cannot be read.
std::optional<std::string> file_identity(const std::filesystem::path& path);

// When a file's bytes were last written, in 100-nanosecond units since 1601-01-01 UTC (Windows'
// file time; on POSIX the modification time counted the same way), read without opening the
// file for its bytes and never through a link. A copy or move of a folder by Explorer, robocopy
// or a store's "move install folder" keeps it, a file written anew has its own. Nothing for a
// link, a folder, or what cannot be read.
std::optional<std::int64_t> last_write_time(const std::filesystem::path& path);

// A file's size and last-write time (as `last_write_time` counts it) in one look, never through a
// link. Nothing for a link, a folder, or what cannot be read.
std::optional<FileStamp> stamp_of(const std::filesystem::path& path);

#ifdef _WIN32
// The lock of a game folder on Windows: the file at `path`, opened with no sharing at all, so
// every other open fails while it is held. A file made here is deleted by the system when the
// handle closes (also when the process is killed); one that was there before is kept as it is.
// The file is checked by the one rule: a link at its place or on its way is refused, never opened
// through. `device_or_resource_busy` while another holds it.
struct HeldFile {
  std::intptr_t native;  // close with `close_held`
  bool made;
};
std::expected<HeldFile, std::error_code> hold_unshared(const std::filesystem::path& root,
                                                       const std::filesystem::path& path);
void close_held(std::intptr_t native);
#endif

// The system's final spelling of an existing entry's path with links resolved, where it really
// is ("\\?\" left off; realpath on POSIX). Nothing when the entry cannot be opened.
std::optional<std::filesystem::path> final_path(const std::filesystem::path& path);

// A file's look (see fileio/file_look.h), and giving a file a look: the attributes it keeps are set
// as the look has them, its last-write time too; its other attributes and times stay. A link is
// refused, never read or changed through.
std::expected<FileLook, std::error_code> look_of(const std::filesystem::path& root, const std::filesystem::path& path);
std::error_code set_look(const std::filesystem::path& root, const std::filesystem::path& path, const FileLook& look);

// Whether a file or folder is read-only, and setting or clearing it (POSIX: every write
// permission; clearing gives the owner's back). A link is refused, never changed through.
std::expected<bool, std::error_code> read_only(const std::filesystem::path& root, const std::filesystem::path& path);
std::error_code set_read_only(const std::filesystem::path& root, const std::filesystem::path& path, bool read_only);

}  // namespace bs::checked
