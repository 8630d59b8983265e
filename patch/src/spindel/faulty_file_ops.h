#pragma once
// A test double of the installer's file operations: does the real work, except for the calls a
// test picked, which fail with a chosen error (or, for reads, give changed bytes), and it can
// claim any amount of free space. It can also stand for a process killed after a number of
// changes: from then on nothing more reaches the disk. Used by the tests only.

#include <algorithm>
#include <cerrno>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "platform/platform.h"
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

// "The file is in use by another program" as the operating system reports it.
inline std::error_code in_use_error() {
#ifdef _WIN32
  return {32, std::system_category()};  // ERROR_SHARING_VIOLATION
#else
  return {EBUSY, std::generic_category()};
#endif
}

class FaultyFileOps final : public FileOps {
 public:
  enum class Op { read, write, write_at, copy, rename, remove, remove_folder, create_directory, create_folders, look };
  using Match = std::function<bool(const std::filesystem::path&)>;

  // The `nth` call of `op` whose path matches (1 = the first) fails with `error`.
  void fail(Op op, Match match, std::error_code error, int nth = 1) {
    faults_.push_back({op, std::move(match), error, nth, false, false});
  }
  // The first call of `op` whose path matches throws std::bad_alloc, as when memory runs out.
  void run_out_of_memory(Op op, Match match) { faults_.push_back({op, std::move(match), {}, 1, false, true}); }
  // Reads of matching paths give the bytes with the first one changed (or one added).
  void corrupt_reads(Match match) { faults_.push_back({Op::read, std::move(match), {}, 0, true, false}); }
  void set_free_space(std::optional<std::uint64_t> bytes) { free_space_ = bytes; }
  // Removals of matching files answer success and leave the file where it is, as Windows does
  // for a file that another program holds open with delete sharing: it is only marked for
  // deletion and stays until that program closes it.
  void only_mark_removals(Match match) { marked_.push_back(std::move(match)); }

  // The process dies during its change number `changes` + 1: a write or copy of that change
  // leaves the first half of its bytes, and neither it nor any later change (the roll-back's
  // included) does anything more. Reads still work, as they would for the next run.
  void kill_after(int changes) { changes_left_ = changes; }
  // Whether the kill came before the run ended.
  bool killed() const { return killed_; }
  // A change made elsewhere than through these operations (a test's writer of the rewritten
  // container): counted like the others, and true when the process is dead by then, so that the
  // change must not reach the disk.
  bool change_dies() { return dies(Op::write); }
  // The kind of every change the run made or tried, in order, the one it died in included: the
  // change that `kill_after(n)` dies in is number n (from 0) of a whole run's list.
  const std::vector<Op>& changes() const { return changes_; }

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
  // A temporary file of the file named `name` (platform::create_temp_file), in `folder` when one
  // is given.
  static Match temp_of(std::string name, std::string folder = {}) {
    return [folder, name](const std::filesystem::path& p) {
      return platform::is_temp_path_for(p.parent_path() / name, p) &&
             (folder.empty() || p.parent_path().filename() == folder);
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
  std::error_code write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) override {
    if (dies(Op::write, path, bytes)) return killed_error();
    if (auto ec = check(Op::write, path)) return ec;
    return platform_file_ops().write_new_file(path, bytes);
  }
  // A failing copy leaves the first half of the bytes at `to`, as a disk that fills up part-way
  // does, so that a test sees whether the caller cleans up after it.
  std::error_code copy_file(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (changes_left_ && *changes_left_ <= 0) {
      const auto bytes = platform_file_ops().read_file(from);
      (void)dies(Op::copy, to, bytes ? std::span<const std::uint8_t>(*bytes) : std::span<const std::uint8_t>());
      return killed_error();
    }
    (void)dies(Op::copy);  // counts the change
    if (auto ec = check(Op::copy, to)) {
      if (auto bytes = platform_file_ops().read_file(from)) {
        (void)platform_file_ops().write_new_file(to, std::span(*bytes).first(bytes->size() / 2));
      }
      return ec;
    }
    return platform_file_ops().copy_file(from, to);
  }
  std::error_code rename_file(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (dies(Op::rename)) return killed_error();
    if (auto ec = check(Op::rename, to)) return ec;
    return platform_file_ops().rename_file(from, to);
  }
  // A failing positioned write leaves the file as it was.
  std::error_code write_at(const std::filesystem::path& path, std::uint64_t offset,
                           std::span<const std::uint8_t> bytes) override {
    if (dies(Op::write_at)) return killed_error();
    if (auto ec = check(Op::write_at, path)) return ec;
    return platform_file_ops().write_at(path, offset, bytes);
  }
  // Giving a file its look (attributes, last-write time) is a change like the others.
  std::error_code set_file_look(const std::filesystem::path& path, const FileLook& look) override {
    if (dies(Op::look)) return killed_error();
    if (auto ec = check(Op::look, path)) return ec;
    return platform_file_ops().set_file_look(path, look);
  }
  std::expected<FileLook, std::error_code> file_look(const std::filesystem::path& path) override {
    return platform_file_ops().file_look(path);
  }
  std::error_code remove_file(const std::filesystem::path& path) override {
    if (dies(Op::remove)) return killed_error();
    if (auto ec = check(Op::remove, path)) return ec;
    if (std::ranges::any_of(marked_, [&](const Match& marked) { return marked(path); })) return {};
    return platform_file_ops().remove_file(path);
  }
  std::error_code remove_empty_folder(const std::filesystem::path& path) override {
    if (dies(Op::remove_folder)) return killed_error();
    if (auto ec = check(Op::remove_folder, path)) return ec;
    return platform_file_ops().remove_empty_folder(path);
  }
  std::error_code create_directory(const std::filesystem::path& path) override {
    if (dies(Op::create_directory)) return killed_error();
    if (auto ec = check(Op::create_directory, path)) return ec;
    return platform_file_ops().create_directory(path);
  }
  std::error_code create_folders(const std::filesystem::path& folder) override {
    if (dies(Op::create_folders)) return killed_error();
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
    bool throws;
  };

  std::error_code check(Op op, const std::filesystem::path& path) {
    for (Fault& fault : faults_) {
      if (fault.corrupt || fault.op != op || fault.countdown <= 0 || !fault.match(path)) continue;
      if (--fault.countdown == 0) {
        if (fault.throws) throw std::bad_alloc();
        return fault.error;
      }
    }
    return {};
  }
  bool corrupts(const std::filesystem::path& path) const {
    for (const Fault& fault : faults_) {
      if (fault.corrupt && fault.match(path)) return true;
    }
    return false;
  }

  // Whether this change finds the process dead. The change that dies with it and writes bytes
  // leaves half of them at `path`.
  bool dies(Op op, const std::filesystem::path& path = {}, std::span<const std::uint8_t> bytes = {}) {
    if (!killed_) changes_.push_back(op);
    if (!changes_left_) return false;
    if (*changes_left_ > 0) {
      --*changes_left_;
      return false;
    }
    if (!killed_ && !path.empty()) (void)platform_file_ops().write_new_file(path, bytes.first(bytes.size() / 2));
    killed_ = true;
    return true;
  }
  static std::error_code killed_error() { return std::make_error_code(std::errc::operation_canceled); }

  std::vector<Fault> faults_;
  std::vector<Match> marked_;
  std::vector<Op> changes_;
  std::optional<std::uint64_t> free_space_;
  std::optional<int> changes_left_;
  bool killed_ = false;
};

// The cut points a table of runs cut short goes through, for a run whose whole list of changes
// is `kinds` (`FaultyFileOps::changes()`): natively every one; under Wine, where each costs many
// times more, the first cut of each kind of change and a fixed spread of the rest (every
// `stride`-th, from `offset`, so that tables that pass the same points with other offsets cover
// others). In order, and the same on every run.
inline std::vector<int> cut_points(const std::vector<FaultyFileOps::Op>& kinds, int offset = 0, int stride = 6) {
  std::vector<int> points;
  std::vector<FaultyFileOps::Op> seen;
  for (int change = 0; change < static_cast<int>(kinds.size()); ++change) {
    const bool first = std::ranges::find(seen, kinds[change]) == seen.end();
    if (first) seen.push_back(kinds[change]);
#ifdef _WIN32
    if (!first && change % stride != offset % stride) continue;
#else
    (void)offset;
    (void)stride;
#endif
    points.push_back(change);
  }
  return points;
}

}  // namespace bs
