#include "dagent/da_file_failure.h"

#include <gtest/gtest.h>

namespace bs {
namespace {

TEST(DaFileFailure, NamesTheFileAndReadsBack) {
  EXPECT_EQ(da_file_failure(DaFile::Common, "Knife_SAM_01 fehlt im DA-Paket"),
            "Common.lin unbrauchbar: Knife_SAM_01 fehlt im DA-Paket");
  for (const DaFile file : {DaFile::Common, DaFile::CommonTex}) {
    const std::string text = da_file_failure(file, "x: y unbrauchbar: z");
    const auto read = read_da_file_failure(text);
    ASSERT_TRUE(read) << text;
    EXPECT_EQ(read->file, file);
    EXPECT_EQ(read->detail, "x: y unbrauchbar: z");
  }
  // Texts the build makes otherwise, even when they begin with a file's name, are not taken apart.
  for (const std::string_view other :
       {"Common.lin nicht unter C:\\SCDA gefunden", "CommonTex.lin: Zugriff verweigert", "Common.lin unbrauchbar:",
        "Ingredients_Obj.usx fehlt im Container", ""}) {
    EXPECT_FALSE(read_da_file_failure(other)) << other;
  }
  EXPECT_EQ(read_da_file_failure("CommonTex.lin unbrauchbar: ")->detail, "");
}

}  // namespace
}  // namespace bs
