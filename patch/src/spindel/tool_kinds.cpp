#include "spindel/tool_kinds.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>

#include "elevation/write_probe.h"
#include "fileio/checked_entry.h"
#include "game/game_folder.h"
#include "platform/platform.h"
#include "spindel/manifest.h"
#include "spindel/spindle_files.h"
#include "text/utf8.h"
#include "umd/umd_archive.h"

namespace bs {

// A named namespace: the batched compile puts other sources beside this one.
namespace tool_kinds_detail {

// The file name of the plugin an install beside an ASI loader writes (its other places are the
// spindle's own names), whose original a backup may keep too.
constexpr std::string_view kPluginName = kPluginTarget.substr(kPluginTarget.rfind('\\') + 1);

// Every temporary name of the tool ends so (a half-written file of a run that was cut short).
constexpr std::string_view kTempSuffix = ".bs-tmp";

// Where a build puts its copies of Enhanced SCCT's text layouts (each named as the layout it
// copies from System\Enhanced\Data\Magma\DataPC), below the content folder, as an `entry_key`.
constexpr std::string_view kLayoutCopies = "data\\magma\\datapc";
constexpr std::string_view kLayoutExtension = ".mgm";

// The file name of a path given with either separator.
std::string_view file_name_of(std::string_view relative) {
  const std::size_t slash = relative.find_last_of("\\/");
  return slash == std::string_view::npos ? relative : relative.substr(slash + 1);
}

// The key without the extension of its file name (a name without one, or one that starts with
// its only dot, is kept whole).
std::string_view without_extension(std::string_view key) {
  const std::size_t dot = key.rfind('.');
  const std::size_t slash = key.rfind('\\');
  if (dot == std::string_view::npos || dot == 0 || (slash != std::string_view::npos && dot <= slash + 1)) return key;
  return key.substr(0, dot);
}

// The key of what a temporary name stands for, without its extension: "<stem>.bs-tmp" (the
// loose-file writer's) and "<stem>.bs<8 hex digits>.bs-tmp" (`platform::create_temp_file`'s) both
// give "<stem>". Nothing for a name that is not a temporary one.
std::optional<std::string_view> temp_stem(std::string_view key) {
  if (!key.ends_with(kTempSuffix)) return std::nullopt;
  std::string_view stem = key.substr(0, key.size() - kTempSuffix.size());
  constexpr std::size_t kTag = 3 + 8;  // ".bs" and eight hexadecimal digits
  if (stem.size() > kTag) {
    const std::string_view tag = stem.substr(stem.size() - kTag);
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    if (tag.starts_with(".bs") && std::ranges::all_of(tag.substr(3), hex)) stem.remove_suffix(kTag);
  }
  return stem;
}

// The extension after the last ".", for a name that does not start with it (exact letter case).
std::string_view extension_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

// Whether a file directly in the tool folder is one the tool writes there: the manifest, the
// settings, the spindle's logs, and the temporary, marker and probe files that a removal deletes.
bool is_tool_folder_file(std::string_view name) {
  const auto named = [&](std::string_view known) { return iequals_ascii(known, name); };
  if (named("install.ini") || std::ranges::any_of(kToolSettings, named) || std::ranges::any_of(kSpindleLogs, named)) {
    return true;
  }
  const std::string_view extension = extension_of(name);
  return extension == "bs-tmp" || extension == "flag" || write_probe_process(name).has_value();
}

// Where a file found is put: the user's, or untold; in the content folder also changed since the
// build, or named by no record.
struct Found {
  std::vector<std::string>& users;
  std::vector<std::string>& untold;
  std::vector<std::filesystem::path>* links = nullptr;  // where the walk keeps the links it meets
  std::vector<std::string>* changed = nullptr;
  std::vector<std::string>* unrecorded = nullptr;
};

// Walks `folder` through the checked operations and adds each file that `kind` calls the user's or
// untold (by its path below `base`) to `found`, as a path below the game folder. Links are skipped.
// A name of the tool's own is passed by without a further look: the views walk the content folder
// on every status, and it may hold thousands of the tool's files.
template <typename Kind>
void collect_strays(const std::filesystem::path& root, const std::filesystem::path& base,
                    const std::filesystem::path& folder, const Kind& kind_of_name, Found found) {
  const auto entries = checked::list(root, folder);
  if (!entries) return;
  for (const std::filesystem::path& entry : *entries) {
    const ContentKind named = kind_of_name(manifest_relative_path(base, entry));
    if (named == ContentKind::built) continue;
    const auto kind = checked::kind_of(root, entry);
    if (!kind || *kind == checked::EntryKind::link) continue;
    if (*kind == checked::EntryKind::folder) {
      collect_strays(root, base, entry, kind_of_name, found);
    } else {
      (named == ContentKind::untold ? found.untold : found.users).push_back(manifest_relative_path(root, entry));
    }
  }
}

// What a file in the content folder is, as the views tell it.
enum class ContentFileKind : std::uint8_t { tools, users, untold, changed, unrecorded };

// What a file in the content folder is: the tool's where the record proves it or it is a temporary
// file of a built name; a file the build wrote and the user changed since; one no record names, at
// a name a build writes (or where the container cannot tell) or at a name none writes (the user's);
// a temporary name the container cannot tell.
ContentFileKind content_file_kind(const std::filesystem::path& root, const std::filesystem::path& entry,
                                  const ContentNames& built, const ContentRecord& record) {
  const std::string rel = manifest_relative_path(content_folder(root), entry);
  if (is_temp_name(rel)) {
    switch (built.of(rel)) {
      case ContentKind::built:
        return ContentFileKind::tools;
      case ContentKind::untold:
        return ContentFileKind::untold;
      case ContentKind::users:
        return ContentFileKind::users;
    }
  }
  switch (record.judge(manifest_relative_path(root, entry), entry)) {
    case ContentVerdict::tools:
      return ContentFileKind::tools;
    case ContentVerdict::changed:
      return ContentFileKind::changed;
    case ContentVerdict::unrecorded:
      break;
  }
  return built.of(rel) == ContentKind::users ? ContentFileKind::users : ContentFileKind::unrecorded;
}

// Walks the content folder `folder` and adds each file that is not the tool's to `found`.
void collect_content_strays(const std::filesystem::path& root, const std::filesystem::path& folder,
                            const ContentNames& built, const ContentRecord& record, Found found) {
  const auto entries = checked::list(root, folder);
  if (!entries) return;
  for (const std::filesystem::path& entry : *entries) {
    const auto kind = checked::kind_of(root, entry);
    if (!kind) continue;
    if (*kind == checked::EntryKind::link) {
      if (found.links) found.links->push_back(entry);
      continue;
    }
    if (*kind == checked::EntryKind::folder) {
      collect_content_strays(root, entry, built, record, found);
      continue;
    }
    std::string rel = manifest_relative_path(root, entry);
    switch (content_file_kind(root, entry, built, record)) {
      case ContentFileKind::tools:
        break;
      case ContentFileKind::untold:
        found.untold.push_back(std::move(rel));
        break;
      case ContentFileKind::changed:
        (found.changed ? *found.changed : found.users).push_back(std::move(rel));
        break;
      case ContentFileKind::unrecorded:
        (found.unrecorded ? *found.unrecorded : found.users).push_back(std::move(rel));
        break;
      case ContentFileKind::users:
        found.users.push_back(std::move(rel));
        break;
    }
  }
}

// Removes what a build wrote below `folder` (see `sweep_built_content`), then `folder` itself when
// it is empty.
void sweep_folder(const std::filesystem::path& root, const std::filesystem::path& content,
                  const std::filesystem::path& folder, const ContentNames& built, const ContentRecord& record,
                  FileOps& ops, ContentSweep& sweep) {
  const auto note_failure = [&](const std::filesystem::path& path, std::error_code ec) {
    if (!sweep.failure) sweep.failure = RemovalFailure{path, ec};
  };
  const auto entries = checked::list(root, folder);
  if (!entries) {
    note_failure(folder, entries.error());
    return;
  }
  for (const std::filesystem::path& entry : *entries) {
    const auto kind = checked::kind_of(root, entry);
    if (!kind) {
      note_failure(entry, kind.error());
      continue;
    }
    switch (*kind) {
      case checked::EntryKind::folder:
        sweep_folder(root, content, entry, built, record, ops, sweep);
        break;
      case checked::EntryKind::link:
        // A link is the tool's to clear (the removal never reads through one); it goes as itself.
        if (auto removed = remove_tree(entry, ops); !removed) {
          note_failure(removed.error().path, removed.error().error);
        } else {
          sweep.removed += *removed;
        }
        break;
      case checked::EntryKind::file:
        // The user's, or what nothing proves the tool's: it stays.
        if (content_file_kind(root, entry, built, record) != ContentFileKind::tools) break;
        if (const std::error_code ec = ops.remove_file(entry)) {
          note_failure(entry, ec);
        } else {
          ++sweep.removed;
        }
        break;
    }
  }
  const auto left = checked::list(root, folder);
  if (left && left->empty()) {
    if (const std::error_code ec = ops.remove_empty_folder(folder)) note_failure(folder, ec);
  }
}

void sort_strays(ToolFolderStrays& strays) {
  std::ranges::sort(strays.users);
  std::ranges::sort(strays.untold);
  std::ranges::sort(strays.changed);
  std::ranges::sort(strays.unrecorded);
}

}  // namespace tool_kinds_detail

using namespace tool_kinds_detail;

bool holds_tool_settings(const std::filesystem::path& root) {
  const std::filesystem::path tool = tool_folder(root);
  return std::ranges::any_of(kToolSettings, [&](std::string_view name) { return platform::is_file(tool / name); });
}

bool is_backup_name(std::string_view name) {
  return iequals_ascii(name, kPluginName) ||
         std::ranges::any_of(kSpindleNames, [&](std::string_view known) { return iequals_ascii(known, name); });
}

bool is_temp_name(std::string_view name) { return ascii_lower(name).ends_with(kTempSuffix); }

ContentNames::ContentNames(std::filesystem::path container) : container_(std::move(container)) {}

const ContentNames::Names* ContentNames::names() const {
  if (!read_) {
    read_ = true;
    // Only the directory, and only through a read that follows links (the container may rightly
    // be one); an unreadable or damaged container tells nothing.
    if (const auto archive = read_umd_directory(container_)) {
      Names names;
      for (const UmdEntry& entry : archive->entries) {
        std::string key = entry_key(entry.name);
        names.stems.emplace(without_extension(key));
        names.entries.insert(std::move(key));
      }
      names_ = std::move(names);
    }
  }
  return names_ ? &*names_ : nullptr;
}

ContentKind ContentNames::of(std::string_view relative) const {
  const std::string key = entry_key(relative);
  // Enhanced SCCT's layouts are copied by their own names, directly into the layout folder.
  if (const std::size_t slash = key.rfind('\\');
      slash != std::string::npos && std::string_view(key).substr(0, slash) == kLayoutCopies &&
      key.ends_with(kLayoutExtension)) {
    return ContentKind::built;
  }
  const Names* known = names();
  if (!known) return ContentKind::untold;
  if (known->entries.contains(key)) return ContentKind::built;
  if (const auto stem = temp_stem(key); stem && known->stems.contains(std::string(*stem))) return ContentKind::built;
  return ContentKind::users;
}

ContentNames content_names(const std::filesystem::path& root) {
  return ContentNames(join_path(root, "System\\dynamic-pc.umd"));
}

ToolFolderStrays users_files_in_tool_folders(const std::filesystem::path& root, const ContentRecord& record) {
  return users_files_in_tool_folders(root, content_names(root), record);
}

ToolFolderStrays users_content_files(const std::filesystem::path& root, const ContentNames& built,
                                     const ContentRecord& record) {
  ToolFolderStrays strays;
  const std::filesystem::path content = content_folder(root);
  const auto kind = checked::kind_of(root, content);
  if (kind && *kind == checked::EntryKind::folder) {
    collect_content_strays(root, content, built, record,
                           Found{strays.users, strays.untold, &strays.content_links, &strays.changed,
                                 &strays.unrecorded});
  }
  sort_strays(strays);
  return strays;
}

ToolFolderStrays users_files_in_tool_folders(const std::filesystem::path& root, const ContentNames& built,
                                             const ContentRecord& record) {
  ToolFolderStrays strays;
  const Found found{strays.users, strays.untold, &strays.content_links, &strays.changed, &strays.unrecorded};
  const std::filesystem::path tool = tool_folder(root);
  const std::filesystem::path backups = backup_folder(root);
  const std::filesystem::path content = content_folder(root);
  const auto tool_kind = checked::kind_of(root, tool);
  if (!tool_kind || *tool_kind != checked::EntryKind::folder) return strays;
  // Directly in the tool folder: what the tool writes there, and its three folders (the staging
  // folder is the tool's whole; the rules of the other two follow). What lies in a folder of the
  // user's there is the user's.
  const auto own_folder = [&](const std::string& rel) {
    return same_entry(rel, path_to_utf8(backups.filename())) || same_entry(rel, path_to_utf8(content.filename())) ||
           same_entry(rel, path_to_utf8(staging_folder(root).filename()));
  };
  collect_strays(root, tool, tool, [&](const std::string& rel) {
    const bool tools = rel.find('\\') == std::string::npos && (is_tool_folder_file(rel) || own_folder(rel));
    return tools ? ContentKind::built : ContentKind::users;
  }, found);
  for (const std::filesystem::path& folder : {backups, content}) {
    const auto kind = checked::kind_of(root, folder);
    if (!kind) continue;
    // A file in the folder's place is no folder of the tool's: it was put there by hand.
    if (*kind == checked::EntryKind::file) strays.users.push_back(manifest_relative_path(root, folder));
    if (*kind == checked::EntryKind::link && folder == content) strays.content_links.push_back(folder);
    if (*kind != checked::EntryKind::folder) continue;
    if (folder == backups) {
      collect_strays(root, folder, folder, [](const std::string& rel) {
        // Only files directly in the backup folder are originals; anything in a folder below is not.
        const bool tools = is_temp_name(rel) || (rel.find('\\') == std::string::npos && is_backup_name(rel));
        return tools ? ContentKind::built : ContentKind::users;
      }, found);
    } else {
      collect_content_strays(root, folder, built, record, found);
    }
  }
  sort_strays(strays);
  return strays;
}

std::optional<std::string> users_files_note(const ToolFolderStrays& strays) {
  std::vector<std::string> sentences;
  if (!strays.changed.empty()) {
    sentences.push_back(fmt::format(
        "The tool's content build wrote these files in System\\BriscaSpindle\\content, and they were changed since "
        "(their bytes are not those it recorded), so they count as yours and stay: {}. --install never builds over "
        "them and --uninstall keeps them; move them out if you want the content built again or "
        "System\\BriscaSpindle gone, then run --install or --uninstall again.",
        fmt::join(strays.changed, ", ")));
  }
  if (!strays.unrecorded.empty()) {
    sentences.push_back(fmt::format(
        "No record says who wrote these files in System\\BriscaSpindle\\content: {}. They stay: --install takes in "
        "as the tool's those whose bytes are what it builds at their paths from your choices (then --uninstall "
        "removes them), and never builds over the others. If you want System\\BriscaSpindle gone, move them out of "
        "it, then run --uninstall again.",
        fmt::join(strays.unrecorded, ", ")));
  }
  if (!strays.users.empty()) {
    sentences.push_back(fmt::format(
        "The tool never writes, uses or deletes these files in its folders (they are yours, or another program's): "
        "{}. If you want System\\BriscaSpindle gone, move them out of it, then run --uninstall again.",
        fmt::join(strays.users, ", ")));
  }
  if (!strays.untold.empty()) {
    sentences.push_back(fmt::format(
        "No install manifest lists these files in System\\BriscaSpindle\\content, and the game's container "
        "System\\dynamic-pc.umd cannot be read to tell whether a build of the tool wrote them, so they stay: {}. Move "
        "out those that are yours; once {} has brought the container back, --uninstall removes the rest.",
        fmt::join(strays.untold, ", "), store_repair_words()));
  }
  if (sentences.empty()) return std::nullopt;
  return fmt::format("{}", fmt::join(sentences, " "));
}

std::string folder_at_target_refusal(const std::filesystem::path& target, std::string_view name) {
  return fmt::format(
      "{} is a folder, where the spindle's {} goes; the game has no folder of that name, and the tool never makes "
      "one. Nothing was changed. Move that folder out of the game folder (look inside it first: what it holds is "
      "not the tool's), then install again.",
      path_to_utf8(target), name);
}

ContentSweep sweep_built_content(const std::filesystem::path& root, const ContentRecord& record, FileOps& ops) {
  ContentSweep sweep;
  const std::filesystem::path content = content_folder(root);
  const auto kind = checked::kind_of(root, content);
  if (!kind) {
    // Nothing there is nothing to do; anything else that cannot be looked at is named.
    if (platform::entry_exists(content)) sweep.failure = RemovalFailure{content, kind.error()};
    return sweep;
  }
  if (*kind == checked::EntryKind::folder) sweep_folder(root, content, content, content_names(root), record, ops, sweep);
  return sweep;
}

}  // namespace bs
