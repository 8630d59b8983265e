#include "spindel/file_ops.h"

#include "platform/platform.h"

namespace bs {

namespace {

class PlatformFileOps final : public FileOps {
 public:
  std::error_code create_folders(const std::filesystem::path& folder) override {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return ec;
  }
  std::error_code create_directory(const std::filesystem::path& path) override {
    return platform::create_directory(path);
  }
  std::error_code write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) override {
    return platform::write_new_file(path, bytes);
  }
  std::error_code remove_file(const std::filesystem::path& path) override { return platform::remove_file(path); }
  std::error_code remove_empty_folder(const std::filesystem::path& path) override {
    return platform::remove_empty_folder(path);
  }
  std::error_code rename_file(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return platform::rename_replace(from, to);
  }
  std::error_code write_at(const std::filesystem::path& path, std::uint64_t offset,
                           std::span<const std::uint8_t> bytes) override {
    return real_file_ops().write_at(path, offset, bytes);
  }
  std::expected<std::vector<std::uint8_t>, std::error_code> read_file(const std::filesystem::path& path) override {
    return platform::read_file(path);
  }
  std::error_code copy_file(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return platform::copy_file_new(from, to);
  }
  std::optional<std::uint64_t> free_space(const std::filesystem::path& folder) override {
    return real_file_ops().free_space(folder);
  }
};

}  // namespace

FileOps& platform_file_ops() {
  static PlatformFileOps ops;
  return ops;
}

void remove_leftover_temps(const std::filesystem::path& target, FileOps& ops) {
  for (const std::filesystem::path& temp : platform::leftover_temp_files(target)) {
    if (platform::is_reparse_point(temp)) {
      (void)platform::remove_link(temp);
    } else {
      (void)ops.remove_file(temp);
    }
  }
}

std::expected<void, RemovalFailure> remove_tree(const std::filesystem::path& path, FileOps& ops) {
  const auto failed = [&](std::error_code error) { return std::unexpected(RemovalFailure{path, error}); };
  if (platform::is_reparse_point(path) || platform::is_link(path)) {
    if (const std::error_code ec = platform::remove_link(path)) return failed(ec);
    return {};
  }
  if (!platform::is_folder(path)) {
    if (!platform::entry_exists(path)) return {};
    if (const std::error_code ec = ops.remove_file(path)) return failed(ec);
    return {};
  }
  std::expected<void, RemovalFailure> result;
  for (const std::filesystem::path& entry : platform::list_folder(path)) {
    auto removed = remove_tree(entry, ops);
    if (!removed && result) result = std::move(removed);
  }
  if (const std::error_code ec = ops.remove_empty_folder(path); ec && result) return failed(ec);
  return result;
}

bool same_bytes(const std::filesystem::path& a, const std::filesystem::path& b, FileOps& ops) {
  const auto first = ops.read_file(a);
  if (!first) return false;
  const auto second = ops.read_file(b);
  return second && *first == *second;
}

}  // namespace bs
