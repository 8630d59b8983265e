// The common open-file dialog and ShellExecuteW.
#include "platform/shell.h"

#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>

#include "platform/platform.h"
#include "platform/wide.h"

namespace bs::platform {

std::optional<std::filesystem::path> open_file_dialog(std::uintptr_t owner, std::string_view title,
                                                      std::string_view type_name, std::string_view pattern) {
  // Both the string and the view carry a length, so the NULs inside the list do not cut it short
  // on the way here.
  const std::wstring filter = to_wide(file_dialog_filter(type_name, pattern));
  const std::wstring wide_title = to_wide(title);
  // The leading NUL means no file name is filled in beforehand; a path that does not fit in 1024
  // characters, NUL included, makes the dialog call fail.
  std::wstring buffer(1024, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = reinterpret_cast<HWND>(owner);
  dialog.lpstrFilter = filter.c_str();
  // Filter entries count from 1, so this selects the caller's type.
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = buffer.data();
  dialog.nMaxFile = static_cast<DWORD>(buffer.size());
  dialog.lpstrTitle = wide_title.c_str();
  dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  if (!GetOpenFileNameW(&dialog)) return std::nullopt;
  // The buffer still has all 1024 characters; cutting at the first NUL leaves, for C:\a.txt, a
  // path of 8.
  if (const std::size_t end = buffer.find(L'\0'); end != std::wstring::npos) buffer.resize(end);
  if (buffer.empty()) return std::nullopt;
  return std::filesystem::path(buffer);
}

std::optional<std::string> shell_open(std::uintptr_t owner, std::string_view target,
                                      const std::optional<std::filesystem::path>& folder) {
  const std::wstring wide_target = to_wide(target);
  const HINSTANCE result = ShellExecuteW(reinterpret_cast<HWND>(owner), L"open", wide_target.c_str(), nullptr,
                                         folder ? folder->c_str() : nullptr, SW_SHOWNORMAL);
  // Above 32 the shell took it; below, the value is the reason (most of them Windows error codes).
  const auto code = reinterpret_cast<std::intptr_t>(result);
  if (code > 32) return std::nullopt;
  // The SE_ERR codes from 26 up mean something else as Windows error numbers, so they need texts
  // of their own.
  switch (code) {
    // Left to the default branch, 0 would be worded as the system's success message.
    case 0:
    case SE_ERR_OOM:
      return "the system is out of memory";
    case SE_ERR_NOASSOC:
    case SE_ERR_ASSOCINCOMPLETE:
      return "no program is set to open it";
    case SE_ERR_SHARE:
      return "it is in use by another program";
    case SE_ERR_DLLNOTFOUND:
      return "a library it needs was not found";
    case ERROR_BAD_FORMAT:
      return "it is not a program this Windows can run (it may be damaged)";
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY:
      return "the program that opens it did not answer";
    default:
      // Code 2, say, gets the system's file-not-found text followed by "(os error 2)"; the system
      // category is what makes io_error_text look it up that way.
      return io_error_text(std::error_code(static_cast<int>(code), std::system_category()));
  }
}

}  // namespace bs::platform
