// PNG files on disk: read whole into memory and decoded; encoded in memory and written out,
// with every write, the flush and the close checked so that success means a complete file.

#include <cerrno>
#include <fstream>
#include <system_error>

#include "bild/png.h"
#include "fileio/whole_file.h"

namespace bs {
namespace {

using Error = std::unexpected<std::string>;

constexpr std::size_t kWriteBuffer = 8192;

Error file_error(const std::filesystem::path& path, int error, std::string_view fallback) {
  return Error(file_error_message(path, error, fallback));
}

}  // namespace

std::expected<RgbaImage, std::string> load_png_file(const std::filesystem::path& path) {
  auto bytes = read_whole_file(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return decode_png(*bytes);
}

std::expected<void, std::string> save_png(const std::filesystem::path& path, const RgbaImage& image) {
  auto encoded = encode_png(image);
  if (!encoded) return Error(encoded.error());

  std::vector<char> buffer(kWriteBuffer);
  std::ofstream out;
  out.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  errno = 0;
  out.open(path, std::ios::binary | std::ios::trunc);
  if (!out) return file_error(path, errno, "Datei laesst sich nicht anlegen");
  errno = 0;
  out.write(reinterpret_cast<const char*>(encoded->data()), static_cast<std::streamsize>(encoded->size()));
  // The last bytes reach the system only with the flush and the close; a caller takes success
  // to mean the file is complete, so their failures count as much as any other write's.
  if (out) out.flush();
  if (!out) return file_error(path, errno, "Schreiben fehlgeschlagen");
  out.close();
  if (!out) return file_error(path, errno, "Schliessen fehlgeschlagen");
  return {};
}

}  // namespace bs
