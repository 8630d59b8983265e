/*
 * Builds a game folder with chosen traces in it, together with the tree expected once they are
 * undone. One list of container entries is kept as it was and a copy is changed step by step; each
 * backup or patch record is taken from the original bytes. The changed list is then built into a
 * container, patched in place and written out with the other files. A file added only to
 * game.files is expected to be gone after the undo, while one that must remain is also put in
 * restored.
 */
#include "testkit/lanthorn_game.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>

#include "hudbackup/hud_backup.h"
#include "reader/byte_writer.h"
#include "testkit/dds_builder.h"
#include "testkit/umd_builder.h"
#include "text/utf8.h"

namespace bs::testkit {

namespace {

using Trace = LanthornTrace;

// Differs from kLooseObj in a single letter, so both names have the same length.
constexpr std::string_view kHiddenObjEntry = "Data\\StaticMeshes\\Ingredients_Obz.usx";
constexpr std::string_view kLooseObj = "Data\\StaticMeshes\\Ingredients_Obj.usx";

bool has(std::span<const Trace> traces, Trace trace) {
  return std::find(traces.begin(), traces.end(), trace) != traces.end();
}

// Returns a reference into `entries` so that the caller can change the entry in place. A missing
// entry is a mistake in the test's setup and aborts, since there is nothing to refer to.
GameFile& entry_ending(std::vector<GameFile>& entries, std::string_view ending) {
  const auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const GameFile& e) { return e.relative.ends_with(ending); });
  if (it == entries.end()) std::abort();
  return *it;
}

// The first DDS picture in the folder (a part of the entry's path such as "\\Textures\\HUD\\").
GameFile& picture_in(std::vector<GameFile>& entries, std::string_view folder) {
  const auto it = std::find_if(entries.begin(), entries.end(), [&](const GameFile& e) {
    return e.relative.find(folder) != std::string::npos && e.relative.ends_with(".dds");
  });
  if (it == entries.end()) std::abort();
  return *it;
}

// The same number of bytes, every one from `from` on changed.
Bytes turned_from(Bytes bytes, std::size_t from) {
  // XOR with a nonzero value changes every byte it touches, so no byte can match the original by
  // chance.
  for (std::size_t i = from; i < bytes.size(); ++i) bytes[i] ^= 0x5A;
  return bytes;
}

Bytes concat(Bytes bytes, std::string_view tail) {
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

// Ties a trace to the entry it changes and to the file in the game folder that keeps the original.
// Both tables below use it, with `ending` matched by entry_ending for packages and by picture_in
// for pictures.
struct PackageTrace {
  Trace trace;
  std::string_view ending;  // of the package's entry; of the picture's folder
  std::string_view backup;
};

constexpr PackageTrace kPackages[] = {
    {Trace::ObjBackup, "Ingredients_Obj.usx", "System\\Ingredients_Obj.usx.original"},
    {Trace::TexBackup, "Ingredients_Tex.utx", "System\\Ingredients_Tex.utx.original"},
    {Trace::SamBackup, "ESam.ukx", "System\\ESam.ukx.original"},
    {Trace::SamTexBackup, "ESam_TEX.utx", "System\\ESam_TEX.utx.original"},
};

constexpr PackageTrace kPictures[] = {
    {Trace::HudBackup, "\\Textures\\HUD\\", "System\\HUD.original"},
    {Trace::MapsBackup, "\\Textures\\Maps\\", "System\\Maps.original"},
    {Trace::LoadingsBackup, "\\Textures\\GenLoadings\\", "System\\GenLoadings.original"},
};

// A patch record: the offset, then the bytes that stand there in the original container.
Bytes patch_record(const Bytes& original, std::size_t offset, std::size_t length) {
  Bytes record;
  append_u32(record, static_cast<std::uint32_t>(offset));
  // A zero word stands between the offset and the bytes, so a record of 32 bytes is 40 long.
  append_u32(record, 0);
  record.insert(record.end(), original.begin() + static_cast<std::ptrdiff_t>(offset),
                original.begin() + static_cast<std::ptrdiff_t>(offset + length));
  return record;
}

GameFile game_program() {
  // Only the program is taken from the minimal game; the container is added separately, in its
  // original or its changed form.
  for (GameFile& file : minimal_game_files()) {
    if (file.relative == "System\\splintercell3.exe") return file;
  }
  std::abort();
}

}  // namespace

std::vector<GameFile> lanthorn_container_entries() {
  std::vector<GameFile> entries = dynamic_pc_entries();
  // The pictures go behind the existing entries, so the first entry stays first, which the lookup
  // of obj_offset relies on.
  entries.push_back({"Data\\Magma\\DataPC\\Textures\\Maps\\map_01.dds", make_dds(DdsForm::DXT1, 32, 32)});
  entries.push_back({"Data\\Magma\\DataPC\\Textures\\GenLoadings\\load_01.dds", make_dds(DdsForm::DXT1, 64, 32)});
  return entries;
}

LanthornGame make_lanthorn_game(const std::filesystem::path& root, std::initializer_list<LanthornTrace> traces) {
  return make_lanthorn_game(root, std::span<const LanthornTrace>(traces.begin(), traces.size()));
}

LanthornGame make_lanthorn_game(const std::filesystem::path& root, std::span<const LanthornTrace> traces,
                                std::string_view marker_root) {
  return make_lanthorn_game(root, traces, marker_root, lanthorn_container_entries());
}

LanthornGame make_lanthorn_game(const std::filesystem::path& root, std::span<const LanthornTrace> traces,
                                std::string_view marker_root, const std::vector<GameFile>& entries) {
  // The hidden name would keep a restore from finding the entry that the backup belongs to.
  if (has(traces, Trace::ObjBackup) && has(traces, Trace::HiddenEntry)) std::abort();
  LanthornGame game;
  game.root = root;
  game.original_container = dynamic_pc_umd(entries);
  game.files = {game_program()};
  std::vector<GameFile> restored = {game_program(), {"System\\dynamic-pc.umd", game.original_container}};

  std::vector<GameFile> changed = entries;
  for (const PackageTrace& p : kPackages) {
    if (!has(traces, p.trace)) continue;
    GameFile& entry = entry_ending(changed, p.ending);
    // The backup has to be copied before the next statement overwrites the entry.
    game.files.push_back({std::string(p.backup), entry.bytes});
    // Ingredients_Obj.usx lies last in the data, so it can grow without moving another entry.
    entry.bytes = p.trace == Trace::ObjBackup ? concat(entry.bytes, "rebuilt by SCCT Lanthorn")
                                              : turned_from(entry.bytes, entry.bytes.size() / 2);
  }
  for (const PackageTrace& p : kPictures) {
    if (!has(traces, p.trace)) continue;
    GameFile& entry = picture_in(changed, p.ending);
    // Holds the picture's path and its bytes as they are before the change below.
    const std::vector<HudBackupEntry> backup = {{entry.relative, entry.bytes}};
    game.files.push_back({std::string(p.backup), write_hud_backup(backup).value()});
    entry.bytes = turned_from(entry.bytes, 128);  // the header stays, the picture changes
  }
  // Comes after the loop over the packages because entry_ending finds the entry by its old name.
  if (has(traces, Trace::HiddenEntry)) entry_ending(changed, "Ingredients_Obj.usx").relative = kHiddenObjEntry;

  UmdBuilder builder;
  for (const GameFile& e : changed) builder.add_entry(e.relative, e.bytes);
  game.changed_container = builder.build();
  // The first entry is Ingredients_Obj.usx. Its data starts at the same offset in both containers,
  // since the other changes keep their sizes and this entry only grows at its end, so the offset
  // also serves to read original_container.
  const std::size_t obj_offset = builder.data_offsets().front();
  // The two ranges cover bytes 16 to 47 and 64 to 71 of the package and do not overlap, so both
  // records can be present and be undone in either order. The package must hold at least 72 bytes.
  for (const auto& [trace, name, at, length] :
       {std::tuple{Trace::PatchRecord, "System\\paket.bak", obj_offset + 16, std::size_t{32}},
        std::tuple{Trace::SilencerRecord, "System\\silencer.bak", obj_offset + 64, std::size_t{8}}}) {
    if (!has(traces, trace)) continue;
    game.files.push_back({name, patch_record(game.original_container, at, length)});
    // Patched after the build, straight in the finished container; the new value is derived from
    // the original byte and differs from it.
    for (std::size_t i = at; i < at + length; ++i) game.changed_container[i] = game.original_container[i] ^ 0xA5;
  }
  // Added only now, so that the file on disk includes the patched bytes.
  game.files.push_back({"System\\dynamic-pc.umd", game.changed_container});

  // A loose file brings the marker with it even when Marker was not asked for;
  // LooseFileOverEarlier alone does not.
  if (has(traces, Trace::Marker) || has(traces, Trace::LooseFile)) {
    const std::string folder = marker_root.empty() ? path_to_utf8(root) : std::string(marker_root);
    game.files.push_back({"System\\scct-torvel.txt",
                          bytes_of("SCCT Torvel\nZiel: " + folder + "\\" + std::string(kLooseObj) +
                                   "\nSeiten: 36\nVisier: 0\nQuelle: " + folder + "\\System\\dynamic-pc.umd\n")});
  }
  // With both loose traces the file is still added only once.
  if (has(traces, Trace::LooseFile) || has(traces, Trace::LooseFileOverEarlier)) {
    game.files.push_back({std::string(kLooseObj), concat(ingredients_obj_package(), "loose copy by SCCT Lanthorn")});
  }
  if (has(traces, Trace::LooseFileOverEarlier)) {
    game.files.push_back({std::string(kLooseObj) + ".vorher", ingredients_obj_package()});
    // The earlier file is expected back under its own name, without the .vorher ending.
    restored.push_back({std::string(kLooseObj), ingredients_obj_package()});
  }
  if (has(traces, Trace::StaleRewrite)) {
    const Bytes& all = game.original_container;
    // Only the first half of the container, as a rewrite that broke off would leave it.
    game.files.push_back({"System\\dynamic-pc.umd.neu", Bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(all.size() / 2))});
  }
  make_game_folder(root, game.files);
  game.restored = snapshot_of(restored);
  // Data\StaticMeshes goes when the loose file leaves it empty; Data itself stays.
  if (has(traces, Trace::LooseFile) || has(traces, Trace::LooseFileOverEarlier)) game.restored["Data"] = "<dir>";
  return game;
}

}  // namespace bs::testkit
