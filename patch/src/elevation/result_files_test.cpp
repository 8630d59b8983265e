/*
 * Exercises the reply file's write and its error text reader against exact bytes and literal JSON,
 * then the data folder's environment override.
 */
#include "elevation/result_files.h"

#include <gtest/gtest.h>

#include "testkit/files.h"
#include "testkit/temp_dir.h"

namespace bs {
namespace {

TEST(ResultFiles, ResultFileHoldsCodeAndJsonEachWithCrLf) {
  testkit::TempDir dir;
  const auto path = dir.path() / "r.txt";
  ASSERT_TRUE(write_result_file(path, {"{\"ok\":true}", 0}));
  EXPECT_EQ(testkit::read_text(path), "0\r\n{\"ok\":true}\r\n");
  ASSERT_TRUE(write_result_file(path, error_reply(3, "x")));  // replaces the file
  EXPECT_EQ(testkit::read_text(path), "3\r\n{\"ok\":false,\"code\":3,\"error\":\"x\"}\r\n");
  // The parent folder is not created on the way: a path below a missing one fails.
  EXPECT_FALSE(write_result_file(dir.path() / "missing" / "r.txt", {"{}", 0}));
}

TEST(ResultFiles, SetupResultErrorTextStaysEscaped) {
  // The reader returns the JSON text between the quotes as it stands, so backslashes and quotes
  // keep their escapes.
  EXPECT_EQ(setup_result_error_text(error_reply(1, "C:\\Games \"x\"").json), R"(C:\\Games \"x\")");
  EXPECT_EQ(setup_result_error_text(R"({"ok":false,"code":1,"error":"a","notes":["b"]})"), "a");
  EXPECT_EQ(setup_result_error_text(R"({"ok":true})"), "");
  // The value ends at its first unescaped quote, whatever follows.
  EXPECT_EQ(setup_result_error_text(R"({"error":"a"}"}"})"), "a");
}

TEST(ResultFiles, UserDataDirPrefersTheVariable) {
  // Only this test touches the process environment; it restores what it changed.
  const char* old = std::getenv("BRISCA_SPINDLE_DATA");
  // Copied now, because changing the variable may invalidate the pointer from getenv.
  const std::string saved = old ? old : "";
#ifdef _WIN32
  _putenv_s("BRISCA_SPINDLE_DATA", "C:\\data");
#else
  setenv("BRISCA_SPINDLE_DATA", "/data", 1);
#endif
  const auto dir = user_data_dir();
  ASSERT_TRUE(dir);
#ifdef _WIN32
  EXPECT_EQ(*dir, std::filesystem::path("C:\\data"));
  // An empty value deletes the variable here, so one that was unset is unset again.
  _putenv_s("BRISCA_SPINDLE_DATA", saved.c_str());
#else
  EXPECT_EQ(*dir, std::filesystem::path("/data"));
  if (old) setenv("BRISCA_SPINDLE_DATA", saved.c_str(), 1); else unsetenv("BRISCA_SPINDLE_DATA");
#endif
}

}  // namespace
}  // namespace bs
