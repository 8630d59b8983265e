#ifndef BS_SPINDLE_SYSTEM_DLL_H
#define BS_SPINDLE_SYSTEM_DLL_H
/* The Windows DLL that a proxy stands in for, loaded on first use from the Windows system
   folder by its full path, and its exports, looked up on first use. Nothing is loaded while
   the loader lock is held (DllMain), and every look-up is safe from any thread. */

#include <windows.h>

typedef struct SystemDll {
  const wchar_t* file_name; /* the proxy's own file name, e.g. L"d3d9.dll" */
  void* volatile module;    /* NULL until the first look-up, then the module or a "missing" mark */
} SystemDll;

typedef struct SystemProc {
  const char* name;          /* the export's name */
  void* volatile address;    /* NULL until the first look-up, then the address or a "missing" mark */
} SystemProc;

/* The address of the Windows DLL's export, or NULL when this module must not forward (it is not
   loaded under the DLL's own file name, or it is itself the Windows DLL), when the Windows DLL
   cannot be loaded, or when it lacks the export. The answer is kept for later calls. */
void* system_proc(SystemDll* dll, SystemProc* proc);

#endif
