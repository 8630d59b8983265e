#pragma once
// A synthetic game with the spindle's manifest and many content files of an earlier build, for
// the benchmarks of the rebuild that sets them aside and of the removal (natively and the timing
// program under Wine).

#include <cstddef>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "game/game_folder.h"
#include "spindel/content_build.h"
#include "spindel/content_record.h"
#include "spindel/default_services.h"
#include "spindel/manifest.h"
#include "spindel/uninstall.h"
#include "testkit/files.h"
#include "testkit/game_folder.h"
#include "text/utf8.h"

namespace bs::bench {

// How the manifest records the content's bytes.
enum class ContentRecordKind {
  stamped,   // each file's digest with its size and time, as this version's build records them
  digested,  // each file's digest alone, as the version before recorded them: every look reads it
};

// Makes a game at `root` whose manifest lists `files` content files, spread over `folders`
// folders of the content folder (as many in each), every one of them there, recorded as `kind`
// says.
inline void make_game_with_earlier_content(const std::filesystem::path& root, std::size_t files,
                                           std::size_t folders,
                                           ContentRecordKind kind = ContentRecordKind::stamped) {
  std::filesystem::remove_all(root);
  testkit::make_game_folder(root);
  InstallManifest manifest;
  manifest.version = std::string(kToolVersion);
  const std::string content = "System\\BriscaSpindle\\content";
  manifest.dirs = {"System\\BriscaSpindle"};
  manifest.content_dirs = {content, content + "\\Data"};
  for (std::size_t folder = 0; folder < folders; ++folder) {
    manifest.content_dirs.push_back(fmt::format("{}\\Data\\Folder{:03}", content, folder));
  }
  for (std::size_t file = 0; file < files; ++file) {
    manifest.content.push_back(fmt::format("{}\\Data\\Folder{:03}\\Package{:05}.utx", content, file % folders, file));
    const std::filesystem::path path = testkit::game_path(root, manifest.content.back());
    testkit::write_text(path, fmt::format("an earlier build's package {:05}", file));
    if (auto digest = content_digest_of(manifest.content.back(), path)) {
      if (kind == ContentRecordKind::digested) digest->stamp.reset();
      manifest.content_digests.push_back(std::move(*digest));
    }
  }
  std::filesystem::create_directories(tool_folder(root));
  (void)write_install_manifest(manifest, root);
}

// The rebuild of a selection with nothing to build: every earlier file is set aside and goes.
// True when it ran through.
inline bool rebuild_without_content(const std::filesystem::path& root) {
  return build_content(root, ContentRequest{}, default_content_build_services(Selection{}, std::nullopt)).has_value();
}

// The removal of everything. True when it ran through.
inline bool uninstall_everything(const std::filesystem::path& root) {
  return uninstall_from_game(path_to_utf8(root), UninstallOptions{}).has_value();
}

}  // namespace bs::bench
