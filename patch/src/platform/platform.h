#pragma once
// The one layer between the program and the operating system. Every Windows call lives in
// platform_win32.cpp; platform_posix.cpp gives the same functions for the native build, where
// the program's logic runs under the unit tests. Texts are UTF-8 on both sides.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "loose/file_ops.h"

namespace bs::platform {

// The process's command-line arguments without the program's own path. On Windows they are
// split from GetCommandLineW by the Windows rules; an unpaired surrogate becomes U+FFFD.
std::vector<std::string> command_line_arguments();

// Writes a reply to standard output as it is; when standard output is not a usable handle,
// to the parent's console on a line of its own. False when a channel was there but did not take
// the whole text (a full disk, a closed pipe): the caller then fails the run.
bool write_console_output(std::string_view text);

// Environment variables (wide on Windows). A variable that is unset gives nothing.
std::optional<std::string> get_env(std::string_view name);
// The value only when it is set and valid text: on Windows its UTF-16 must pair every surrogate
// (checked before it is converted, so no U+FFFD stands in for a broken unit), elsewhere its bytes
// must be valid UTF-8. The content build's developer variables are read through it.
std::optional<std::string> get_env_text(std::string_view name);
// Writes one diagnostic line and its line break to standard error, which never carries a reply.
void write_diagnostic_line(std::string_view line);
void set_env(std::string_view name, std::string_view value);

// The roots "C:\\" to "Z:\\" of the drives that exist and answer, in letter order. A drive
// that does not answer within a few seconds (a sleeping network share) is left out rather than
// stalling the caller. Empty on systems without drive letters.
std::vector<std::string> drive_roots();

// The id of the running process.
unsigned long current_process_id();

// Whether a process with this id is running (or cannot be asked, and so may be).
bool process_exists(unsigned long id);

// Ends the process with the exit code. On Windows at once (TerminateProcess), so nothing that
// runs at a normal exit (DLL detach, static destructors) can fail the finished run: everything
// must be written and closed before.
[[noreturn]] void exit_process(int code);

// From now on a crash of the process (an access violation, a stack overflow, any exception the
// system would end it for) writes `reply` through `write_console_output` and ends the process
// with `code`, so that a caller never waits for a reply that does not come. The reply is copied.
// Windows only: natively the sanitizers report crashes, and this does nothing.
void reply_on_crash(std::string_view reply, int code);

// ---- Files

// Writes `bytes` as the whole new content of `target`: first into a new temporary file beside it
// (`create_temp_file`), flushed to the disk, then renamed over the target. A crash or a full disk
// therefore never leaves a truncated target, and nothing that stood beside the target (a file of
// the user's, a link) is written into or removed. On failure the temporary file is removed and
// the operating system's error is given.
std::error_code write_file_replacing(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

// The same through `ops` (the operations anchored at the game folder, for a file in it): the
// temporary file is made, renamed over the target and on a failure removed again by them.
std::error_code write_file_replacing(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                                     FileOps& ops);

// Creates a new file with the bytes, flushed to the disk. Fails when anything stands at the
// path already: a file, a folder, or a symbolic link or junction, which is never followed (that
// case gives `link_refused_error()`). On failure nothing it created stays.
std::error_code write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// ---- Temporary files
// The program's temporary file stands beside its target under a name of its own: the target's
// name with its extension replaced by ".bs", eight lower-case hexadecimal digits and ".bs-tmp"
// ("d3d9.dll" gets "d3d9.bs1f0c93a2.bs-tmp"). The digits are drawn anew for every file, the file
// is always created new, and a name that is taken is passed over for another: a file of the
// user's is never written into, and only a name of this pattern is ever taken for a leftover of
// the program's own. The extension stays "bs-tmp", which marks every temporary file of the tool.

// The temporary path of `target` with the given digits.
std::filesystem::path temp_path_for(const std::filesystem::path& target, std::uint32_t tag);

// Whether `candidate` is a temporary path of `target` (beside it, any digits; the letter case of
// the name ignored as Windows does).
bool is_temp_path_for(const std::filesystem::path& target, const std::filesystem::path& candidate);

// The program's temporary files beside `target` (files and links, never folders), such as a run
// cut short left there.
std::vector<std::filesystem::path> leftover_temp_files(const std::filesystem::path& target);

// Where a temporary file could not be made, and why.
struct TempFileError {
  std::filesystem::path path;  // the name last tried
  std::error_code error;
};

// Creates a temporary file for `target` by calling `create` (which must fail when anything stands
// at the path, as `write_new_file` does) with new names until one is free; gives the path of the
// file made. A failure other than a taken name ends it at once: nothing stood at that name before,
// so the caller may remove what the failed call left there.
std::expected<std::filesystem::path, TempFileError> create_temp_file(
    const std::filesystem::path& target, const std::function<std::error_code(const std::filesystem::path&)>& create);

// Whether an error of creating something new says that the name is taken (anything stands there,
// a link included).
bool is_taken_error(std::error_code error);

// The entries directly in a folder (full paths, in the order the system lists them; "." and ".."
// left out); empty when it cannot be listed. Asked of the system itself through the checked
// operations, so a literal path lists the folder it spells and a long one is not cut at MAX_PATH, which the C
// library's listing behind std::filesystem does on Windows.
std::vector<std::filesystem::path> list_folder(const std::filesystem::path& folder);

// Whether anything stands at `path`, a link included (a link's target is not followed).
bool entry_exists(const std::filesystem::path& path);

// Whether `path` is a folder itself, not a link or junction to one. A quick look at what the
// system shows (attributes, a reparse point's tag by the one rule of `is_link`); the checked file
// operations that act on the entry then look again through a handle.
bool is_folder(const std::filesystem::path& path);

// Whether `path` is a file itself: something stands there that is neither a folder nor a link
// or junction (the same quick look: a link that shows as a plain file, Wine's Unix link to a
// file, passes here and is refused by the operation that acts on it, and by `is_link`).
bool is_file(const std::filesystem::path& path);

// The operating system's final spelling of an existing file's path, with links resolved
// (the system's final path of an open handle without the "\\?\" prefix; realpath on POSIX). Nothing when the
// file cannot be opened.
std::optional<std::string> final_path(const std::filesystem::path& path);

// The absolute form of a path as the system resolves it for the process, in one spelling per
// folder. A relative path or a drive-relative one ("C:", "C:System") is taken against the current
// folder (of that drive), "." and ".." resolved (GetFullPathNameW; the current folder and a lexical
// normalisation on POSIX). On Windows every level also loses its trailing dots and blanks, which
// the file system ignores ("System." opens "System"), and a drive or share named through the
// device namespace ("\\.\C:\x") is given as its plain path ("C:\x"). A literal path ("\\?\C:\x")
// is taken exactly as written, as Windows takes it: nothing in it is resolved or dropped, and one
// that cannot name anything (with "." or ".." levels, a "/" or an empty level) gives nothing.
// Nothing is asked of the disk beyond the current folder; an empty path, or one the system cannot
// resolve, gives nothing.
std::optional<std::filesystem::path> full_path(const std::filesystem::path& path);

// Whether a full path names the root of a volume and no folder below it, however it is spelled
// ("C:\", "\\?\C:\", "\\server\share", "\\?\UNC\server\share\", "\\?\Volume{...}\"; "/" on POSIX).
bool is_volume_root(const std::filesystem::path& path);

// Whether the path, links followed, leads to something that is not a folder.
bool leads_to_file(const std::filesystem::path& path);

// ---- Errors of file operations

// The error's own text (the program's words for the reasons a user can act on are
// `bs::io_reason_text` in fileio/io_reason.h): for an operating-system error the system's message followed by
// " (os error N)", otherwise the message of the error's category.
std::string io_error_text(std::error_code error);

// ---- Processes

// Runs `body` on a new thread that nobody waits for (detached). Gives the system's error when
// the thread cannot be started; `body` has then not run and never will.
std::error_code start_detached_thread(std::function<void()> body);

// The full image path of every running process that this user may query, in snapshot order
// (Toolhelp32 snapshot and QueryFullProcessImageNameW; /proc/<pid>/exe on POSIX). Processes that
// cannot be opened, and image paths longer than 1024 UTF-16 units, are left out.
std::vector<std::string> running_process_image_paths();

// A program started by this process. The destructor ends it if it still runs.
class ChildProcess {
 public:
  // Starts the program without arguments.
  static std::expected<ChildProcess, std::error_code> start(const std::filesystem::path& program);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // Ends the program and waits until it is gone.
  void kill_and_wait();

 private:
  explicit ChildProcess(std::uintptr_t handle) : handle_(handle) {}
  std::uintptr_t handle_ = 0;  // the process handle on Windows, the process id on POSIX
  bool running_ = true;
};

// The path of the running executable (GetModuleFileNameW), or nothing when it cannot be found.
std::optional<std::filesystem::path> executable_path();

// Whether the process's token is elevated (TokenElevation); false when it cannot be asked.
bool process_is_elevated();

// Splits a parameter line by the Windows argument rules (as CommandLineToArgvW does for every
// argument after the program's own).
std::vector<std::string> split_command_line(std::string_view line);

// Starts `program` with the shell verb ("runas" or "open") and the parameter line, hidden and
// without user interface, waits for it without a time limit and gives its exit code (0 when it
// cannot be read), or the system's error code of the failed start (1223 when the user declined
// the elevation prompt).
std::expected<std::uint32_t, std::uint32_t> shell_execute_and_wait(std::string_view verb,
                                                                    const std::filesystem::path& program,
                                                                    std::string_view parameters);

// Renames a file over an existing one in one step, through the checked operations, so the
// target never goes missing in between.
std::error_code rename_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Whole-file work with the operating system's own error codes (Windows error numbers on
// Windows, errno values elsewhere), so that messages can name the reason (access denied, file
// in use, disk full).
std::expected<std::vector<std::uint8_t>, std::error_code> read_file(const std::filesystem::path& path);
// Copies a file to a path where nothing exists yet (fails when something does, a link
// included), flushed to the disk like `write_new_file`. A read-only source gives a read-only
// copy, so an original kept this way comes back as it was.
std::error_code copy_file_new(const std::filesystem::path& from, const std::filesystem::path& to);
// Whether a file is read-only (FILE_ATTRIBUTE_READONLY; no write permission for anyone on
// POSIX). False when it cannot be asked.
bool is_read_only(const std::filesystem::path& path);
// Sets or clears a file's read-only state (POSIX: takes every write permission away, or gives
// the owner's back).
std::error_code set_read_only(const std::filesystem::path& path, bool read_only);
// Deletes a file (not a folder); a link at the path goes itself. Never deletes what a link leads
// to: where the system would reach through the link to its target (Wine does with a Unix link,
// which it reports as a plain file or folder), the removal is refused with `link_refused_error()`.
std::error_code remove_file(const std::filesystem::path& path);
// Creates one folder; fails when anything exists at the path.
std::error_code create_directory(const std::filesystem::path& path);

// Creates or replaces a file with the bytes, but never through a symbolic link or junction at
// the path itself: such a path is refused with `link_refused_error()`.
std::error_code write_file_no_follow(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Creates a new file (failing when anything exists at the path) and closes it at once.
std::error_code create_new_file(const std::filesystem::path& path);

// Removes a folder that is empty; fails for anything else (a file, a folder with something in
// it, and any reparse point, a link or junction among them, which is never followed).
std::error_code remove_empty_folder(const std::filesystem::path& path);

// Removes a reparse point of any kind (a symbolic link, a junction, a mount point, or one whose
// kind the system does not say) itself, never what it leads to. Where the system cannot remove it
// without acting on its target (Wine with a Unix link), it stays and `link_refused_error()` is
// given. Anything else at the path is refused.
std::error_code remove_link(const std::filesystem::path& path);

// An exclusive lock on a file, held while the object lives: a second lock of the same path, in
// this process or another, is refused until the first is released. The lock file is created new
// when missing and then removed when the lock is released (on Windows also when the process
// dies). A file that stood at the path before, and that nobody holds, is locked as it is and
// left there: the lock never deletes a file it did not make.
class FileLock {
 public:
  // Takes the lock at once or fails: `std::errc::device_or_resource_busy` while another holder
  // has it, `link_refused_error()` when a link stands at the path or at a level below `root`
  // (empty: the lock's own folder only), the hidden-entry error when a name is taken that the
  // system does not show (under Wine a broken link), else the system's error.
  static std::expected<FileLock, std::error_code> acquire(const std::filesystem::path& path,
                                                          const std::filesystem::path& root = {});

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  FileLock(std::uintptr_t handle, std::filesystem::path path, bool made)
      : handle_(handle), path_(std::move(path)), made_(made) {}
  void release() noexcept;
  std::uintptr_t handle_ = 0;  // the file handle on Windows, the descriptor on POSIX
  std::filesystem::path path_;
  bool made_ = true;  // this lock created the file, so it removes it
  bool held_ = true;
};

// Whether the path itself (not what it points to) is a link by the one rule of the checked file
// operations (fileio/checked_entry.h): a reparse point whose tag names another place (symbolic
// links, junctions, mount points) or is 0 (Wine's Unix link to a folder), or an entry that the
// system opens somewhere else than at its path (Wine's Unix link to a file). A file or folder
// that is a reparse point of another kind (compressed or deduplicated by Windows, a cloud
// placeholder) is the entry itself. False when nothing can be opened there.
bool is_link(const std::filesystem::path& path);

// Whether the link at `path` (see `is_link`) can be removed as itself: the system shows it as a
// reparse point whose tag names another place (a symbolic link, a junction, a mount point). Wine's
// Unix links (a folder's with tag 0, a file's shown as a plain file) cannot: the system would act
// on what they lead to, so `remove_link` refuses them. On POSIX every link can.
bool link_removable(const std::filesystem::path& path);

// The error of an operation refused because the path is a symbolic link or junction.
std::error_code link_refused_error();

// The primary screen's width and height in pixels (SM_CXSCREEN, SM_CYSCREEN); zeros where
// there is no screen to ask.
struct ScreenSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};
ScreenSize primary_screen_size();

// The primary screen's size, or 1920 x 1080 when the system reports a side that is not positive
// (no screen to ask), so that sizes checked against the screen still have a bound.
ScreenSize primary_screen_size_or_default();

}  // namespace bs::platform
