#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "testkit/links.h"

namespace bs::testkit {
namespace {

// Wine's kernel32 gives the Unix path of a Windows path; real Windows has no such export.
using UnixName = char*(__cdecl*)(const wchar_t*);

UnixName wine_unix_name() {
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return nullptr;
  const FARPROC found = GetProcAddress(kernel, "wine_get_unix_file_name");
  // Through void*, as the function's real type is not GetProcAddress's.
  return reinterpret_cast<UnixName>(reinterpret_cast<void*>(found));
}

// The Unix path Wine gives, freed as Wine allocates it (from the process heap).
std::string unix_path(UnixName name, const std::filesystem::path& path) {
  char* text = name(path.c_str());
  if (text == nullptr) return {};
  std::string result(text);
  HeapFree(GetProcessHeap(), 0, text);
  return result;
}

// System calls straight to the Linux kernel: a program under Wine runs as a Linux process, and
// Wine does not intercept a system call made this way. Numbers of x86-64 Linux.
// Windows' long has 32 bits; the kernel's registers have 64.
using Word = long long;

Word arg(const void* pointer) { return static_cast<Word>(reinterpret_cast<std::uintptr_t>(pointer)); }

Word linux_call(Word number, Word a, Word b = 0, Word c = 0) {
  Word result = 0;
  __asm__ volatile("syscall" : "=a"(result) : "a"(number), "D"(a), "S"(b), "d"(c) : "rcx", "r11", "memory");
  return result;
}
constexpr Word kOpen = 2, kClose = 3, kUnlink = 87, kSymlink = 88, kReadlink = 89, kGetdents64 = 217;
constexpr Word kOpenDirectory = 0200000 | 0400000;  // O_RDONLY | O_DIRECTORY | O_NOFOLLOW
constexpr unsigned char kTypeFolder = 4, kTypeLink = 10;

Word linux_symlink(const char* target, const char* link) {
  return linux_call(kSymlink, arg(target), arg(link));
}

// Unlinks every link in the Unix folder `folder` and below, never entering a link.
void unlink_links_in(const std::string& folder) {
  const Word fd = linux_call(kOpen, arg(folder.c_str()), kOpenDirectory);
  if (fd < 0) return;
  alignas(8) char buffer[8192];
  std::vector<std::pair<std::string, unsigned char>> entries;
  for (;;) {
    const Word got = linux_call(kGetdents64, fd, arg(buffer), sizeof buffer);
    if (got <= 0) break;
    for (Word at = 0; at < got;) {
      // struct linux_dirent64: u64 inode, s64 offset, u16 record length, u8 type, name
      unsigned short length = 0;
      std::memcpy(&length, buffer + at + 16, sizeof length);
      const unsigned char type = static_cast<unsigned char>(buffer[at + 18]);
      const std::string name(buffer + at + 19);
      if (name != "." && name != "..") entries.emplace_back(name, type);
      at += length;
    }
  }
  linux_call(kClose, fd);
  for (const auto& [name, type] : entries) {
    const std::string path = folder + "/" + name;
    if (type == kTypeLink) {
      linux_call(kUnlink, arg(path.c_str()));
    } else if (type == kTypeFolder) {
      unlink_links_in(path);
    }
  }
}

}  // namespace

std::error_code make_link(const std::filesystem::path& target, const std::filesystem::path& link, bool folder) {
  if (const UnixName name = wine_unix_name()) {
    const std::string to =
        target.is_absolute() ? unix_path(name, target) : target.generic_string();  // a relative target stays relative
    const std::string at = unix_path(name, link);
    if (to.empty() || at.empty()) return std::make_error_code(std::errc::invalid_argument);
    if (const Word result = linux_symlink(to.c_str(), at.c_str()); result < 0) {
      return {static_cast<int>(-result), std::generic_category()};
    }
    return {};
  }
  const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), flags)) {
    return {static_cast<int>(GetLastError()), std::system_category()};
  }
  return {};
}

bool running_under_wine() { return wine_unix_name() != nullptr; }

void remove_links_below(const std::filesystem::path& path) {
  const UnixName name = wine_unix_name();
  if (name == nullptr) return;
  const std::string at = unix_path(name, path);
  if (at.empty()) return;
  // The path itself may be a link (readlink answers only for one).
  char target[1];
  if (linux_call(kReadlink, arg(at.c_str()), arg(target), sizeof target) >= 0) {
    linux_call(kUnlink, arg(at.c_str()));
    return;
  }
  unlink_links_in(at);
}

}  // namespace bs::testkit
