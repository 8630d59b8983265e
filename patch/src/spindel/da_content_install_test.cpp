// --install, --verify and --uninstall of a synthetic game with the user's own Double Agent: a
// recognised SplinterCell4.exe linked in the per-user launcher settings, its Common.lin and
// CommonTex.lin beside it. The program's asset store holds no Double Agent set, so the Double
// Agent rifle (scope, short magazine, suppressor, camo skin), knife and goggles are built from
// those files. Everything but the known original container is the program's own: the real
// launcher settings, the real asset store, the real content build.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "auswahl/selection_file.h"
#include "json/json.h"
#include "platform/platform.h"
#include "report/status_reply.h"
#include "sha256/sha256.h"
#include "spindel/commands.h"
#include "spindel/default_services.h"
#include "spindel/manifest.h"
#include "spindel/spindel_fixture_test.h"
#include "testkit/da_content_game.h"
#include "testkit/files.h"
#include "testkit/game_folder.h"
#include "testkit/lin_writer.h"
#include "testkit/temp_dir.h"
#include "text/utf8.h"
#include "upkg/package.h"

namespace bs {
namespace {

namespace fs = std::filesystem;
namespace tk = testkit;
using tk::Bytes;

// The per-user data folder of the program for one test, the old value back afterwards.
class UserDataFolder {
 public:
  explicit UserDataFolder(const fs::path& folder) : old_(platform::get_env("BRISCA_SPINDLE_DATA").value_or("")) {
    platform::set_env("BRISCA_SPINDLE_DATA", path_to_utf8(folder));
  }
  ~UserDataFolder() { platform::set_env("BRISCA_SPINDLE_DATA", old_); }
  UserDataFolder(const UserDataFolder&) = delete;
  UserDataFolder& operator=(const UserDataFolder&) = delete;

 private:
  std::string old_;
};

// The program's own install services, with the game's synthetic container standing in for the
// known original.
InstallServices services_with_game_as_original(const fs::path& root) {
  InstallServices services = default_install_services();
  services.content_build = [root, program_build = services.content_build](
                               const Selection& chosen, const std::optional<fs::path>& da_folder) {
    ContentBuildServices content = program_build(chosen, da_folder);
    const fs::path container = root / "System" / "dynamic-pc.umd";
    content.original_umd = OriginalUmd{fs::file_size(container), digest_text(*sha256_file(container))};
    return content;
  };
  return services;
}

TEST(DoubleAgentContent, BuiltFromTheUsersOwnFilesVerifiedAndRemovedAgain) {
  tk::TempDir dir("da-content");
  const fs::path root = tk::make_game_folder(dir.path() / "SCCT", tk::da_content_game_files());
  const auto before = spindel_test::snapshot(root);
  const fs::path exe = tk::write_double_agent(dir.path() / "SCDA");

  // The link as the window stores it, in the per-user launcher settings.
  UserDataFolder user(dir.path() / "user");
  tk::write_text(dir.path() / "user" / "launcher.ini",
                 "[launcher]\r\ndouble-agent-exe=" + path_to_utf8(exe) + "\r\n");
  Selection selection{};
  selection[kRowRifle] = kWeaponDoubleAgent;
  selection[kRowSight] = 1;     // scope MK2
  selection[kRowMagazine] = 1;  // short
  selection[kRowSilencer] = 1;  // suppressor
  selection[kRowRifleSkin] = 1;  // camo
  selection[kRowKnife] = kWeaponDoubleAgent;
  selection[kRowGoggles] = kWeaponDoubleAgent;
  selection[kRowHud] = kHudModernized;  // coming soon in this build: skipped with a note
  ASSERT_TRUE(save_selection(root, selection));
  const auto stored = tk::read_file(game_launcher_ini_path(root));

  const InstallServices services = services_with_game_as_original(root);
  ASSERT_EQ(services.double_agent_exe(), exe);

  const CommandReply installed = cmd_install(path_to_utf8(root), std::nullopt, services);
  ASSERT_EQ(installed.code, kCodeSuccess) << installed.json;
  EXPECT_EQ(json_string_array(installed.json, "notes"),
            (std::vector<std::string>{"Not built: HUD (Modernized) is not part of this version yet.",
                                      "4 loose content file(s) installed", std::string(kContentNotLoadedNote)}))
      << installed.json;
  const InstallManifest manifest = read_install_manifest(root).value();
  EXPECT_EQ(manifest.content, (std::vector<std::string>{
                                  "System\\BriscaSpindle\\content\\Data\\StaticMeshes\\Ingredients_Obj.usx",
                                  "System\\BriscaSpindle\\content\\Data\\Textures\\Ingredients_Tex.utx",
                                  "System\\BriscaSpindle\\content\\Data\\Animations\\ESam.ukx",
                                  "System\\BriscaSpindle\\content\\Data\\Textures\\ESam_TEX.utx",
                              }));
  // The goggles' three sheets from the user's CommonTex.lin are new textures of Sam's sheets.
  const auto sheets = parse_package(tk::read_file(tk::game_path(root, manifest.content[3])));
  ASSERT_TRUE(sheets);
  const auto copies = [](const ExportEntry& e) { return e.object_name.ends_with("_DAI"); };
  EXPECT_EQ(std::ranges::count_if(sheets->exports, copies), 3);
  // The skipped choice stays in the stored selection, for a build that has it.
  EXPECT_EQ(tk::read_file(game_launcher_ini_path(root)), stored);

  const CommandReply verified = cmd_verify(path_to_utf8(root), default_status_services());
  EXPECT_EQ(verified.code, kCodeSuccess) << verified.json;
  EXPECT_NE(verified.json.find("content read back: 4 file(s) present, 4 package(s) readable"), std::string::npos)
      << verified.json;

  // A content file changed by one byte still reads, but its bytes are not those the build recorded:
  // the line names it as changed since the build, the user's now.
  const fs::path mesh = tk::game_path(root, manifest.content[0]);
  const tk::Bytes built = tk::read_file(mesh);
  tk::Bytes changed = built;
  changed.back() ^= 1;
  tk::write_file(mesh, changed);
  const CommandReply after_change = cmd_verify(path_to_utf8(root), default_status_services());
  EXPECT_EQ(after_change.code, kCodeFailure) << after_change.json;
  EXPECT_NE(after_change.json.find("Ingredients_Obj.usx: CHANGED since the build (its bytes are not those the build "
                                   "recorded), so it counts as yours"),
            std::string::npos)
      << after_change.json;
  EXPECT_EQ(after_change.json.find("are not compared"), std::string::npos) << after_change.json;
  // Listed by a manifest of an earlier version, which recorded no digests, a file cut short is
  // checked in its format alone: the line names it in English with what to do.
  InstallManifest earlier = manifest;
  earlier.content_digests.clear();
  ASSERT_TRUE(write_install_manifest(earlier, root));
  tk::write_file(mesh, tk::Bytes(built.begin(), built.begin() + static_cast<std::ptrdiff_t>(built.size() / 2)));
  const CommandReply after_cut = cmd_verify(path_to_utf8(root), default_status_services());
  EXPECT_EQ(after_cut.code, kCodeFailure) << after_cut.json;
  EXPECT_NE(after_cut.json.find("\"content: Data\\\\StaticMeshes\\\\Ingredients_Obj.usx"), std::string::npos)
      << after_cut.json;
  EXPECT_NE(after_cut.json.find("Install again to rebuild the content."), std::string::npos) << after_cut.json;
  tk::write_file(mesh, built);

  const CommandReply removed = cmd_uninstall(path_to_utf8(root), false);
  ASSERT_EQ(removed.code, kCodeSuccess) << removed.json;
  EXPECT_EQ(spindel_test::snapshot_diff(before, spindel_test::snapshot(root)), "");
}

// What --install says with a linked Double Agent whose folder lacks a file, or holds a damaged
// one: the choices a missing file would give are skipped before the build, each named in one note
// per file with the folder and what to do; of a Common.lin that lacks an object, only the choices
// made from that object are skipped, and the rest is built from it; a damaged file stops the content build, and the note
// names the file in English with the build's own text as detail. The game's content is never half
// built: either the rest is built or nothing is.
TEST(DoubleAgentContent, MissingAndDamagedFilesAreNamedWithWhatToDo) {
  tk::TempDir dir("da-folders");
  const fs::path root = tk::make_game_folder(dir.path() / "SCCT", tk::da_content_game_files());
  UserDataFolder user(dir.path() / "user");
  Selection selection{};
  selection[kRowRifle] = kWeaponDoubleAgent;
  selection[kRowSight] = 1;      // scope MK2
  selection[kRowRifleSkin] = 1;  // camo
  selection[kRowKnife] = kWeaponDoubleAgent;
  selection[kRowGoggles] = kWeaponDoubleAgent;
  ASSERT_TRUE(save_selection(root, selection));

  const InstallServices services = services_with_game_as_original(root);

  std::vector<tk::NamedPart> no_frame = tk::da_common_parts();
  std::erase_if(no_frame, [](const tk::NamedPart& p) { return p.name == "FN2000_SAM_Frame"; });
  std::vector<tk::NamedPart> no_goggles = tk::da_common_parts();
  std::erase_if(no_goggles, [](const tk::NamedPart& p) { return p.name == "google_SC4"; });
  tk::LinWriter no_package;
  no_package.text("loading Ingredients_obj.usx and nothing else");

  // {folder} stands for the Double Agent folder, {common} and {common_tex} for its two files.
  const std::string beside = ", which is not beside the linked SplinterCell4.exe in {folder}. Copy it there or link "
                             "another Double Agent.";
  const std::string damaged = "could not be used; it may be damaged or from another version: replace it with a good "
                              "copy (verify Double Agent's files in your store, or copy it again from an installation "
                              "that works) or link another Double Agent (detail: ";
  struct Case {
    std::string name;
    std::optional<Bytes> common, common_tex;
    std::vector<std::string> notes;
    std::size_t content_files;
  };
  const Case cases[] = {
      {"no CommonTex.lin",
       tk::da_common_lin(tk::da_common_parts()),
       std::nullopt,
       {"Not built: Rifle skin (Camo) and Goggles (Double Agent) need CommonTex.lin" + beside,
        "Built with the game's own sheets: Rifle (Double Agent) and Knife (Double Agent), since CommonTex.lin is not "
        "beside the linked SplinterCell4.exe in {folder}. Copy it there for Double Agent's sheets.",
        "1 loose content file(s) installed", std::string(kContentNotLoadedNote)},
       1},
      {"no Common.lin",
       std::nullopt,
       tk::da_common_tex_lin(tk::kDaWeaponSheets),
       {"Not built: Rifle (Double Agent), Rifle sight slot (Scope MK2), Rifle skin (Camo), Knife (Double Agent) and "
        "Goggles (Double Agent) need Common.lin" +
        beside},
       0},
      // A Common.lin that lacks an object the build reads is found out before the build: the
      // choices made from that object are closed, as the window's check closes them, each named
      // with the object; the others are built from the same file.
      {"Common.lin without the rifle's frame",
       tk::da_common_lin(no_frame),
       tk::da_common_tex_lin(tk::kDaWeaponSheets),
       {"Not built: Rifle (Double Agent), Rifle sight slot (Scope MK2) and Rifle skin (Camo) need FN2000_SAM_Frame "
        "of Common.lin, which the Common.lin beside the linked SplinterCell4.exe in {folder} does not hold as Double "
        "Agent's (detail: the object FN2000_SAM_Frame is not in the package). Replace it with a good copy (verify "
        "Double Agent's files in your store, or copy it again from an installation that works) or link another "
        "Double Agent.",
        "4 loose content file(s) installed", std::string(kContentNotLoadedNote)},
       4},
      {"Common.lin without the goggles' model",
       tk::da_common_lin(no_goggles),
       tk::da_common_tex_lin(tk::kDaWeaponSheets),
       {"Not built: Goggles (Double Agent) needs google_SC4 of Common.lin, which the Common.lin beside the linked "
        "SplinterCell4.exe in {folder} does not hold as Double Agent's (detail: the object google_SC4 is not in the "
        "package). Replace it with a good copy (verify Double Agent's files in your store, or copy it again from an "
        "installation that works) or link another Double Agent.",
        "2 loose content file(s) installed", std::string(kContentNotLoadedNote)},
       2},
      // A .lin without the package itself closes every choice made from it.
      {"Common.lin without its package",
       no_package.build(),
       tk::da_common_tex_lin(tk::kDaWeaponSheets),
       {"Not built: Rifle (Double Agent), Rifle sight slot (Scope MK2), Rifle skin (Camo), Knife (Double Agent) and "
        "Goggles (Double Agent) need Common.lin, which does not read as Double Agent's beside the linked "
        "SplinterCell4.exe in {folder}. Replace it with a good copy (verify Double Agent's files in your store, or "
        "copy it again from an installation that works) or link another Double Agent."},
       0},
      // The build reads a CommonTex.lin that is there for the weapons' sheets too: one it cannot
      // use closes the weapons as well.
      {"CommonTex.lin without the weapons' sheets",
       tk::da_common_lin(tk::da_common_parts()),
       tk::da_common_tex_lin({"SomethingElse_D"}),
       {"Not built: Rifle (Double Agent), Rifle sight slot (Scope MK2), Rifle skin (Camo), Knife (Double Agent) and "
        "Goggles (Double Agent) need CommonTex.lin, which does not read as Double Agent's beside the linked "
        "SplinterCell4.exe in {folder}. Replace it with a good copy (verify Double Agent's files in your store, or "
        "copy it again from an installation that works) or link another Double Agent."},
       0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir.path() / fmt::format("SCDA{}", ++n);
    const fs::path exe = folder / "SplinterCell4.exe";
    tk::write_file(exe, tk::double_agent_program());
    if (c.common) tk::write_file(folder / "Common.lin", *c.common);
    if (c.common_tex) tk::write_file(folder / "CommonTex.lin", *c.common_tex);
    tk::write_text(dir.path() / "user" / "launcher.ini",
                   "[launcher]\r\ndouble-agent-exe=" + path_to_utf8(exe) + "\r\n");
    std::vector<std::string> notes = c.notes;
    for (std::string& note : notes) {
      for (const auto& [mark, value] : {std::pair<std::string_view, fs::path>{"{folder}", folder},
                                        {"{common}", folder / "Common.lin"},
                                        {"{common_tex}", folder / "CommonTex.lin"}}) {
        if (const std::size_t at = note.find(mark); at != std::string::npos) {
          note.replace(at, mark.size(), path_to_utf8(value));
        }
      }
    }

    const CommandReply installed = cmd_install(path_to_utf8(root), std::nullopt, services);
    ASSERT_EQ(installed.code, kCodeSuccess) << installed.json;
    EXPECT_EQ(json_string_array(installed.json, "notes"), notes);
    EXPECT_EQ(read_install_manifest(root).value().content.size(), c.content_files);
    ASSERT_EQ(cmd_uninstall(path_to_utf8(root), true).code, kCodeSuccess);
  }
}

}  // namespace
}  // namespace bs
