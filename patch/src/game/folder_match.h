#pragma once
// Whether two names lead to the same game folder, and whether a game folder is the one an install
// manifest recorded as the folder it was written in: one rule for the game folder's checks, the
// manifest's owner and the game search. Folders compare as Windows compares them: by their full
// paths' levels (ASCII letter case, either separator, "." and ".." resolved), and where both stand,
// by their identity on the volume, which also tells a folder named by its 8.3 short name or
// through another drive letter.

#include <filesystem>
#include <optional>
#include <string>

namespace bs {

// Whether `a` and `b` name the same folder: the same full path by its levels, or two folders that
// stand with one identity. A folder that cannot be reached (its drive is not plugged in) is told by
// its path alone.
bool same_game_folder(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether the folder cannot be reached now: it is not there, and neither is the root of its volume
// (a drive that is not plugged in, a share whose server does not answer). A folder not there on a
// volume that answers is gone (renamed, moved or deleted); one out of reach may be back tomorrow.
bool out_of_reach(const std::filesystem::path& folder);

// The game folder an install manifest records as the one it was written in: its full path and its
// identity on the volume, as written (either may be empty).
struct RecordedFolder {
  std::string path;
  std::string identity;
};

// The recorded folder of the install manifest at `manifest_file`, read alone (its two lines in
// `install`, trimmed); empty texts where the file or a line is not there.
RecordedFolder read_recorded_folder(const std::filesystem::path& manifest_file);

// How the folder at `root` stands to the recorded one: the recorded full path is its path, the
// recorded identity is its identity, or neither the record nor the system gives an identity (which
// says nothing either way).
struct RecordedPlace {
  bool path = false;
  bool identity = false;
  bool no_identity = false;
};
RecordedPlace recorded_place(const std::filesystem::path& root, const RecordedFolder& recorded);

// Whether the manifest was written in this very folder: both its recorded path and its recorded
// identity are this folder's. Either alone proves nothing: another folder can stand at the
// recorded path, and an identity may be missing.
bool written_here(const std::filesystem::path& root, const RecordedFolder& recorded);

// Whether the folder the manifest was written in still stands at its recorded path with its
// recorded identity, and is not `root`: then `root` is a copy of it (of the whole game or of the
// spindle alone), whatever the recorded folder holds now. Without a recorded path and identity
// nothing tells that folder from this one.
bool recorded_folder_stands_apart(const std::filesystem::path& root, const RecordedFolder& recorded);

}  // namespace bs
