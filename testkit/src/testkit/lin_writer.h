#pragma once
// Writes Double Agent "linear load" files (.lin) for tests: runs of arbitrary bytes (texts,
// path lists with decoy names) and embedded files, each as header ("X", length, "X", path),
// size mark, four unused bytes and chunks of (u32 start, "X", u32 end, "X", data).
//
//   LinWriter lin;
//   lin.text("loading Ingredients_obj.usx");                    // a decoy
//   lin.file(whole_file("..\\Common\\Ingredients_obj.usx", package, 100));
//   Bytes bytes = lin.build();

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/files.h"

namespace bs::testkit {

struct LinChunk {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  Bytes data;  // usually end - start bytes; another length lets a test write a damaged chunk
};

struct LinFile {
  std::string path;  // such as "..\\Common\\Ingredients_obj.usx"
  std::uint32_t length = 0;
  std::vector<LinChunk> chunks;
  Bytes after_path;  // bytes between the path and the size mark
  bool size_mark = true;
};

// The file of that length with those chunks, framed as usual.
LinFile lin_file(std::string_view path, std::uint32_t length, std::vector<LinChunk> chunks = {});

// The file as chunks of at most `chunk` bytes each, with no holes.
LinFile whole_file(std::string_view path, const Bytes& bytes, std::size_t chunk = 4096);

// The chunk of `bytes` from start to end.
LinChunk chunk_of(const Bytes& bytes, std::uint32_t start, std::uint32_t end);

class LinWriter {
 public:
  LinWriter& raw(const Bytes& bytes);
  LinWriter& text(std::string_view text);
  // A path list as a .lin's directory shows it: NUL-terminated paths.
  LinWriter& path_list(const std::vector<std::string>& paths);
  LinWriter& file(const LinFile& file);
  // Where the next byte will be written.
  std::size_t size() const { return bytes_.size(); }
  Bytes build() const { return bytes_; }

 private:
  Bytes bytes_;
};

}  // namespace bs::testkit
