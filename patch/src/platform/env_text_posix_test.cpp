// Environment values that are no valid UTF-8 count as unset for the developer variables.
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace bs::platform {
namespace {

TEST(EnvTextPosix, OnlyValidUtf8IsText) {
  set_env("BS_ENV_TEXT_TEST", "\xFF" "3");
  EXPECT_TRUE(get_env("BS_ENV_TEXT_TEST"));
  EXPECT_EQ(get_env_text("BS_ENV_TEXT_TEST"), std::nullopt);
  set_env("BS_ENV_TEXT_TEST", "");
  EXPECT_EQ(get_env_text("BS_ENV_TEXT_TEST"), std::optional<std::string>(""));
  set_env("BS_ENV_TEXT_TEST", "Gr\xC3\xBC\xC3\x9F");
  EXPECT_EQ(get_env_text("BS_ENV_TEXT_TEST"), std::optional<std::string>("Gr\xC3\xBC\xC3\x9F"));
  EXPECT_EQ(get_env_text("BS_ENV_TEXT_TEST_UNSET"), std::nullopt);
}

}  // namespace
}  // namespace bs::platform
