/* Runs the proxies' forwarding logic under Wine. The game's DLLs are 32-bit, which cannot run
   here, so this program and the DLLs it loads are the same sources built for 64-bit Windows.
   Usage: proxy_test <folder with the built d3d9.dll, dinput8.dll, dsound.dll>
   Prints one line per failed check and exits with 1 when any failed. */

#include <windows.h>
#include <d3d9.h>
#include <dinput.h>
#include <mmsystem.h>
#include <dsound.h>
#include <stdio.h>

static int failures = 0;

#define CHECK(condition)                                              \
  do {                                                                \
    if (!(condition)) {                                               \
      printf("%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                     \
    }                                                                 \
  } while (0)

static wchar_t source_folder[MAX_PATH];
static wchar_t work_folder[MAX_PATH];

/* What the checks installed and loaded, removed at the end. */
static HMODULE loaded[8];
static wchar_t installed_files[8][MAX_PATH];
static int installed_count = 0;

/* Copies <source>\<built> to <work>\<installed> and loads it by that full path. */
static HMODULE install_and_load(const wchar_t* built, const wchar_t* installed) {
  wchar_t from[MAX_PATH], to[MAX_PATH];
  swprintf(from, MAX_PATH, L"%ls\\%ls", source_folder, built);
  swprintf(to, MAX_PATH, L"%ls\\%ls", work_folder, installed);
  if (!CopyFileW(from, to, FALSE)) {
    printf("cannot copy %ls to %ls\n", from, to);
    ++failures;
    return NULL;
  }
  HMODULE module = LoadLibraryExW(to, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (installed_count < 8) {
    loaded[installed_count] = module;
    wcscpy(installed_files[installed_count++], to);
  }
  if (module == NULL) {
    printf("cannot load %ls\n", to);
    ++failures;
  }
  return module;
}

static BOOL is_system_module(HMODULE module, const wchar_t* name) {
  wchar_t expected[MAX_PATH], path[MAX_PATH];
  UINT n = GetSystemDirectoryW(expected, MAX_PATH);
  swprintf(expected + n, MAX_PATH - n, L"\\%ls", name);
  if (GetModuleFileNameW(module, path, MAX_PATH) == 0) return FALSE;
  return CompareStringOrdinal(path, -1, expected, -1, TRUE) == CSTR_EQUAL;
}

/* The Windows DLL of that name if it is loaded in this process (by a proxy that forwarded). */
static HMODULE system_module(const wchar_t* name) {
  wchar_t path[MAX_PATH];
  UINT n = GetSystemDirectoryW(path, MAX_PATH);
  swprintf(path + n, MAX_PATH - n, L"\\%ls", name);
  HMODULE module = GetModuleHandleW(path);
  return module != NULL && is_system_module(module, name) ? module : NULL;
}

static BOOL system_dll_loaded(const wchar_t* name) { return system_module(name) != NULL; }

typedef HRESULT(WINAPI* DirectInput8Create_fn)(HINSTANCE, DWORD, REFIID, LPVOID*, LPUNKNOWN);
typedef IDirect3D9*(WINAPI* Direct3DCreate9_fn)(UINT);
typedef HRESULT(WINAPI* Direct3DCreate9Ex_fn)(UINT, IDirect3D9Ex**);
typedef HRESULT(WINAPI* Direct3DCreate9On12Ex_fn)(UINT, void*, UINT, IDirect3D9Ex**);
typedef int(WINAPI* D3DPERF_BeginEvent_fn)(D3DCOLOR, const WCHAR*);
typedef HRESULT(WINAPI* DirectSoundEnumerateW_fn)(LPDSENUMCALLBACKW, LPVOID);
typedef HRESULT(WINAPI* GetDeviceID_fn)(LPCGUID, LPGUID);
typedef HRESULT(WINAPI* DllGetClassObject_fn)(REFCLSID, REFIID, LPVOID*);

static BOOL CALLBACK count_device(LPGUID guid, LPCWSTR description, LPCWSTR module, LPVOID context) {
  (void)guid, (void)description, (void)module;
  ++*(int*)context;
  return TRUE;
}

/* As the plugin of an ASI loader, dinput8 forwards nothing and loads no dinput8.dll. This runs
   first, while no dinput8.dll is in the process. */
static void plugin_forwards_nothing(void) {
  HMODULE plugin = install_and_load(L"dinput8.dll", L"BriscaSpindle.asi");
  if (plugin == NULL) return;
  DirectInput8Create_fn create = (DirectInput8Create_fn)(void*)GetProcAddress(plugin, "DirectInput8Create");
  DllGetClassObject_fn get_class = (DllGetClassObject_fn)(void*)GetProcAddress(plugin, "DllGetClassObject");
  CHECK(create != NULL && get_class != NULL);
  if (create == NULL || get_class == NULL) return;
  void* object = (void*)1;
  CHECK(create(GetModuleHandleW(NULL), DIRECTINPUT_VERSION, &IID_IDirectInput8W, &object, NULL) == DIERR_GENERIC);
  CHECK(object == NULL);
  object = (void*)1;
  CHECK(get_class(&CLSID_DirectInput8, &IID_IClassFactory, &object) == CLASS_E_CLASSNOTAVAILABLE);
  CHECK(object == NULL);
  CHECK(!system_dll_loaded(L"dinput8.dll"));
}

/* Under its own name, dinput8 hands the call to the Windows DLL, which it loaded on first use. */
static void dinput8_forwards(void) {
  HMODULE proxy = install_and_load(L"dinput8.dll", L"dinput8.dll");
  if (proxy == NULL) return;
  CHECK(!is_system_module(proxy, L"dinput8.dll"));
  CHECK(!system_dll_loaded(L"dinput8.dll"));  /* nothing loaded before the first call */
  DirectInput8Create_fn create = (DirectInput8Create_fn)(void*)GetProcAddress(proxy, "DirectInput8Create");
  CHECK(create != NULL);
  if (create == NULL) return;
  IDirectInput8W* input = NULL;
  CHECK(create(GetModuleHandleW(NULL), DIRECTINPUT_VERSION, &IID_IDirectInput8W, (void**)&input, NULL) == DI_OK);
  CHECK(input != NULL);
  if (input != NULL) input->lpVtbl->Release(input);
  CHECK(system_dll_loaded(L"dinput8.dll"));
}

/* dsound forwards enumeration and device look-ups to the Windows DLL. */
static void dsound_forwards(void) {
  HMODULE proxy = install_and_load(L"dsound.dll", L"dsound.dll");
  if (proxy == NULL) return;
  DirectSoundEnumerateW_fn enumerate = (DirectSoundEnumerateW_fn)(void*)GetProcAddress(proxy, "DirectSoundEnumerateW");
  GetDeviceID_fn get_id = (GetDeviceID_fn)(void*)GetProcAddress(proxy, "GetDeviceID");
  CHECK(enumerate != NULL && get_id != NULL);
  if (enumerate == NULL || get_id == NULL) return;
  int devices = 0;
  CHECK(enumerate(count_device, &devices) == DS_OK);
  CHECK(system_dll_loaded(L"dsound.dll"));
  /* An unknown device GUID is the Windows DLL's error, passed through unchanged. */
  GUID out;
  CHECK(get_id(NULL, &out) == DSERR_INVALIDPARAM);
}

/* Loaded under another name, d3d9 stands in for nothing: every entry fails as documented. */
static void renamed_d3d9_fails_cleanly(void) {
  HMODULE proxy = install_and_load(L"d3d9.dll", L"d3d9-copy.dll");
  if (proxy == NULL) return;
  Direct3DCreate9_fn create = (Direct3DCreate9_fn)(void*)GetProcAddress(proxy, "Direct3DCreate9");
  Direct3DCreate9Ex_fn create_ex = (Direct3DCreate9Ex_fn)(void*)GetProcAddress(proxy, "Direct3DCreate9Ex");
  D3DPERF_BeginEvent_fn begin = (D3DPERF_BeginEvent_fn)(void*)GetProcAddress(proxy, "D3DPERF_BeginEvent");
  CHECK(create != NULL && create_ex != NULL && begin != NULL);
  if (create == NULL || create_ex == NULL || begin == NULL) return;
  CHECK(create(D3D_SDK_VERSION) == NULL);
  IDirect3D9Ex* ex = (IDirect3D9Ex*)1;
  CHECK(create_ex(D3D_SDK_VERSION, &ex) == D3DERR_NOTAVAILABLE);
  CHECK(ex == NULL);
  CHECK(create_ex(D3D_SDK_VERSION, NULL) == D3DERR_NOTAVAILABLE);
  CHECK(begin(0, L"frame") == -1);
  CHECK(!system_dll_loaded(L"d3d9.dll"));
}

/* Under its own name, d3d9 forwards; for an export that the Windows DLL lacks (Wine's d3d9 has
   no Direct3DCreate9On12Ex) it gives the documented failure. */
static void d3d9_missing_export_fails_cleanly(void) {
  HMODULE proxy = install_and_load(L"d3d9.dll", L"d3d9.dll");
  if (proxy == NULL) return;
  Direct3DCreate9On12Ex_fn on12_ex = (Direct3DCreate9On12Ex_fn)(void*)GetProcAddress(proxy, "Direct3DCreate9On12Ex");
  CHECK(on12_ex != NULL);
  if (on12_ex == NULL) return;
  IDirect3D9Ex* ex = (IDirect3D9Ex*)1;
  const HRESULT hr = on12_ex(D3D_SDK_VERSION, NULL, 0, &ex);
  CHECK(system_dll_loaded(L"d3d9.dll"));
  if (GetProcAddress(system_module(L"d3d9.dll"), "Direct3DCreate9On12Ex") == NULL) {
    CHECK(hr == D3DERR_NOTAVAILABLE);
    CHECK(ex == NULL);
  }
}

int main(int argc, char** argv) {
  if (argc != 2) {
    printf("usage: proxy_test <folder of the built DLLs>\n");
    return 2;
  }
  MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, source_folder, MAX_PATH);
  GetTempPathW(MAX_PATH, work_folder);
  wchar_t name[64];
  swprintf(name, 64, L"bs-proxy-test-%lu", GetCurrentProcessId());
  wcscat(work_folder, name);
  CreateDirectoryW(work_folder, NULL);

  plugin_forwards_nothing();
  dinput8_forwards();
  dsound_forwards();
  renamed_d3d9_fails_cleanly();
  d3d9_missing_export_fails_cleanly();

  for (int i = 0; i < installed_count; ++i) {
    if (loaded[i] != NULL) FreeLibrary(loaded[i]);
    DeleteFileW(installed_files[i]);
  }
  RemoveDirectoryW(work_folder);

  printf(failures == 0 ? "all checks passed\n" : "%d checks failed\n", failures);
  return failures == 0 ? 0 : 1;
}
