// Environment values whose UTF-16 holds an unpaired surrogate count as unset for the developer
// variables, although the plain lookup turns them into U+FFFD.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace bs::platform {
namespace {

TEST(EnvTextWin32, UnpairedSurrogateIsNoText) {
  const wchar_t broken[] = {L'3', wchar_t(0xD800), 0};
  ASSERT_TRUE(SetEnvironmentVariableW(L"BS_ENV_TEXT_TEST", broken));
  EXPECT_EQ(get_env("BS_ENV_TEXT_TEST"), std::optional<std::string>("3\xEF\xBF\xBD"));
  EXPECT_EQ(get_env_text("BS_ENV_TEXT_TEST"), std::nullopt);

  const wchar_t paired[] = {L'3', wchar_t(0xD83D), wchar_t(0xDE00), 0};
  ASSERT_TRUE(SetEnvironmentVariableW(L"BS_ENV_TEXT_TEST", paired));
  EXPECT_EQ(get_env_text("BS_ENV_TEXT_TEST"), std::optional<std::string>("3\xF0\x9F\x98\x80"));
  ASSERT_TRUE(SetEnvironmentVariableW(L"BS_ENV_TEXT_TEST", L""));
  EXPECT_EQ(get_env_text("BS_ENV_TEXT_TEST"), std::optional<std::string>(""));
}

}  // namespace
}  // namespace bs::platform
