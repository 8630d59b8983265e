/*
 * Assembles .lin bytes for tests by appending to one buffer in call order. The free functions
 * prepare a LinFile and its chunks, and LinWriter::file writes them out. Lengths and ranges are
 * written as given and not checked against the data, so a test can also produce damaged files.
 */
#include "testkit/lin_writer.h"

#include <algorithm>

#include "testkit/static_mesh_kit.h"

namespace bs::testkit {
namespace {

void put_framed(Bytes& out, std::uint32_t value) {
  out.push_back('X');
  put_u32(out, value);
  out.push_back('X');
}

}  // namespace

LinFile lin_file(std::string_view path, std::uint32_t length, std::vector<LinChunk> chunks) {
  LinFile file;
  file.path = std::string(path);
  file.length = length;
  file.chunks = std::move(chunks);
  return file;
}

// 250 bytes with a chunk of 100 give the ranges 0 to 100, 100 to 200 and 200 to 250. Empty input
// gives a file without chunks. `chunk` must be at least 1, because the loop advances by it.
LinFile whole_file(std::string_view path, const Bytes& bytes, std::size_t chunk) {
  LinFile file = lin_file(path, static_cast<std::uint32_t>(bytes.size()));
  for (std::size_t start = 0; start < bytes.size(); start += chunk) {
    const std::size_t end = std::min(bytes.size(), start + chunk);
    file.chunks.push_back(chunk_of(bytes, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)));
  }
  return file;
}

// `end` is exclusive, and start <= end <= bytes.size() must hold.
LinChunk chunk_of(const Bytes& bytes, std::uint32_t start, std::uint32_t end) {
  return {start, end, Bytes(bytes.begin() + start, bytes.begin() + end)};
}

LinWriter& LinWriter::raw(const Bytes& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

LinWriter& LinWriter::text(std::string_view text) { return raw(bytes_of(text)); }

LinWriter& LinWriter::path_list(const std::vector<std::string>& paths) {
  for (const auto& path : paths) {
    text(path);
    bytes_.push_back(0);
  }
  return *this;
}

// No count of chunks is written. A path of 3 characters with the size mark and one chunk of 5
// bytes takes 6 + 3 + 6 + 4 + 15 = 34 bytes.
LinWriter& LinWriter::file(const LinFile& file) {
  put_framed(bytes_, file.length);
  text(file.path);
  raw(file.after_path);
  if (file.size_mark) put_framed(bytes_, file.length);
  put_u32(bytes_, 0x0000'0001);  // unused by the reader
  for (const auto& chunk : file.chunks) {
    put_u32(bytes_, chunk.start);
    bytes_.push_back('X');
    put_u32(bytes_, chunk.end);
    bytes_.push_back('X');
    raw(chunk.data);
  }
  return *this;
}

}  // namespace bs::testkit
