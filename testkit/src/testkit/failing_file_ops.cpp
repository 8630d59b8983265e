/*
 * Passes file operations on to real_file_ops and makes chosen ones fail, picked either by a
 * running count of calls or by file name through fail_named. A refused operation does not reach
 * the disk, except that a failed write_new_file leaves half the bytes behind. create_directory,
 * copy_file and free_space are passed on without faults.
 */
#include "testkit/failing_file_ops.h"

#include "text/utf8.h"

namespace bs::testkit {

namespace {

std::error_code denied() { return std::make_error_code(std::errc::permission_denied); }

}  // namespace

// `nth` counts matching calls from 1, and a fault with 0 does not fire.
void FailingFileOps::fail_named(Op op, std::string name, std::size_t nth) {
  named_.push_back({op, std::move(name), nth});
}

bool FailingFileOps::picked(Op op, const std::filesystem::path& path) {
  const std::string name = path_to_utf8(path.filename());
  for (NamedFault& fault : named_) {
    // The countdown comes last in the condition, so only calls that match in kind and name lower
    // it. With nth = 2 the first match passes, the second fails and later ones pass again. Firing
    // returns at once, so a second fault for the same name does not count that call.
    if (fault.op == op && fault.countdown > 0 && fault.name == name && --fault.countdown == 0) return true;
  }
  return false;
}

std::error_code FailingFileOps::create_folders(const std::filesystem::path& folder) {
  if (++folder_calls_ == fail_create_folders) return denied();
  return real_file_ops().create_folders(folder);
}

std::error_code FailingFileOps::write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  // The path is recorded before the outcome is known, so failed writes are listed too.
  written.push_back(path);
  // When the running count hits, picked is not asked and the named countdowns stay as they are.
  if (++writes_ == fail_write || picked(Op::write, path)) {
    // If even the half cannot be written, the real error is reported in place of the staged one.
    if (const std::error_code error = real_file_ops().write_new_file(path, bytes.first(bytes.size() / 2))) return error;
    return std::make_error_code(std::errc::no_space_on_device);
  }
  return real_file_ops().write_new_file(path, bytes);
}

std::error_code FailingFileOps::remove_file(const std::filesystem::path& path) {
  if (picked(Op::remove, path)) return denied();
  return real_file_ops().remove_file(path);
}

std::error_code FailingFileOps::remove_empty_folder(const std::filesystem::path& path) {
  if (picked(Op::remove_folder, path)) return denied();
  return real_file_ops().remove_empty_folder(path);
}

std::error_code FailingFileOps::rename_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Faults on a rename go by the name of the target, not of the source.
  if (++renames_ == fail_rename || picked(Op::rename, to)) return denied();
  return real_file_ops().rename_file(from, to);
}

std::error_code FailingFileOps::write_at(const std::filesystem::path& path, std::uint64_t offset,
                                         std::span<const std::uint8_t> bytes) {
  if (picked(Op::write_at, path)) return denied();
  return real_file_ops().write_at(path, offset, bytes);
}

std::expected<std::vector<std::uint8_t>, std::error_code> FailingFileOps::read_file(const std::filesystem::path& path) {
  if (picked(Op::read, path)) return std::unexpected(denied());
  return real_file_ops().read_file(path);
}

std::error_code FailingFileOps::create_directory(const std::filesystem::path& path) {
  return real_file_ops().create_directory(path);
}

std::error_code FailingFileOps::copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  return real_file_ops().copy_file(from, to);
}

std::optional<std::uint64_t> FailingFileOps::free_space(const std::filesystem::path& folder) {
  return real_file_ops().free_space(folder);
}

}  // namespace bs::testkit
