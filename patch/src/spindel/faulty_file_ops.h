#pragma once
// A test double of the installer's file operations: does the real work, except for the calls a
// test picked, which fail with a chosen error (or, for reads, give changed bytes), and it can
// claim any amount of free space. Used by the tests only.

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "spindel/file_ops.h"

namespace bs {

// "The disk is full" as the operating system reports it.
inline std::error_code disk_full_error() {
#ifdef _WIN32
  return {112, std::system_category()};  // ERROR_DISK_FULL
#else
  return {ENOSPC, std::generic_category()};
#endif
}

inline std::error_code access_denied_error() {
#ifdef _WIN32
  return {5, std::system_category()};  // ERROR_ACCESS_DENIED
#else
  return {EACCES, std::generic_category()};
#endif
}

class FaultyFileOps final : public FileOps {
 public:
  enum class Op { read, write, copy, rename, remove, create_directory, create_folders };
  using Match = std::function<bool(const std::filesystem::path&)>;

  // The `nth` call of `op` whose path matches (1 = the first) fails with `error`.
  void fail(Op op, Match match, std::error_code error, int nth = 1) {
    faults_.push_back({op, std::move(match), error, nth, false});
  }
  // Reads of matching paths give the bytes with the first one changed (or one added).
  void corrupt_reads(Match match) { faults_.push_back({Op::read, std::move(match), {}, 0, true}); }
  void set_free_space(std::optional<std::uint64_t> bytes) { free_space_ = bytes; }

  static Match any() {
    return [](const std::filesystem::path&) { return true; };
  }
  static Match named(std::string name) {
    return [name](const std::filesystem::path& p) { return p.filename() == name; };
  }
  // A path whose last two parts are `folder` and `name` (such as backup and dsound.dll).
  static Match in_folder(std::string folder, std::string name) {
    return [folder, name](const std::filesystem::path& p) {
      return p.filename() == name && p.parent_path().filename() == folder;
    };
  }

  std::expected<std::vector<std::uint8_t>, std::error_code> read_file(const std::filesystem::path& path) override {
    if (auto ec = check(Op::read, path)) return std::unexpected(ec);
    auto bytes = platform_file_ops().read_file(path);
    if (bytes && corrupts(path)) {
      if (bytes->empty()) bytes->push_back(0); else (*bytes)[0] ^= 0xFF;
    }
    return bytes;
  }
  std::error_code write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) override {
    if (auto ec = check(Op::write, path)) return ec;
    return platform_file_ops().write_file(path, bytes);
  }
  // A failing copy leaves the first half of the bytes at `to`, as a disk that fills up part-way
  // does, so that a test sees whether the caller cleans up after it.
  std::error_code copy_file(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (auto ec = check(Op::copy, to)) {
      if (auto bytes = platform_file_ops().read_file(from)) {
        (void)platform_file_ops().write_file(to, std::span(*bytes).first(bytes->size() / 2));
      }
      return ec;
    }
    return platform_file_ops().copy_file(from, to);
  }
  std::error_code rename_file(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (auto ec = check(Op::rename, to)) return ec;
    return platform_file_ops().rename_file(from, to);
  }
  std::error_code remove_file(const std::filesystem::path& path) override {
    if (auto ec = check(Op::remove, path)) return ec;
    return platform_file_ops().remove_file(path);
  }
  std::error_code create_directory(const std::filesystem::path& path) override {
    if (auto ec = check(Op::create_directory, path)) return ec;
    return platform_file_ops().create_directory(path);
  }
  std::error_code create_folders(const std::filesystem::path& folder) override {
    if (auto ec = check(Op::create_folders, folder)) return ec;
    return platform_file_ops().create_folders(folder);
  }
  std::optional<std::uint64_t> free_space(const std::filesystem::path& folder) override {
    if (free_space_) return free_space_;
    return platform_file_ops().free_space(folder);
  }

 private:
  struct Fault {
    Op op;
    Match match;
    std::error_code error;
    int countdown;
    bool corrupt;
  };

  std::error_code check(Op op, const std::filesystem::path& path) {
    for (Fault& fault : faults_) {
      if (fault.corrupt || fault.op != op || fault.countdown <= 0 || !fault.match(path)) continue;
      if (--fault.countdown == 0) return fault.error;
    }
    return {};
  }
  bool corrupts(const std::filesystem::path& path) const {
    for (const Fault& fault : faults_) {
      if (fault.corrupt && fault.match(path)) return true;
    }
    return false;
  }

  std::vector<Fault> faults_;
  std::optional<std::uint64_t> free_space_;
};

}  // namespace bs
