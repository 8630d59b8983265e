#include "fileio/io_reason.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace bs {
namespace {

// One table for every reason the program words itself: the C library's numbers on every system,
// and Windows' own where the program runs on Windows (under Wine too, where the C library's
// ENOSPC can arrive as a system error). A lock violation reads as a file in use, whatever the file.
TEST(IoReason, OneTableOfReasons) {
  struct Case {
    std::error_code error;
    IoReason reason;
    const char* words;
  };
  std::vector<Case> cases = {
      {{EACCES, std::generic_category()}, IoReason::access_denied, "access denied"},
      {{EPERM, std::generic_category()}, IoReason::access_denied, "access denied"},
      {{EBUSY, std::generic_category()}, IoReason::in_use, "the file is in use by another program"},
      {{ENOSPC, std::generic_category()}, IoReason::disk_full, "the disk is full"},
      {{EEXIST, std::generic_category()}, IoReason::name_taken, "something of that name is already there"},
      {{ENOENT, std::generic_category()}, IoReason::other, "the system's text"},
#ifdef _WIN32
      {{5, std::system_category()}, IoReason::access_denied, "access denied"},
      {{32, std::system_category()}, IoReason::in_use, "the file is in use by another program"},
      {{33, std::system_category()}, IoReason::in_use, "the file is in use by another program"},
      {{39, std::system_category()}, IoReason::disk_full, "the disk is full"},
      {{112, std::system_category()}, IoReason::disk_full, "the disk is full"},
      {{28, std::system_category()}, IoReason::disk_full, "the disk is full"},
      {{80, std::system_category()}, IoReason::name_taken, "something of that name is already there"},
      {{183, std::system_category()}, IoReason::name_taken, "something of that name is already there"},
      {{2, std::system_category()}, IoReason::other, "the system's text"},
#else
      {{ETXTBSY, std::system_category()}, IoReason::in_use, "the file is in use by another program"},
      {{EDQUOT, std::system_category()}, IoReason::disk_full, "the disk is full"},
      {{EEXIST, std::system_category()}, IoReason::name_taken, "something of that name is already there"},
#endif
      {{1, std::iostream_category()}, IoReason::other, "the system's text"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(io_reason(c.error), c.reason) << c.error.category().name() << " " << c.error.value();
    EXPECT_EQ(io_reason_text(c.error, "the system's text"), c.words) << c.error.category().name() << " " << c.error.value();
  }
  EXPECT_EQ(io_reason_text_with_advice({EACCES, std::generic_category()}, "x"),
            "access denied. Close programs that use the game folder and check its permissions");
  EXPECT_EQ(io_reason_text_with_advice({EBUSY, std::generic_category()}, "x"), "the file is in use by another program");
}

}  // namespace
}  // namespace bs
