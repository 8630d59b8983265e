/*
 * Moves bytes and texts between tests and the real file system and turns a folder tree into a map
 * that can be compared. Writing a text goes through the byte writer and reading one through the
 * byte reader, so both forms share one path to the disk. Snapshots build on the text reader, and
 * the diff works on two finished maps without touching the disk.
 */
#include "testkit/files.h"

#include <fstream>
#include <iterator>

#include "testkit/other_dll.h"
#include "text/utf8.h"

namespace bs::testkit {

std::filesystem::path game_path(const std::filesystem::path& root, std::string_view relative) {
  std::filesystem::path out = root;
  std::size_t start = 0;
  // The bound includes the size itself: after a trailing separator `start` equals the size, the
  // search finds nothing and the empty last part is skipped. For "System\dynamic-pc.umd" the first
  // round takes 0..6 ("System"), the second starts at 7 and takes the rest.
  while (start <= relative.size()) {
    const std::size_t end = relative.find_first_of("\\/", start);
    const std::string_view part = relative.substr(start, end == std::string_view::npos ? end : end - start);
    if (!part.empty()) out /= std::string(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  // A bare file name has no parent to create and lands in the current folder.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_text(const std::filesystem::path& path, std::string_view text) { write_file(path, bytes_of(text)); }

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  // One read of the known length, since tests read files of several MiB; a file that tells no
  // length (a pipe, a file under /proc) is read to its end byte by byte.
  const std::streamoff size = in.tellg();
  // Opening at the end made `tellg` the length, so the position must go back to 0 before the read.
  if (size > 0 && in.seekg(0)) {
    Bytes bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    // Keeps only the bytes really read, should the file have become shorter since its length was
    // taken.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
  }
  // A failed `tellg` or `seekg` leaves the stream in a failed state, in which the iterators below
  // would deliver nothing. An empty file also comes this way and gives an empty result.
  in.clear();
  in.seekg(0);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string read_text(const std::filesystem::path& path) {
  const Bytes bytes = read_file(path);
  if (auto carried = other_program_dll_text(bytes)) return *carried;
  return std::string(bytes.begin(), bytes.end());
}

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

TreeSnapshot snapshot_tree(const std::filesystem::path& root) {
  TreeSnapshot out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string rel = path_to_utf8(entry.path().lexically_relative(root));
    // Backslashes on every platform let these keys match the ones `snapshot_of` builds from
    // game-relative names.
    for (char& c : rel) {
      if (c == '/') c = '\\';
    }
    out[rel] = entry.is_directory() ? "<dir>" : read_text(entry.path());
  }
  return out;
}

// Gives an empty string for equal snapshots. Missing and changed paths come first, in the order of
// `want`, then the added ones; a changed line shows at most the first 60 bytes of the content in
// `got`. With want {a: 1} and got {a: 2, b: 3} the result is "changed a: 2" and "added b".
std::string snapshot_diff(const TreeSnapshot& want, const TreeSnapshot& got) {
  std::string out;
  for (const auto& [path, content] : want) {
    const auto it = got.find(path);
    if (it == got.end()) {
      out += "missing " + path + "\n";
    } else if (it->second != content) {
      out += "changed " + path + ": " + it->second.substr(0, 60) + "\n";
    }
  }
  for (const auto& [path, content] : got) {
    if (!want.contains(path)) out += "added " + path + "\n";
  }
  return out;
}

}  // namespace bs::testkit
