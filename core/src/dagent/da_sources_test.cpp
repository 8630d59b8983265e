/*
 * Checks how the weapon packages are located on disk and loaded into a BuildContext, using small
 * .lin files written into temporary folders. The search test adds files from the last place to the
 * first, so precedence shows after each write. The load test runs a table of starting contexts and
 * compares the returned report or error as well as what is left in the context. A failure in the
 * texture step must not undo an object package stored before it, which is why the context is
 * checked on errors too.
 */
#include "dagent/da_sources.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

#include "testkit/files.h"
#include "testkit/lin_writer.h"
#include "testkit/temp_dir.h"
#include "text/utf8.h"

namespace bs {
namespace {

using testkit::Bytes;

// Neither text is a parseable package. The loading test still expects the bytes back unchanged, so
// loading takes the files out without parsing them. The two differ in length, so swapped packages
// would also show up in the byte counts of the report lines.
const Bytes kObjects = testkit::bytes_of("object package bytes");
const Bytes kTextures = testkit::bytes_of("texture package bytes, a few more");

// The path list names both packages whatever file follows, so a package can be listed without
// being held. The bad-tex case depends on this: its list names Ingredients_Tex.utx, the one file
// inside is Other.utx, and the lookup must fail.
Bytes lin_holding(std::string_view path, const Bytes& file) {
  return testkit::LinWriter()
      .path_list({"..\\Common\\Ingredients_obj.usx", "..\\Common\\Ingredients_Tex.utx"})
      .file(testkit::whole_file(path, file, 7))
      .build();
}

// Copies the bytes into a shared, immutable vector, the form in which the context holds a package.
AssetHandle handle(const Bytes& bytes) { return std::make_shared<const std::vector<std::uint8_t>>(bytes); }

TEST(FindDaFile, TriesTheFourPlacesInOrder) {
  testkit::TempDir dir("da-find");
  const auto root = dir.path();
  EXPECT_FALSE(find_da_file(root, "Common.lin"));

  const std::filesystem::path places[] = {root / "SCDA-Offline" / "System" / "Common.lin",
                                          root / "SCDA-Offline" / "Common.lin", root / "System" / "Common.lin",
                                          root / "Common.lin"};
  // Each new file lies in an earlier place than the ones before it and wins over them.
  for (const auto& place : places) {
    testkit::write_file(place, {1});
    // Paths compare element by element, so a result joined with "SCDA-Offline/System" equals one
    // built from two components. Comparing the path text would depend on the separator.
    EXPECT_EQ(find_da_file(root, "Common.lin"), place);
  }
  // A folder of that name counts as found too.
  std::filesystem::create_directories(root / "System" / "CommonTex.lin");
  EXPECT_EQ(find_da_file(root, "CommonTex.lin"), root / "System" / "CommonTex.lin");
}

TEST(DaFileError, NamesPathAndSystemText) {
  const auto error = std::make_error_code(std::errc::permission_denied);
  EXPECT_EQ(da_file_error(path_from_utf8("C:/DA/Common.lin"), error),
            "C:/DA/Common.lin: " + os_error_text(error));
}

TEST(LoadDaPackages, Routes) {
  testkit::TempDir dir("da-load");
  const auto full = dir.path() / "full";  // both files under SCDA-Offline/System
  testkit::write_file(full / "SCDA-Offline" / "System" / "Common.lin",
                      lin_holding("..\\Common\\Ingredients_obj.usx", kObjects));
  // Kept in a variable because the context must afterwards hold these exact .lin bytes, not just
  // the package taken out of them.
  const Bytes texture_lin = lin_holding("..\\Textures\\Ingredients_Tex.utx", kTextures);
  testkit::write_file(full / "SCDA-Offline" / "System" / "CommonTex.lin", texture_lin);
  const auto no_tex = dir.path() / "no-tex";
  testkit::write_file(no_tex / "Common.lin", lin_holding("..\\Common\\Ingredients_obj.usx", kObjects));
  const auto bad_tex = dir.path() / "bad-tex";  // its CommonTex.lin holds no texture package
  testkit::write_file(bad_tex / "Common.lin", lin_holding("..\\Common\\Ingredients_obj.usx", kObjects));
  testkit::write_file(bad_tex / "CommonTex.lin", lin_holding("..\\Common\\Other.utx", kTextures));
  const auto unreadable = dir.path() / "unreadable";  // Common.lin is a folder
  std::filesystem::create_directories(unreadable / "Common.lin");
  const auto empty = dir.path() / "empty";
  std::filesystem::create_directories(empty);

  // The last place joins "SCDA-Offline/System" as one component, slash and all.
  const auto common = path_to_utf8(full / "SCDA-Offline/System" / "Common.lin");
  const auto common_tex = path_to_utf8(full / "SCDA-Offline/System" / "CommonTex.lin");
  const AssetHandle given = handle(testkit::bytes_of("given"));
  const AssetSet bundle = std::make_shared<const std::vector<AssetItem>>();

  // want is the return value; the three members after it describe the context once the call is
  // over, with nullopt meaning that the field must be unset.
  struct Case {
    std::string_view label;
    std::function<void(BuildContext&)> setup;
    std::expected<std::vector<std::string>, std::string> want;
    std::optional<Bytes> objects;   // da_daten afterwards
    std::optional<Bytes> textures;  // da_texture_package afterwards
    bool keeps_lin = false;
  };
  const std::string no_tex_line = "CommonTex.lin nicht gefunden -- Geometrie kommt, die Blaetter bleiben CT";
  const std::vector<Case> cases = {
      {"a bundle leaves everything",
       [&](BuildContext& c) {
         c.da_buendel = bundle;
         c.da_ordner = full;
       },
       std::vector<std::string>{}, std::nullopt, std::nullopt},
      {"both packages present",
       [&](BuildContext& c) {
         c.da_ordner = full;
         c.da_daten = given;
         c.da_texture_package = given;
       },
       std::vector<std::string>{}, testkit::bytes_of("given"), testkit::bytes_of("given")},
      {"neither folder nor data", [](BuildContext&) {},
       std::unexpected(std::string("Double Agent braucht da_ordner oder da_daten")), std::nullopt, std::nullopt},
      {"data without folder", [&](BuildContext& c) { c.da_daten = given; }, std::vector<std::string>{},
       testkit::bytes_of("given"), std::nullopt},
      {"both files in SCDA-Offline/System", [&](BuildContext& c) { c.da_ordner = full; },
       std::vector<std::string>{fmt::format("Double Agent: Waffenpaket aus {} ({} B)", common, kObjects.size()),
                                fmt::format("Double Agent: Texturpaket aus {} ({} B)", common_tex, kTextures.size())},
       kObjects, kTextures, true},
      {"the object package given, the textures read",
       [&](BuildContext& c) {
         c.da_ordner = full;
         c.da_daten = given;
       },
       std::vector<std::string>{fmt::format("Double Agent: Texturpaket aus {} ({} B)", common_tex, kTextures.size())},
       testkit::bytes_of("given"), kTextures, true},
      {"no CommonTex.lin", [&](BuildContext& c) { c.da_ordner = no_tex; },
       std::vector<std::string>{fmt::format("Double Agent: Waffenpaket aus {} ({} B)",
                                            path_to_utf8(no_tex / "Common.lin"), kObjects.size()),
                                no_tex_line},
       kObjects, std::nullopt},
      {"texture step failing after the object package was stored", [&](BuildContext& c) { c.da_ordner = bad_tex; },
       std::unexpected(std::string("Ingredients_Tex.utx is not in the .lin file")), kObjects, std::nullopt},
      {"no Common.lin", [&](BuildContext& c) { c.da_ordner = empty; },
       std::unexpected(fmt::format("Common.lin nicht unter {} gefunden", path_to_utf8(empty))), std::nullopt,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A new context per case keeps packages stored by one case from making the next one skip its
    // reading.
    BuildContext context;
    c.setup(context);
    const auto got = load_da_packages(context);
    EXPECT_EQ(got, c.want);
    // Presence is asserted first because the dereference below needs a value; one star opens the
    // optional, the other the shared pointer.
    ASSERT_EQ(context.da_daten.has_value(), c.objects.has_value());
    if (c.objects) {
      EXPECT_EQ(**context.da_daten, *c.objects);
    }
    ASSERT_EQ(context.da_texture_package.has_value(), c.textures.has_value());
    if (c.textures) {
      EXPECT_EQ(**context.da_texture_package, *c.textures);
    }
    ASSERT_EQ(context.da_texture_lin.has_value(), c.keeps_lin);
    if (c.keeps_lin) {
      EXPECT_EQ(**context.da_texture_lin, texture_lin);
    }
  }

  // A file that cannot be read names its path and the system's reason.
  BuildContext context;
  // A folder passes the search, which accepts any existing entry, so the failure comes only when
  // its content is read. Nothing may be stored by then.
  context.da_ordner = unreadable;
  const auto got = load_da_packages(context);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), da_file_error(unreadable / "Common.lin", std::make_error_code(std::errc::is_a_directory)));
  EXPECT_FALSE(context.da_daten);
}

}  // namespace
}  // namespace bs
