// The parts of the checked file operations that are the same on every system: the rule of what
// is a link, and the errors the operations give of their own.
#include "fileio/checked_entry.h"

#include <cstdint>
#include <string>

namespace bs::checked {

bool tag_leads_elsewhere(std::uint32_t tag) { return tag == 0 || (tag & kNameSurrogateBit) != 0; }

EntryKind classify(const EntryFacts& facts) {
  if (!facts.at_meant_place) return EntryKind::link;
  if (facts.reparse_point && tag_leads_elsewhere(facts.reparse_tag)) return EntryKind::link;
  return facts.folder ? EntryKind::folder : EntryKind::file;
}

namespace {

// Categories of their own, so the reasons read as the program's sentences, not as system
// messages with a number.
class LinkErrorCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "brisca-link"; }
  std::string message(int) const override {
    return "the path leads through a symbolic link or junction, which the installer does not follow";
  }
};

class HiddenEntryCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "brisca-hidden-entry"; }
  std::string message(int) const override {
    return "something that the program cannot see stands there (under Wine a broken link); remove it by hand, "
           "then run again";
  }
};

class ReadOnlyCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "brisca-read-only"; }
  std::string message(int) const override {
    return "it is marked read-only, and its read-only flag could not be cleared; untick Read-only in its "
           "Properties (or have its owner do that)";
  }
};

}  // namespace

std::error_code read_only_refused_error() {
  static const ReadOnlyCategory category;
  return {1, category};
}

std::error_code link_refused_error() {
  static const LinkErrorCategory category;
  return {1, category};
}

std::error_code hidden_entry_error() {
  static const HiddenEntryCategory category;
  return {1, category};
}

std::expected<OpenEntry, std::error_code> create_file_anew(const std::filesystem::path& root,
                                                           const std::filesystem::path& path) {
  if (const auto there = kind_of(root, path)) {
    if (const std::error_code ec = remove(root, path, Removal::file)) return std::unexpected(ec);
  } else if (there.error() != std::errc::no_such_file_or_directory) {
    return std::unexpected(there.error());
  }
  return create_file(root, path);
}

std::error_code write_new_file(const std::filesystem::path& root, const std::filesystem::path& path,
                               std::span<const std::uint8_t> bytes) {
  auto file = create_file(root, path);
  if (!file) return file.error();
  std::error_code ec = file->write_all(bytes);
  // The bytes must be on the disk before a rename can make the file someone's target.
  if (!ec) ec = file->flush();
  if (const std::error_code closed = file->close(); closed && !ec) ec = closed;
  if (ec) (void)remove(root, path, Removal::file);
  return ec;
}

std::error_code copy_file(const std::filesystem::path& root, const std::filesystem::path& from,
                          const std::filesystem::path& to) {
  // The copies are backups of the game's DLLs and settings files: small enough to hold, and
  // written like every other new file, so a copy is on the disk before anyone renames it.
  const auto bytes = read_file(root, from);
  if (!bytes) return bytes.error();
  if (const std::error_code ec = write_new_file(root, to, *bytes)) return ec;
  const auto look = look_of(root, from);
  if (!look) return {};
  if (!set_look(root, to, *look)) return {};
  return look->read_only() ? set_read_only(root, to, true) : std::error_code();
}

std::expected<std::vector<std::uint8_t>, std::error_code> read_file(const std::filesystem::path& root,
                                                                    const std::filesystem::path& path) {
  auto file = open_file(root, path, Access::read);
  if (!file) return std::unexpected(file.error());
  return file->read_rest();
}

std::error_code write_at(const std::filesystem::path& root, const std::filesystem::path& path, std::uint64_t offset,
                         std::span<const std::uint8_t> bytes) {
  if (offset > static_cast<std::uint64_t>(INT64_MAX) - bytes.size()) {
    return std::make_error_code(std::errc::value_too_large);
  }
  auto file = open_file(root, path, Access::write);
  if (!file) return file.error();
  std::error_code ec = file->seek(offset);
  if (!ec) ec = file->write_all(bytes);
  if (!ec) ec = file->flush();
  if (const std::error_code closed = file->close(); closed && !ec) ec = closed;
  return ec;
}

}  // namespace bs::checked
