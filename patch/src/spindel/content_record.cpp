#include "spindel/content_record.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "game/game_folder.h"
#include "text/utf8.h"

namespace bs {

// A named namespace: the batched compile puts other sources beside this one.
namespace content_record_detail {

std::string digest_key(std::string_view entry, std::string_view digest) {
  return fmt::format("{}={}", entry_key(entry), digest);
}

}  // namespace content_record_detail

using namespace content_record_detail;

ContentRecord::ContentRecord(const InstallManifest& manifest) {
  for (const std::string& entry : manifest.content) listed_.insert(entry_key(entry));
  for (const ContentDigest& content : manifest.content_digests) {
    recorded_.insert(entry_key(content.path));
    digests_.insert(digest_key(content.path, ascii_lower(content.digest)));
  }
}

ContentRecord::ContentRecord(const InstallManifest* manifest) {
  if (manifest) *this = ContentRecord(*manifest);
}

bool ContentRecord::recorded(std::string_view entry) const { return recorded_.contains(entry_key(entry)); }

bool ContentRecord::proves(std::string_view entry, const std::filesystem::path& path) const {
  if (!recorded(entry)) return listed_.contains(entry_key(entry));
  const auto digest = file_sha256_hex(path);
  return digest && digests_.contains(digest_key(entry, *digest));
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
  for (const std::string_view entry : entries) built.insert(entry_key(fmt::format("{}\\{}", content, entry)));
  std::vector<std::string> in_the_way;
  for (const std::string& user : users) {
    if (built.contains(entry_key(user))) in_the_way.push_back(user);
  }
  return in_the_way;
}

std::string users_content_refusal(const std::vector<std::string>& in_the_way) {
  return fmt::format(
      "{} file(s) in System\\BriscaSpindle\\content stand where the content you chose is built, and no record of the "
      "tool's names them with their bytes: {}. They are yours (or another program's), and the install never "
      "overwrites them. Nothing was changed. Move them out of System\\BriscaSpindle\\content (keep them if you need "
      "them), then run --install again.",
      in_the_way.size(), fmt::join(in_the_way, ", "));
}

}  // namespace bs
