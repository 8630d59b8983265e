#include "system_dll.h"

/* The image base of this module; the linker defines it for every PE image. */
extern IMAGE_DOS_HEADER __ImageBase;

/* Kept in a slot once a look-up has failed, so that a missing DLL or export is not searched
   again on every call (some games call D3DPERF_* every frame). Never a valid address. */
#define MISSING ((void*)(INT_PTR)-1)

/* The longest path GetModuleFileNameW can give (the extended-length limit). */
#define LONGEST_PATH 32768

static SIZE_T wide_length(const wchar_t* text) {
  SIZE_T n = 0;
  while (text[n] != L'\0') ++n;
  return n;
}

static int same_text_ignoring_case(const wchar_t* a, const wchar_t* b) {
  return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

/* Whether this module was loaded under the file name of the DLL it stands in for and is not
   that DLL itself. Loaded under any other name (the dinput8 image as an ASI loader's plugin
   "BriscaSpindle.asi") it forwards nothing: the Windows DLL of that name is none of its business,
   and an ASI loader named like it would otherwise end up calling itself. */
static BOOL may_stand_in(const wchar_t* file_name, const wchar_t* system_path) {
  wchar_t* own = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, LONGEST_PATH * sizeof(wchar_t));
  if (own == NULL) return FALSE;
  BOOL ok = FALSE;
  DWORD n = GetModuleFileNameW((HMODULE)&__ImageBase, own, LONGEST_PATH);
  if (n > 0 && n < LONGEST_PATH) {
    const wchar_t* base = own;
    for (DWORD i = 0; i < n; ++i) {
      if (own[i] == L'\\' || own[i] == L'/') base = own + i + 1;
    }
    ok = same_text_ignoring_case(base, file_name) && !same_text_ignoring_case(own, system_path);
  }
  HeapFree(GetProcessHeap(), 0, own);
  return ok;
}

/* Loads <system folder>\<file name>, never by the bare name: that would find this very file
   (or one planted beside the game) before the Windows one. */
static HMODULE load_system_dll(const wchar_t* file_name) {
  wchar_t path[MAX_PATH + 64];
  const SIZE_T name_length = wide_length(file_name);
  const UINT folder_length = GetSystemDirectoryW(path, MAX_PATH);
  if (folder_length == 0 || folder_length >= MAX_PATH) return NULL;
  if (name_length + 2 > sizeof(path) / sizeof(path[0]) - folder_length) return NULL;
  SIZE_T at = folder_length;
  if (path[at - 1] != L'\\') path[at++] = L'\\';
  for (SIZE_T i = 0; i <= name_length; ++i) path[at + i] = file_name[i];

  if (!may_stand_in(file_name, path)) return NULL;
  /* The altered search path makes the Windows DLL's own dependencies come from its folder. */
  HMODULE module = LoadLibraryExW(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == (HMODULE)&__ImageBase) {
    /* The path led back to this module (a link or another spelling of the same file). */
    FreeLibrary(module);
    return NULL;
  }
  return module;
}

static HMODULE system_module(SystemDll* dll) {
  void* module = dll->module;
  if (module == NULL) {
    HMODULE loaded = load_system_dll(dll->file_name);
    void* value = loaded != NULL ? (void*)loaded : MISSING;
    void* earlier = InterlockedCompareExchangePointer((void* volatile*)&dll->module, value, NULL);
    if (earlier != NULL) {
      /* Another thread was first; drop this thread's extra reference. */
      if (loaded != NULL) FreeLibrary(loaded);
      value = earlier;
    }
    module = value;
  }
  return module == MISSING ? NULL : (HMODULE)module;
}

void* system_proc(SystemDll* dll, SystemProc* proc) {
  void* address = proc->address;
  if (address == NULL) {
    HMODULE module = system_module(dll);
    FARPROC found = module != NULL ? GetProcAddress(module, proc->name) : NULL;
    address = found != NULL ? (void*)found : MISSING;
    /* Every thread finds the same answer, so a plain store is enough. */
    InterlockedExchangePointer((void* volatile*)&proc->address, address);
  }
  return address == MISSING ? NULL : address;
}
