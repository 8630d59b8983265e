#include <windows.h>

/* The entry point of every spindle DLL. These DLLs link no C runtime, so this is the whole of
   their start-up. Nothing is loaded here: loading a DLL while the loader lock is held can
   dead-lock the game, so the Windows DLLs are loaded on first use instead. The Windows DLL is
   not freed on unload either (FreeLibrary is not allowed here); Windows frees it at exit. */
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return TRUE;
}
