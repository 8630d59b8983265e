#ifndef BS_SPINDLE_COM_SERVER_H
#define BS_SPINDLE_COM_SERVER_H
/* The four COM server entries that dinput8.dll and dsound.dll export, forwarded to the Windows
   DLL. Each proxy defines them with this macro over its own SystemDll. Without the Windows DLL
   nothing can be handed out, nothing can be registered, and the proxy asks to stay loaded. */

#include <windows.h>
#include <olectl.h>

#include "system_dll.h"

#define COM_SERVER_ENTRY(dll, name, failure)                         \
  HRESULT WINAPI name(void) {                                        \
    typedef HRESULT(WINAPI * fn_type)(void);                         \
    static SystemProc proc = {#name, NULL};                          \
    fn_type fn = (fn_type)system_proc(&(dll), &proc);                \
    return fn != NULL ? fn() : (failure);                            \
  }

#define COM_CLASS_OBJECT_ENTRY(dll)                                                     \
  HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {        \
    typedef HRESULT(WINAPI * fn_type)(REFCLSID, REFIID, LPVOID*);                       \
    static SystemProc proc = {"DllGetClassObject", NULL};                               \
    fn_type fn = (fn_type)system_proc(&(dll), &proc);                                   \
    if (fn != NULL) return fn(clsid, iid, object);                                      \
    if (object != NULL) *object = NULL;                                                 \
    return CLASS_E_CLASSNOTAVAILABLE;                                                   \
  }

#endif
