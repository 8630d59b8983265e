#include "platform/windows_path.h"

#include <gtest/gtest.h>

namespace bs::platform {
namespace {

std::string narrow(std::wstring_view text) {
  std::string out;
  for (const wchar_t c : text) out += static_cast<char>(c);  // the cases are ASCII
  return out;
}

// A game folder must never be a volume's root, however the volume is spelled.
TEST(WindowsPath, VolumeRootsInEverySpelling) {
  for (const wchar_t* root : {L"C:\\", L"C:", L"c:\\\\", L"\\\\?\\E:\\", L"\\\\?\\E:", L"\\\\.\\E:\\", L"//./E:/",
                              L"\\\\?\\UNC\\server\\share\\", L"\\\\?\\UNC\\server\\share", L"\\\\server\\share\\",
                              L"\\\\server\\share", L"\\\\server", L"\\\\?\\Volume{0b1c-77}\\", L"\\\\?\\", L"\\",
                              L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume2\\"}) {
    EXPECT_TRUE(is_windows_volume_root(root)) << narrow(root);
  }
  for (const wchar_t* folder : {L"C:\\Games", L"C:\\Games\\", L"\\\\?\\E:\\System", L"\\\\.\\E:\\System",
                                L"\\\\?\\UNC\\server\\share\\Games", L"\\\\server\\share\\Games",
                                L"\\\\?\\Volume{0b1c-77}\\Games", L"Games", L"",
                                L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume2\\Games"}) {
    EXPECT_FALSE(is_windows_volume_root(folder)) << narrow(folder);
  }
}

TEST(WindowsPath, FormsAndVolumes) {
  const struct {
    const wchar_t* path;
    WindowsPathForm form;
    std::size_t volume;
  } rows[] = {
      {L"C:\\Games", WindowsPathForm::drive, 2},
      {L"C:Games", WindowsPathForm::drive_relative, 2},
      {L"\\Games", WindowsPathForm::rooted, 0},
      {L"Games\\SCCT", WindowsPathForm::relative, 0},
      {L"\\\\server\\share\\Games", WindowsPathForm::unc, 14},
      {L"\\\\?\\C:\\Games", WindowsPathForm::literal, 6},
      {L"\\\\?\\unc\\server\\share\\Games", WindowsPathForm::literal, 20},
      {L"\\\\?\\Volume{0b1c}\\Games", WindowsPathForm::literal, 16},
      {L"\\\\.\\C:\\Games", WindowsPathForm::device, 6},
      {L"//?/C:/Games", WindowsPathForm::device, 6},  // only "\\?\" itself is taken literally
  };
  for (const auto& row : rows) {
    const WindowsPathStart start = windows_path_start(row.path);
    EXPECT_EQ(start.form, row.form) << narrow(row.path);
    EXPECT_EQ(start.volume, row.volume) << narrow(row.path);
  }
}

// A literal path means exactly what it says: a trailing dot or blank stays, and what Windows
// would not resolve in it ("." and "..", "/", empty levels) names nothing at all.
TEST(WindowsPath, LiteralPathsAreTakenAsWritten) {
  const struct {
    const wchar_t* given;
    std::optional<std::wstring> taken;
  } rows[] = {
      {L"\\\\?\\C:\\Games\\SCCT.", L"\\\\?\\C:\\Games\\SCCT."},
      {L"\\\\?\\C:\\Games\\SCCT \\", L"\\\\?\\C:\\Games\\SCCT "},
      {L"\\\\?\\C:\\", L"\\\\?\\C:\\"},
      {L"\\\\?\\C:", L"\\\\?\\C:"},
      {L"\\\\?\\UNC\\server\\share\\Games", L"\\\\?\\UNC\\server\\share\\Games"},
      {L"\\\\?\\C:\\Games\\..\\SCCT", std::nullopt},
      {L"\\\\?\\C:\\Games\\.\\SCCT", std::nullopt},
      {L"\\\\?\\C:\\Games/SCCT", std::nullopt},
      {L"\\\\?\\C:\\Games\\\\SCCT", std::nullopt},
      {L"\\\\?\\UNC\\server", std::nullopt},
      {L"\\\\?\\", std::nullopt},
      {L"C:\\Games", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(literal_windows_path(row.given), row.taken) << narrow(row.given);
}

// What GetFullPathNameW gives becomes the one spelling of the folder: a drive or share named
// through the device namespace is its plain path, and trailing dots and blanks go.
TEST(WindowsPath, ResolvedPathsHaveOneSpelling) {
  const struct {
    const wchar_t* full;
    const wchar_t* normal;
  } rows[] = {
      {L"C:\\Games\\SCCT. \\System.", L"C:\\Games\\SCCT\\System"},
      {L"\\\\.\\C:\\Games\\SCCT", L"C:\\Games\\SCCT"},
      {L"\\\\?\\C:\\Games\\SCCT", L"C:\\Games\\SCCT"},
      {L"\\\\.\\UNC\\server\\share\\Games.", L"\\\\server\\share\\Games"},
      {L"\\\\.\\Volume{0b1c}\\Games ", L"\\\\.\\Volume{0b1c}\\Games"},
      {L"C:\\Games\\...", L"C:\\Games\\..."},
      {L"C:\\", L"C:\\"},
  };
  for (const auto& row : rows) EXPECT_EQ(normalised_windows_path(row.full), row.normal) << narrow(row.full);
}

// One folder, one length: the prefixes that only say how to read the path do not count.
TEST(WindowsPath, PlainLengthLeavesThePrefixOut) {
  EXPECT_EQ(windows_plain_length(L"C:\\Games\\SCCT"), 13u);
  EXPECT_EQ(windows_plain_length(L"\\\\?\\C:\\Games\\SCCT"), 13u);
  EXPECT_EQ(windows_plain_length(L"\\\\.\\C:\\Games\\SCCT"), 13u);
  EXPECT_EQ(windows_plain_length(L"\\\\server\\share\\x"), 16u);
  EXPECT_EQ(windows_plain_length(L"\\\\?\\UNC\\server\\share\\x"), 16u);
}

}  // namespace
}  // namespace bs::platform
