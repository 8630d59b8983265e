#pragma once
// A synthetic game folder and spindle files for the installer's tests, with a snapshot of the
// whole folder tree to check that a failed install leaves it byte for byte as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sha256/sha256.h"
#include "platform/platform.h"
#include "spindel/default_services.h"
#include "game/game_folder.h"
#include "spindel/install.h"
#include "spindel/manifest.h"
#include "spindel/removal_plan.h"
#include "spindel/spindle_files.h"
#include "spindel/status.h"
#include "spindel/uninstall.h"
#include "testkit/files.h"
#include "testkit/game_folder.h"
#include "testkit/other_dll.h"
#include "testkit/temp_dir.h"
#include "text/utf8.h"

namespace bs::spindel_test {

using testkit::Bytes;

// Texts one per line, for a failed expectation's message.
inline std::string lines_of(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& text : texts) all += text + "\n";
  return all;
}

// Whether one of the notes holds the words.
inline bool says(const std::vector<std::string>& notes, std::string_view words) {
  return std::ranges::any_of(notes, [&](const std::string& note) { return note.find(words) != std::string::npos; });
}

// Snapshots of the whole folder tree and their differences, from the test kit. The lines of a
// manifest that name the game folder it was written in (its path and identity), the times its
// spindle files were written, the looks of the originals, the stamps of the content and the game's
// own files it recorded are
// left out: a game made anew for each case has a path, identities and times of its own, while what
// was installed is the same.
using testkit::snapshot_diff;
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& root) {
  auto tree = testkit::snapshot_tree(root);
  for (auto& [path, text] : tree) {
    if (!path.ends_with("install.ini")) continue;
    std::string kept;
    bool times = false;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
      const std::string_view line = std::string_view(text).substr(at, end - at);
      if (line.starts_with("[")) {
        times = line.starts_with("[written]") || line.starts_with("[game-files]") ||
                line.starts_with("[original-looks]") || line.starts_with("[content-stamps]");
      }
      if (!times && !line.starts_with("game=") && !line.starts_with("game-id=")) kept += line;
      at = end;
    }
    text = std::move(kept);
  }
  return tree;
}

using Removed = std::expected<std::vector<std::string>, UninstallFailure>;

// Whether `some` stand in `all` in their order, others between them.
inline bool in_order(const std::vector<std::string>& some, const std::vector<std::string>& all) {
  auto at = all.begin();
  for (const std::string& one : some) {
    at = std::find(at, all.end(), one);
    if (at == all.end()) return false;
    ++at;
  }
  return true;
}

// The file operations of a run, passed on to `inner`, with the files it deleted and the renames it
// made, so that a test can hold them against what a plan foresaw.
class RecordedChanges final : public FileOps {
 public:
  explicit RecordedChanges(FileOps& inner) : inner_(inner) {}

  std::vector<std::filesystem::path> removed;
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> renamed;

  std::error_code create_folders(const std::filesystem::path& folder) override { return inner_.create_folders(folder); }
  std::error_code create_directory(const std::filesystem::path& path) override { return inner_.create_directory(path); }
  std::error_code write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) override {
    return inner_.write_new_file(path, bytes);
  }
  std::error_code remove_file(const std::filesystem::path& path) override {
    const std::error_code ec = inner_.remove_file(path);
    if (!ec) removed.push_back(path);
    return ec;
  }
  std::error_code remove_empty_folder(const std::filesystem::path& path) override {
    return inner_.remove_empty_folder(path);
  }
  std::error_code rename_file(const std::filesystem::path& from, const std::filesystem::path& to) override {
    const std::error_code ec = inner_.rename_file(from, to);
    if (!ec) renamed.emplace_back(from, to);
    return ec;
  }
  std::error_code write_at(const std::filesystem::path& path, std::uint64_t offset,
                           std::span<const std::uint8_t> bytes) override {
    return inner_.write_at(path, offset, bytes);
  }
  std::expected<std::vector<std::uint8_t>, std::error_code> read_file(const std::filesystem::path& path) override {
    return inner_.read_file(path);
  }
  std::error_code copy_file(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return inner_.copy_file(from, to);
  }
  std::optional<std::uint64_t> free_space(const std::filesystem::path& folder) override {
    return inner_.free_space(folder);
  }
  std::expected<FileLook, std::error_code> file_look(const std::filesystem::path& path) override {
    return inner_.file_look(path);
  }
  std::error_code set_file_look(const std::filesystem::path& path, const FileLook& look) override {
    return inner_.set_file_look(path, look);
  }
  std::string error_text(std::error_code error) const override { return inner_.error_text(error); }

 private:
  FileOps& inner_;
};

// What a run that carried out `plan` deleted and put back, held against what the plan foresaw, as
// lines of what differs (empty where nothing does). Among the files the plan speaks of (each
// entry's place and backup, the content files listed, the backups that are copies, the settings,
// the manifest), exactly those go that it foresaw going: an entry's file taken out or its backup
// that is a copy, the content files it removes, the copies, the settings where they go, and the
// manifest where the removal finishes; and exactly the originals it foresaw come back, each from its
// backup. `settings_there` are the settings files there when the plan looked.
inline std::string changes_beyond_plan(const RemovalPlan& plan, const UninstallOptions& options,
                                       const std::vector<std::filesystem::path>& settings_there,
                                       const RecordedChanges& run) {
  std::set<std::filesystem::path> watched;
  std::set<std::filesystem::path> goes;
  std::set<std::pair<std::filesystem::path, std::filesystem::path>> back;
  for (const EntryPlan& entry : plan.entries) {
    if (!entry.look) continue;
    watched.insert(entry.look->file);
    watched.insert(entry.look->backup);
    if (entry.act == EntryAct::take_out) goes.insert(entry.look->file);
    if (entry.act == EntryAct::drop_copy) goes.insert(entry.look->backup);
    if (entry.act == EntryAct::put_original_back) back.emplace(entry.look->backup, entry.look->file);
  }
  for (const ContentFilePlan& content : plan.content) {
    watched.insert(content.path);
    if (content.fate == ContentFate::removed) goes.insert(content.path);
  }
  std::vector<std::string> copies = plan.copies;
  copies.insert(copies.end(), plan.spindle_copies.begin(), plan.spindle_copies.end());
  for (const std::string& name : copies) {
    const std::filesystem::path copy = backup_folder(plan.root) / path_from_utf8(name);
    watched.insert(copy);
    goes.insert(copy);
  }
  const bool settings_go = plan.finishes && !options.keep_settings && !plan.touches_nothing;
  for (const std::filesystem::path& file : settings_there) {
    watched.insert(file);
    const bool user = plan.settings.user && file == *plan.settings.user;
    if (settings_go && (!user || plan.settings.user_fate == UserSettingsFate::goes)) goes.insert(file);
  }
  if (plan.manifest) {
    watched.insert(manifest_path(plan.root));
    if (plan.finishes) goes.insert(manifest_path(plan.root));
  }
  std::set<std::filesystem::path> gone;
  for (const std::filesystem::path& path : run.removed) {
    if (watched.contains(path)) gone.insert(path);
  }
  std::set<std::pair<std::filesystem::path, std::filesystem::path>> put_back;
  for (const auto& move : run.renamed) {
    // A write that replaces a file (the manifest's journal, an original read through a link) is a
    // rename of a temporary file of its own; a put-back is a rename from a backup.
    if (watched.contains(move.first)) put_back.insert(move);
  }
  std::string differs;
  for (const std::filesystem::path& path : goes) {
    if (!gone.contains(path)) differs += "foreseen to go, stayed: " + path_to_utf8(path) + "\n";
  }
  for (const std::filesystem::path& path : gone) {
    if (!goes.contains(path)) differs += "went, foreseen to stay: " + path_to_utf8(path) + "\n";
  }
  for (const auto& [from, to] : back) {
    if (!put_back.contains({from, to})) differs += "foreseen to come back, did not: " + path_to_utf8(to) + "\n";
  }
  for (const auto& [from, to] : put_back) {
    if (!back.contains({from, to})) {
      differs += "renamed, not foreseen: " + path_to_utf8(from) + " to " + path_to_utf8(to) + "\n";
    }
  }
  return differs;
}

// The settings files of the plan that are there now.
inline std::vector<std::filesystem::path> settings_there(const RemovalPlan& plan) {
  std::vector<std::filesystem::path> there;
  for (const std::filesystem::path& file : plan.settings.game) {
    if (platform::is_file(file)) there.push_back(file);
  }
  if (plan.settings.user && platform::is_file(*plan.settings.user)) there.push_back(*plan.settings.user);
  return there;
}

// Removes the spindle from the game at `game_path` as `uninstall_from_game` does, after planning
// that removal as the window's UNINSTALL overlay does, and checks that the plan said what the
// removal then did: a refusal with its very words and nothing changed; otherwise the notes it
// foresaw among those given; a finished removal where it foresaw one; where it foresaw what stays,
// each step in the message and exactly the entries it left in the manifest; and what it deleted and
// put back among the files it speaks of (`changes_beyond_plan`). Only where the
// removal met what no look can foresee (a file held open, a change that failed on the way, a link
// the system would not remove) are the two not compared beyond the refusal. Every removal of the
// installer's tests goes through here, so that each state of every table checks the plan too.
inline Removed planned_removal(const std::string& game_path, const UninstallOptions& options,
                               FileOps& ops = platform_file_ops()) {
  const RemovalPlan plan = plan_removal(game_path, options);
  const auto before = plan.refusal && !plan.root.empty() ? snapshot(plan.root) : std::map<std::string, std::string>{};
  const std::vector<std::filesystem::path> settings_before = settings_there(plan);
  // The run's operations, anchored at the game as the removal anchors them, recorded on the way.
  GameOps anchored(ops, plan.root);
  RecordedChanges recorded(anchored.get());
  Removed removed = [&]() -> Removed {
    if (plan.refusal) return uninstall_from_game(game_path, options, ops);
    const RemovalPlan run_plan = plan_removal(game_path, options, ops);
    if (run_plan.refusal) return std::unexpected(UninstallFailure(*run_plan.refusal));
    return carry_out_removal(run_plan, options, recorded);
  }();
  if (plan.refusal) {
    EXPECT_FALSE(removed) << "the plan refused: " << plan.refusal->value_or("the game is running");
    if (removed) return removed;
    EXPECT_EQ(static_cast<const InstallFailure&>(removed.error()), *plan.refusal);
    EXPECT_TRUE(removed.error().notes.empty()) << lines_of(removed.error().notes);
    if (!plan.root.empty()) {
      EXPECT_EQ(snapshot_diff(before, snapshot(plan.root)), "");
    }
    return removed;
  }
  if (!removed && removed.error().met) return removed;
  // A test double that fails a read stands for a file held open at the moment the removal reads it,
  // which no earlier look can foresee.
  if (!removed && removed.error().notes.empty() && &ops != &platform_file_ops()) return removed;
  const std::vector<std::string>& notes = removed ? *removed : removed.error().notes;
  EXPECT_TRUE(in_order(foreseen_notes(plan), notes))
      << "foreseen:\n" << lines_of(foreseen_notes(plan)) << "given:\n" << lines_of(notes);
  EXPECT_EQ(removed.has_value(), plan.finishes)
      << (removed ? std::string("finished") : removed.error().value_or("the game is running")) << "\nforeseen to stay:\n"
      << lines_of(left_words(plan));
  EXPECT_EQ(changes_beyond_plan(plan, options, settings_before, recorded), "");
  if (removed || !removed.error()) return removed;
  for (const std::string& left : left_words(plan)) {
    EXPECT_NE(removed.error()->find(left), std::string::npos) << left << "\nnot in:\n" << *removed.error();
  }
  // A removal stopped by what is not an entry keeps its whole journal for the next run instead.
  if (entries_left(plan).empty()) return removed;
  std::vector<std::string> listed;
  if (const auto manifest = read_install_manifest(plan.root)) {
    for (const ManifestFile& entry : manifest->files) listed.push_back(entry.path);
  }
  std::vector<std::string> foreseen;
  for (const ManifestFile& entry : entries_left(plan)) foreseen.push_back(entry.path);
  EXPECT_EQ(listed, foreseen);
  return removed;
}

// Copies a folder tree as Explorer, robocopy or a store's move does: every file with its
// last-write time, which tells a game copied whole from a tool folder copied alone.
inline void copy_whole(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::create_directories(to.parent_path());
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(from)) {
    if (!entry.is_regular_file()) continue;
    std::filesystem::last_write_time(to / std::filesystem::relative(entry.path(), from),
                                     std::filesystem::last_write_time(entry.path()));
  }
}

// The text with the digits of every temporary name ("d3d9.bs1f0c93a2.bs-tmp") shown as "<tag>",
// so that a message naming a temporary file can be compared.
inline std::string masked_temp_names(std::string text) {
  const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  for (std::size_t at = text.find(".bs"); at != std::string::npos; at = text.find(".bs", at + 1)) {
    const std::string_view rest = std::string_view(text).substr(at + 3);
    if (rest.size() >= 15 && std::all_of(rest.begin(), rest.begin() + 8, hex) && rest.substr(8, 7) == ".bs-tmp") {
      text.replace(at + 3, 8, "<tag>");
    }
  }
  return text;
}

class GameFixture : public ::testing::Test {
 protected:
  GameFixture() {
    for (const char* name : {"d3d9.dll", "dinput8.dll", "dsound.dll", "dsoal-aldrv.dll"}) {
      payload_bytes_.push_back(testkit::bytes_of(std::string("spindle ") + name));
    }
    set_payloads("spindle ");
  }

  // Spindle files whose bytes start with `prefix`, so a second install can write new bytes.
  void set_payloads(const std::string& prefix) {
    const char* names[] = {"d3d9.dll", "dinput8.dll", "dsound.dll", "dsoal-aldrv.dll"};
    files_.clear();
    for (int i = 0; i < 4; ++i) {
      payload_bytes_[i] = testkit::bytes_of(prefix + names[i]);
      files_.push_back({names[i], payload_bytes_[i]});
    }
  }

  std::filesystem::path at(std::string_view rel) const { return testkit::game_path(root_, rel); }
  // A text put under the name of a game's own DLL that the spindle replaces (d3d9.dll, dsound.dll:
  // the game's original, another program's file in its place, a backup of one) is written as a
  // real 32-bit DLL of another program carrying that text, as the game's files are: d3d9.dll with
  // a version resource of another product, dsound.dll with none. Only the spindle's payloads and
  // bytes that are a program image already are written as they are. The test kit reads such a
  // DLL back as its text (`text`, `testkit::read_text`, the snapshots), so rows put and compare
  // texts; the digest of one is `digest_of_original`.
  void put(std::string_view rel, std::string_view text) const { testkit::write_file(at(rel), bytes_to_put(rel, text)); }
  std::string text(std::string_view rel) const { return testkit::read_text(at(rel)); }
  // The digest of what `put` writes for the text at the game's DLL `rel`.
  std::string digest_of_original(std::string_view rel, std::string_view text) const {
    return sha256_hex(bytes_to_put(rel, text));
  }
  testkit::Bytes bytes_to_put(std::string_view rel, std::string_view text) const {
    const std::string name = ascii_lower(rel.substr(rel.find_last_of("\\/") + 1));
    const bool payload = std::ranges::any_of(payload_bytes_, [&](const Bytes& p) { return std::ranges::equal(p, text); });
    if ((name != "d3d9.dll" && name != "dsound.dll") || payload || text.starts_with("MZ")) return testkit::bytes_of(text);
    return testkit::other_program_dll(text, name == "d3d9.dll" ? "Direct3D 9 Wrapper" : "");
  }
  bool has(std::string_view rel) const { return std::filesystem::exists(at(rel)); }
  std::string digest(int row) const { return sha256_hex(payload_bytes_[row]); }
  std::string payload(int row) const { return std::string(payload_bytes_[row].begin(), payload_bytes_[row].end()); }
  std::string game() const { return path_to_utf8(root_); }

  // The removal's options and the views' services, knowing this fixture's spindle files by their
  // digests as the program knows its own.
  UninstallOptions options() const {
    UninstallOptions o;
    o.spindle_digests = spindle_file_digests(files_);
    return o;
  }
  StatusServices status_services() const {
    StatusServices s = default_status_services();
    s.spindle_digests = spindle_file_digests(files_);
    return s;
  }

  // The removal from this game, its plan checked against it (`planned_removal`).
  Removed remove(const UninstallOptions& options, FileOps& ops = platform_file_ops()) const {
    return planned_removal(game(), options, ops);
  }

  void install() const {
    const auto installed = install_spindle_files(game(), files_);
    ASSERT_TRUE(installed) << installed.error().value_or("the game is running");
  }
  // The status's notes, or its refusal as the one note.
  std::vector<std::string> status_notes() const {
    const auto status = gather_install_status(root_, status_services());
    if (!status) return {status.error()};
    return status->notes;
  }
  // Content of an earlier build at `rel` below the content folder, listed in the manifest as a
  // build lists it: the file, and every folder from the content folder down to it.
  void add_content(std::string_view rel) const {
    static constexpr std::string_view kContentFolder = "System\\BriscaSpindle\\content";
    put(rel, "built content");
    auto manifest = read_install_manifest(root_);
    ASSERT_TRUE(manifest);
    manifest->content = {std::string(rel)};
    manifest->content_dirs = {std::string(kContentFolder)};
    for (std::size_t at = rel.find('\\', kContentFolder.size() + 1); at != std::string_view::npos;
         at = rel.find('\\', at + 1)) {
      manifest->content_dirs.emplace_back(rel.substr(0, at));
    }
    ASSERT_TRUE(write_install_manifest(*manifest, root_));
  }
  // Somewhere beside the game, where the user keeps what the words ask to move out of it.
  std::filesystem::path kept(std::string_view name) const { return root_.parent_path() / "kept" / name; }

  // Enhanced SCCT: its plugin and, when asked, the Ultimate ASI Loader as dinput8.dll.
  void add_enhanced(bool with_loader) const {
    put("System\\plugins\\EnhancedSCCT.asi", "Enhanced SCCT plugin");
    if (with_loader) put("System\\dinput8.dll", kLoader);
  }

  static constexpr std::string_view kLoader = "ASI loader ... IsUltimateASILoader ...";

  testkit::TempDir temp_;
  std::filesystem::path root_ = testkit::make_game_folder(temp_.path() / "game");
  std::vector<Bytes> payload_bytes_;
  std::vector<SpindleFile> files_;
};

}  // namespace bs::spindel_test
