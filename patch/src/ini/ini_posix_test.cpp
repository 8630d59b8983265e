// Settings files that are no plain files on POSIX: a pipe, which a read would wait on for ever,
// and a link to a device that never ends. Both are errors, and neither is read.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "ini/ini.h"
#include "testkit/temp_dir.h"
#include "text/utf8.h"

namespace bs {
namespace {

TEST(IniReadPosix, APipeOrADeviceIsNoSettingsFile) {
  testkit::TempDir dir("ini-posix");
  const std::filesystem::path pipe = dir.path() / "pipe.ini";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::filesystem::path device = dir.path() / "device.ini";
  std::filesystem::create_symlink("/dev/zero", device);
  for (const std::filesystem::path& path : {pipe, device}) {
    SCOPED_TRACE(path_to_utf8(path.filename()));
    const auto read = read_ini_file(path);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind, IniReadError::Kind::not_a_file);
    EXPECT_TRUE(ini_read_error_message(path, read.error()).starts_with(path_to_utf8(path) + " is not a plain file"));
  }
}

}  // namespace
}  // namespace bs
