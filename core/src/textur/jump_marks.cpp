#include "textur/jump_marks.h"

#include <algorithm>
#include <functional>

#include <fmt/format.h>

#include "reader/byte_writer.h"
#include "textur/texture_body.h"
#include "textur/texture_types.h"
#include "upkg/package.h"

namespace bs {
namespace {

struct TextureExport {
  const ExportEntry* entry;
  std::uint64_t offset;
  std::span<const std::uint8_t> body;
  TextureRecord record;
};

// Calls `visit` for every export of class "Texture" whose byte range lies inside the file and
// whose body reads; the others are passed over silently.
void for_each_texture(std::span<const std::uint8_t> bytes, const Package& package,
                      const std::function<void(const TextureExport&)>& visit) {
  for (const ExportEntry& entry : package.exports) {
    if (entry.class_name != "Texture") continue;
    const auto offset = static_cast<std::uint64_t>(entry.serial_offset);
    const auto size = static_cast<std::uint64_t>(entry.serial_size);
    if (offset > bytes.size() || size > bytes.size() - offset) continue;
    const auto body = bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
    auto record = read_texture(body, package.names);
    if (!record) continue;
    visit({&entry, offset, body, std::move(*record)});
  }
}

// Walks back from the end of the body: the last mip's mark is 10 bytes before it (USize, VSize,
// UBits, VBits follow the data); each mip's record starts 4 + L + n bytes before its fields, and
// the previous mip's 10 bytes of fields end there. A body with trailing bytes counts as wrong.
bool marks_right(const TextureExport& texture) {
  std::uint64_t end = texture.offset + texture.body.size();
  for (auto mip = texture.record.mips.rbegin(); mip != texture.record.mips.rend(); ++mip) {
    if (std::uint64_t{mip->jump_mark} != end - 10) return false;
    const auto n = static_cast<std::int64_t>(mip->data.size());
    end = end - 14 - compact_index_len(n) - mip->data.size();
  }
  return true;
}

}  // namespace

std::expected<TextureMarkCheck, std::string> check_texture_jump_marks(std::span<const std::uint8_t> package) {
  auto parsed = parse_package(package);
  if (!parsed) return std::unexpected(display_package_error(parsed.error()));
  TextureMarkCheck result;
  for_each_texture(package, *parsed, [&](const TextureExport& texture) {
    if (marks_right(texture)) {
      ++result.right;
    } else if (result.wrong.size() < kMaxWrongMarkNames) {
      result.wrong.push_back(texture.entry->object_name);
    }
  });
  return result;
}

std::expected<std::size_t, std::string> refresh_texture_jump_marks(std::vector<std::uint8_t>& package) {
  auto parsed = parse_package(package);
  if (!parsed) return std::unexpected(display_package_error(parsed.error()));
  struct Rewrite {
    std::uint64_t offset;
    std::vector<std::uint8_t> body;
  };
  std::vector<Rewrite> rewrites;
  std::string error;
  for_each_texture(package, *parsed, [&](const TextureExport& texture) {
    if (!error.empty()) return;
    auto body = write_texture_body(texture.body, parsed->names, texture.record,
                                   static_cast<std::uint32_t>(texture.offset), {});
    if (!body) return;
    if (body->size() != texture.body.size()) {
      error = fmt::format("{}: {} statt {} B", texture.entry->object_name, body->size(), texture.body.size());
      return;
    }
    if (!std::equal(body->begin(), body->end(), texture.body.begin()))
      rewrites.push_back({texture.offset, std::move(*body)});
  });
  if (!error.empty()) return std::unexpected(error);
  // Lengths are equal, so no other byte of the package moves.
  for (const Rewrite& rewrite : rewrites)
    std::copy(rewrite.body.begin(), rewrite.body.end(), package.begin() + static_cast<std::ptrdiff_t>(rewrite.offset));
  return rewrites.size();
}

}  // namespace bs
