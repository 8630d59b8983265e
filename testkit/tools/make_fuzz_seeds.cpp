// Writes the starting corpora of the fuzz targets from the test kit's writers: packages of both
// layouts, containers, Magma layouts, DDS files, PNG files of every form, static mesh bodies,
// tail blocks and packages holding them, skeletal mesh bodies (also as the outfit fit's target),
// skin blocks, prebuilt stages and deltas, OBJ texts, Double Agent .lin files and bundle mesh
// parts, the high-detail rifle, pistol and knife data, packed launcher sheets and ESam.ukx
// packages with goggles heads, one folder per target.
// Usage: bs_make_fuzz_seeds <folder>
#include <cstdio>
#include <filesystem>
#include <string>

#include "testkit/da_mesh_kit.h"
#include "testkit/dds_builder.h"
#include "testkit/game_folder.h"
#include "testkit/goggles_head_kit.h"
#include "testkit/lin_writer.h"
#include "testkit/magma_writer.h"
#include "testkit/new_weapon_data.h"
#include "testkit/mesh_package.h"
#include "testkit/obj_text.h"
#include "testkit/package_builder.h"
#include "testkit/png_writer.h"
#include "testkit/prebuilt_writer.h"
#include "testkit/rifle_data_writer.h"
#include "testkit/skeletal_mesh_kit.h"
#include "testkit/static_mesh_kit.h"
#include "testkit/umd_builder.h"
#include "testkit/weapon_textures.h"

namespace tk = bs::testkit;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  auto seed = [&](const char* target, const std::string& name, const tk::Bytes& bytes) {
    tk::write_file(root / target / name, bytes);
  };

  for (const auto& entry : tk::dynamic_pc_entries()) {
    const std::string file = std::filesystem::path(entry.relative).filename().string();
    const std::string leaf = file.substr(file.find_last_of('\\') + 1);
    seed(leaf.ends_with(".dds") ? "dds" : "package", leaf, entry.bytes);
  }
  for (const std::uint16_t version : {61, 64, 129}) {
    tk::PackageBuilder plain(tk::PackageLayout::Plain, version);
    const auto outer = plain.add_export("StaticMesh", "Mesh", tk::Bytes(12, 1));
    plain.add_export("Texture", "Tex", {}, static_cast<std::int32_t>(outer));
    plain.add_export_with_class(0, "Own", tk::Bytes(3, 2));
    seed("package", "plain-" + std::to_string(version), plain.build());
  }
  seed("package", "scx-empty", tk::PackageBuilder(tk::PackageLayout::Scx).build());

  seed("umd_directory", "dynamic-pc.umd", tk::dynamic_pc_umd());
  tk::UmdBuilder small;
  small.add_entry("a\\b.usx", {1, 2, 3}).add_entry("b.usx", {4}).add_entry("c/b.usx", {}, 3);
  seed("umd_directory", "small.umd", small.build());
  seed("umd_directory", "directory-only", tk::umd_directory_bytes({{"Data\\x.dds", 0, 4, 0}, {"y", 4, 0, 1}}));

  seed("magma_layout", "hud", tk::make_magma_layout({{"Textures\\HUD\\alarm.dds", 256, 256}, {"radar", 64, 32}}));
  seed("magma_layout", "empty", tk::make_magma_layout({}, 6, 0));

  // One mip level each: format code, width, height, palette length, then the level's data.
  tk::Bytes dxt1 = {3, 8, 4, 0};
  for (int i = 0; i < 16; ++i) dxt1.push_back(static_cast<std::uint8_t>(i * 37));
  seed("mip_decode", "dxt1-8x4", dxt1);
  tk::Bytes p8 = {0, 4, 4, 16};
  for (int i = 0; i < 16; ++i) p8.push_back(static_cast<std::uint8_t>(i * 3));
  seed("mip_decode", "p8-4x4", p8);
  seed("mip_decode", "v8u8-2x1", {12, 2, 1, 0, 0, 0, 127, 0x80});

  const tk::DdsForm forms[] = {tk::DdsForm::DXT1, tk::DdsForm::DXT3, tk::DdsForm::DXT5, tk::DdsForm::RGBA8};
  const char* names[] = {"dxt1", "dxt3", "dxt5", "rgba8"};
  for (int i = 0; i < 4; ++i) {
    seed("dds", std::string(names[i]) + "-8x4", tk::make_dds(forms[i], 8, 4, 4));
    seed("dds", std::string(names[i]) + "-claims-more", tk::make_dds(forms[i], 4, 4, 2, 9));
  }
  const struct {
    std::uint8_t colour;
    std::uint8_t depth;
    bool transparency;
  } png_forms[] = {{0, 1, true}, {0, 2, false}, {0, 4, false}, {0, 8, true}, {0, 16, false}, {2, 8, true},
                   {2, 16, true}, {3, 1, false}, {3, 2, true}, {3, 4, false}, {3, 8, true}, {4, 8, false},
                   {4, 16, false}, {6, 8, false}, {6, 16, false}};
  for (const auto& f : png_forms) {
    for (const bool interlaced : {false, true}) {
      seed("png", "colour" + std::to_string(f.colour) + "-depth" + std::to_string(f.depth) + (f.transparency ? "-trns" : "") +
                      (interlaced ? "-adam7" : ""),
           tk::make_png({.width = 9, .height = 5, .colour_type = f.colour, .depth = f.depth, .interlaced = interlaced,
                         .transparency = f.transparency}));
    }
  }

  const tk::KitStaticMesh square = tk::kit_square_mesh();
  const tk::KitStaticMesh sectioned = tk::kit_sectioned_mesh(3, 2, 6);
  tk::KitStaticMesh coloured = square;
  coloured.rest.field_b4 = 1;
  coloured.rest.colours = {0xFF00FF00, 7};
  seed("static_mesh", "square", tk::static_mesh_body(square));
  seed("static_mesh", "sections-3", tk::static_mesh_body(sectioned));
  seed("static_mesh", "colour-fields", tk::static_mesh_body(coloured));
  seed("static_mesh", "tail-block", tk::restblock_bytes(square.rest));

  tk::KitSkeletalMesh skeletal = tk::kit_skeletal_mesh();
  seed("skeletal_mesh", "kit", tk::skeletal_mesh_body(skeletal).body);
  seed("fit_surface", "kit", tk::skeletal_mesh_body(skeletal).body);
  tk::add_skeletal_decoys(skeletal, 2);
  seed("skeletal_mesh", "kit-decoys", tk::skeletal_mesh_body(skeletal).body);
  seed("fit_surface", "kit-decoys", tk::skeletal_mesh_body(skeletal).body);
  seed("hautblock", "kit", tk::hautblock_bytes(tk::kit_hautblock()));
  seed("hautblock", "empty", tk::hautblock_bytes({}));
  for (const tk::PackageLayout layout : {tk::PackageLayout::Plain, tk::PackageLayout::Scx}) {
    seed("mesh_package", layout == tk::PackageLayout::Plain ? "plain" : "scx",
         tk::package_with_objects({tk::data_object("Texture", "Tex", tk::Bytes(5, 7)), tk::mesh_object("Square", square),
                                   tk::mesh_object("Sections", sectioned), tk::mesh_object("Coloured", coloured)},
                                  layout));
  }

  // Deltas behind a byte that gives the original's length (at most 255), then the original.
  const tk::Bytes text = tk::bytes_of("the quick brown fox jumps over the lazy dog, twice: the quick brown fox");
  const tk::Bytes edited = tk::bytes_of("the quick red fox jumps over the lazy dog, twice: the quick red fox!");
  auto delta_seed = [&](const std::string& name, const tk::Bytes& original, const tk::Bytes& delta) {
    tk::Bytes input{static_cast<std::uint8_t>(original.size())};
    input.insert(input.end(), original.begin(), original.end());
    input.insert(input.end(), delta.begin(), delta.end());
    seed("prebuilt_delta", name, input);
  };
  delta_seed("edit", text, tk::encode_delta(text, edited));
  delta_seed("from-nothing", {}, tk::encode_delta({}, edited));
  delta_seed("to-nothing", text, tk::encode_delta(text, {}));
  delta_seed("hand-made", tk::bytes_of("0123456789"),
             tk::write_delta(10, 9, {tk::copy_op(7, 3), tk::insert_op(tk::bytes_of("ab")), tk::copy_op(0, 4)}));

  // Stages of object and whole-file parts made from kit packages.
  const tk::Bytes package = tk::ingredients_obj_package();
  tk::Bytes grown = package;
  grown.insert(grown.end(), {1, 2, 3, 4});
  bs::PrebuiltStage stage{"Fuzz", {tk::make_prebuilt_entry("StaticMeshes\\Ingredients_Obj.usx", "Rifle", text, edited),
                                   tk::make_prebuilt_entry("Ingredients_Obj.usx", std::nullopt, package, grown)}};
  seed("prebuilt_stage", "two-parts", tk::write_prebuilt_stage(stage, "dropped"));
  seed("prebuilt_stage", "empty", tk::write_prebuilt_stage(bs::PrebuiltStage{"leer", {}}));

  // OBJ texts: boxes and loose triangles, and a hand-written model with every kind of line.
  tk::ObjText parts;
  parts.box({-0.01f, -0.01f, 0.13f}, {0.01f, 0.01f, 0.33f}).box({-0.01f, -0.1f, -0.08f}, {0.01f, -0.02f, -0.02f});
  parts.triangle({0, 0.1f, 0.5f}, {0.01f, 0.3f, 0.5f}, {0, 0.4f, 0.6f});
  seed("obj", "boxes", tk::bytes_of(parts.text()));
  seed("obj", "all-lines",
       tk::bytes_of("# model\r\no x\r\nv 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\nv 0 1 -1e-3\r\nvt 0.5 1.2 0\r\n"
                    "vn 0 0 1\r\nf 1/1/1 2/1/1 3//1 4\r\nf 1 3 4/x/\r\n"));

  // Double Agent .lin files around a small file, with decoy names, holes and a cut-off chunk, and
  // the bundle's mesh parts.
  const tk::Bytes embedded = tk::bytes_of("a small embedded file of some bytes");
  tk::LinWriter lin;
  lin.text("Ingredients_obj.usx").path_list({"..\\Common\\Ingredients_obj.usx"});
  lin.file(tk::whole_file("..\\Common\\Ingredients_obj.usx", embedded, 8));
  lin.file(tk::lin_file("..\\Textures\\Ingredients_Tex.utx", 40, {tk::chunk_of(embedded, 0, 4), tk::chunk_of(embedded, 20, 30)}));
  seed("lin_extract", "two-files", lin.build());
  const tk::Bytes whole = tk::LinWriter().file(tk::whole_file("..\\Ingredients_Tex.utx", embedded, 16)).build();
  seed("lin_extract", "cut-off", tk::Bytes(whole.begin(), whole.end() - 5));
  seed("bundle_part", "two-sections",
       tk::bundle_part_bytes({{{1, 2, 3, 0.5f, 0.25f, 1, 2, 3}, {4, 5, 6, 0, 1, 4, 5, 6}, {0, 0, 1, 0, 0, 0, 0, 0}},
                              {0, 1, 2, 2, 1, 0},
                              {{1, "FN2000new"}, {1, "Glow"}}}));
  seed("bundle_part", "empty", tk::bundle_part_bytes({}));

  // The high-detail rifle data: the kit's, and one without glass, glow or part triangles.
  seed("hd_rifle_data", "kit", tk::rifle_data_bytes(tk::kit_rifle_data()));
  tk::KitRifleData bare = tk::kit_rifle_data();
  for (auto& part : bare.parts) part.triangles.clear();
  bare.glass = {};
  bare.glow = {};
  seed("hd_rifle_data", "no-triangles", tk::rifle_data_bytes(bare));

  // The high-detail pistol and knife data and a packed launcher sheet.
  seed("pistol_data", "kit", tk::weapon_data_bytes(tk::kit_pistol_data()));
  seed("knife_data", "kit", tk::weapon_data_bytes(tk::kit_knife_data()));
  seed("launcher_sheet", "32x16", tk::launcher_sheet_bytes(tk::kit_launcher_sheet(tk::kit_texture_picture(32, 16), false, 1)));

  // ESam.ukx with goggles heads: one swappable and one not, and one housing without rest.
  seed("goggles_island", "two-heads", tk::goggles_esam_ukx({{.name = "SamA"}, {.name = "SamB", .lens_triangles = 8}}));
  seed("goggles_island", "no-rest", tk::goggles_esam_ukx({{.belt = false}}));

  std::printf("fuzz seeds: %s\n", root.string().c_str());
  return 0;
}
