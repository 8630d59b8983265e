/*
 * Decides whether a content file counts as the tool's by looking up its path and SHA-256 in sets
 * built once from the install manifest. Every lookup goes through `entry_key`, so both sides of a
 * comparison take the same form. `judge` asks the sets first and turns to `digest_of` only for a
 * path with a recorded digest; that tries the recorded stamps, then the cache of earlier reads,
 * then the disk. The free functions make, filter and compare the entries that such a manifest
 * holds.
 */
#include "spindel/content_record.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "fileio/checked_entry.h"
#include "game/game_folder.h"
#include "text/utf8.h"

namespace bs {

// A named namespace: the batched compile puts other sources beside this one.
namespace content_record_detail {

// Path and digest form one key, so bytes recorded for one path prove nothing at another.
std::string digest_key(std::string_view entry, std::string_view digest) {
  return fmt::format("{}={}", entry_key(entry), digest);
}

}  // namespace content_record_detail

using namespace content_record_detail;

ContentRecord::ContentRecord(const InstallManifest& manifest) {
  for (const std::string& entry : manifest.content) listed_.insert(entry_key(entry));
  for (const ContentDigest& content : manifest.content_digests) {
    std::string key = entry_key(content.path);
    std::string digest = ascii_lower(content.digest);
    digests_.insert(digest_key(content.path, digest));
    // The digest is moved away here, so `digests_` has to take its copy first; `key` is still
    // needed and moves last. A path recorded twice keeps both stamps, each with its own digest.
    if (content.stamp) stamps_[key].emplace_back(*content.stamp, std::move(digest));
    recorded_.insert(std::move(key));
  }
}

ContentRecord::ContentRecord(const InstallManifest* manifest) {
  // With null the sets stay empty, and every path is judged unrecorded.
  if (manifest) *this = ContentRecord(*manifest);
}

bool ContentRecord::recorded(std::string_view entry) const { return recorded_.contains(entry_key(entry)); }

std::optional<std::string> ContentRecord::digest_of(std::string_view entry, const std::filesystem::path& path) const {
  const std::optional<FileStamp> stamp = checked::stamp_of(path);
  // The file shows the size and time it had when a digest of its path was recorded: those bytes.
  if (stamp) {
    if (const auto at = stamps_.find(entry_key(entry)); at != stamps_.end()) {
      for (const auto& [seen, digest] : at->second) {
        if (seen == *stamp) return digest;
      }
    }
  }
  // Read once for this record while it shows the same; a file that shows nothing is read anew.
  Read& read = read_[path_to_utf8(path)];
  // A new cache entry has no stamp, so it differs from any real one and the first call reads. A
  // failed read is cached too, and is not tried again until the stamp changes.
  if (!stamp || read.stamp != stamp) {
    const auto digest = file_sha256_hex(path);
    ++files_read_;
    read = {stamp, digest ? std::optional(*digest) : std::nullopt};
  }
  return read.digest;
}

ContentVerdict ContentRecord::judge_digest(std::string_view entry, std::string_view digest) const {
  if (!recorded(entry)) return listed_.contains(entry_key(entry)) ? ContentVerdict::tools : ContentVerdict::unrecorded;
  // Recorded digests were lowered on loading, so "AB" given here matches a recorded "ab".
  return digests_.contains(digest_key(entry, ascii_lower(digest))) ? ContentVerdict::tools : ContentVerdict::changed;
}

ContentVerdict ContentRecord::judge(std::string_view entry, const std::filesystem::path& path) const {
  if (!recorded(entry)) return listed_.contains(entry_key(entry)) ? ContentVerdict::tools : ContentVerdict::unrecorded;
  const auto digest = digest_of(entry, path);
  // A digest found by its stamp is in `digests_` for this path already, so it gives `tools`; an
  // unreadable file gives `changed`.
  return digest && digests_.contains(digest_key(entry, *digest)) ? ContentVerdict::tools : ContentVerdict::changed;
}

std::optional<ContentDigest> content_digest_of(std::string_view entry, const std::filesystem::path& path) {
  const std::optional<FileStamp> before = checked::stamp_of(path);
  const auto digest = file_sha256_hex(path);
  if (!digest) return std::nullopt;
  // A stamp is kept only where the file showed the same before and after it was read: one
  // written meanwhile has bytes the digest may not be of.
  const std::optional<FileStamp> after = checked::stamp_of(path);
  // Without a stamp the digest still proves the file, but a later record has to read it once.
  return ContentDigest{std::string(entry), *digest, before && before == after ? before : std::nullopt};
}

std::vector<ContentDigest> digests_of(const std::vector<ContentDigest>& digests, const std::vector<std::string>& kept) {
  std::unordered_set<std::string> keys;
  for (const std::string& entry : kept) keys.insert(entry_key(entry));
  std::vector<ContentDigest> left;
  for (const ContentDigest& content : digests) {
    if (keys.contains(entry_key(content.path))) left.push_back(content);
  }
  return left;
}

std::vector<std::string> users_files_in_the_way(const std::filesystem::path& root, const std::vector<std::string>& users,
                                                std::span<const std::string_view> entries) {
  const std::string content = manifest_relative_path(root, content_folder(root));
  std::unordered_set<std::string> built;
  // Entries are relative to the content folder and `users` to the game folder, so the prefix is
  // added before comparing.
  for (const std::string_view entry : entries) built.insert(entry_key(fmt::format("{}\\{}", content, entry)));
  std::vector<std::string> in_the_way;
  for (const std::string& user : users) {
    // The user's own spelling is returned, not the key, as the refusal shows it.
    if (built.contains(entry_key(user))) in_the_way.push_back(user);
  }
  return in_the_way;
}

std::string users_content_refusal(const std::vector<std::string>& in_the_way) {
  return fmt::format(
      "{} file(s) in System\\BriscaSpindle\\content stand where the content you chose is built: {}. The tool's "
      "content build wrote them, and they were changed since (their bytes are not those it recorded), so they count "
      "as yours now, and the install never overwrites them. Nothing was changed. Move them out of "
      "System\\BriscaSpindle\\content (keep them if you need them), then run --install again.",
      in_the_way.size(), fmt::join(in_the_way, ", "));
}

}  // namespace bs
