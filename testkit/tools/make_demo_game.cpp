// Writes the built-in demo game folders: synthetic Splinter Cell Chaos Theory installations made
// by the test kit, for trying the program without a real copy of the game.
//
// The demo game's container holds what the content build needs for the Double Agent rifle,
// knife and goggles; with --double-agent the tool also writes a synthetic Double Agent
// (SplinterCell4.exe, Common.lin, CommonTex.lin) into that folder. With --lanthorn the game
// carries every kind of trace the older tool SCCT Lanthorn leaves (changed container entries with
// their backups, bytes patched in place with their patch records, the hidden entry, the marker,
// the loose package file over an earlier one, a rewrite never swapped in), over the same original
// container, so that the undo gives back the container a demo program knows as the original.
// Only the grown Ingredients_Obj.usx with its backup is left out: its restore looks for the
// entry by the name the hidden entry lacks until it is unhidden. The marker names the game
// folder as --marker-root gives it (the program's view under Wine), else as <folder> is written;
// --restored-list writes the SHA-256 of every file the game must hold once the traces are
// undone, in sha256sum's form ("<digest>  ./<path>"), and each of its folders as "folder
// ./<path>", sorted by path.
//
// Either way the tool prints the SHA-256 and size of the original container, the values a demo
// program is configured with (BS_ORIGINAL_UMD_SHA256, BS_ORIGINAL_UMD_SIZE).
// Usage: bs_make_demo_game <folder> [--double-agent <folder>]
//        bs_make_demo_game <folder> --lanthorn [--marker-root <text>] [--restored-list <file>]
// Any other argument is refused before anything is written.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "sha256/sha256.h"
#include "testkit/da_content_game.h"
#include "testkit/demo_game_args.h"
#include "testkit/game_folder.h"
#include "testkit/lanthorn_game.h"

namespace {

namespace fs = std::filesystem;
namespace tk = bs::testkit;

void print_original(const tk::Bytes& container) {
  std::printf("original container SHA-256: %s\n", bs::sha256_hex(container).c_str());
  std::printf("original container size: %zu\n", container.size());
}

// What a folder's line holds in place of a digest, as scripts/demo.sh lists the folders of a game.
constexpr std::string_view kFolderMark = "folder";

bool write_restored_list(const fs::path& file, const tk::TreeSnapshot& restored) {
  std::vector<std::string> lines;
  for (const auto& [relative, content] : restored) {
    std::string path = "./" + relative;
    std::replace(path.begin(), path.end(), '\\', '/');
    lines.push_back((content == "<dir>" ? std::string(kFolderMark) : bs::sha256_hex(tk::bytes_of(content))) + "  " +
                    path);
  }
  const auto path_of = [](const std::string& line) { return line.substr(line.find("  ") + 2); };
  std::sort(lines.begin(), lines.end(),
            [&](const std::string& a, const std::string& b) { return path_of(a) < path_of(b); });
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  std::error_code ec;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  tk::write_text(file, text);
  return tk::read_text(file) == text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const auto parsed = tk::parse_demo_game_args(args);
  if (!parsed) {
    const char* name = argc > 0 ? argv[0] : "bs_make_demo_game";
    std::fprintf(stderr,
                 "usage: %s <folder> [--double-agent <folder>]\n"
                 "       %s <folder> --lanthorn [--marker-root <text>] [--restored-list <file>]\n",
                 name, name);
    return 2;
  }
  const fs::path& root = parsed->folder;
  fs::remove_all(root);
  const tk::Bytes container = tk::dynamic_pc_umd(tk::da_content_game_entries());
  if (!parsed->lanthorn) {
    tk::make_game_folder(root, tk::da_content_game_files());
    std::printf("demo game folder: %s\n", root.string().c_str());
    print_original(container);
    if (!parsed->double_agent.empty()) {
      fs::remove_all(parsed->double_agent);
      const fs::path exe = tk::write_double_agent(parsed->double_agent);
      std::printf("Double Agent program: %s\n", exe.string().c_str());
    }
    return 0;
  }
  using tk::LanthornTrace;
  std::vector<LanthornTrace> traces;
  for (const auto trace : tk::kAllLanthornTraces) {
    if (trace != LanthornTrace::ObjBackup) traces.push_back(trace);
  }
  const auto game = tk::make_lanthorn_game(root, traces, parsed->marker_root, tk::da_content_game_entries());
  if (game.original_container != container) {
    std::fprintf(stderr, "the older tool's game was not written over the demo game's container\n");
    return 1;
  }
  std::printf("demo game folder with the older tool's traces: %s\n", root.string().c_str());
  print_original(game.original_container);
  if (!parsed->restored_list.empty() && !write_restored_list(parsed->restored_list, game.restored)) {
    std::fprintf(stderr, "%s could not be written\n", parsed->restored_list.string().c_str());
    return 1;
  }
  return 0;
}
