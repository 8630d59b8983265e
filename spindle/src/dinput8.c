/* dinput8.dll: stands in for the Windows DirectInput 8 DLL and hands every call on to it. When
   the Windows DLL or one of its exports is missing, each function gives the failure that
   DirectInput documents for it.

   The same image is installed as the plugin "plugins\BriscaSpindle.asi" when an ASI loader is
   the game's dinput8.dll. Loaded under that name it forwards nothing and loads nothing: the
   loader is the game's dinput8.dll, and handing calls to "dinput8.dll" from there would at best
   reach the loader and at worst this file again (see system_dll.c). */

#include <windows.h>
#include <dinput.h>

#include "com_server.h"
#include "system_dll.h"

static SystemDll dinput8 = {L"dinput8.dll", NULL};

typedef HRESULT(WINAPI* DirectInput8Create_fn)(HINSTANCE, DWORD, REFIID, LPVOID*, LPUNKNOWN);
HRESULT WINAPI DirectInput8Create(HINSTANCE instance, DWORD version, REFIID iid, LPVOID* object,
                                  LPUNKNOWN outer) {
  static SystemProc proc = {"DirectInput8Create", NULL};
  DirectInput8Create_fn fn = (DirectInput8Create_fn)system_proc(&dinput8, &proc);
  if (fn != NULL) return fn(instance, version, iid, object, outer);
  if (object != NULL) *object = NULL;
  return DIERR_GENERIC;
}

/* The joystick data format of Windows 8 and later; none when it cannot be had. */
typedef const DIDATAFORMAT*(WINAPI* GetdfDIJoystick_fn)(void);
const DIDATAFORMAT* WINAPI GetdfDIJoystick(void) {
  static SystemProc proc = {"GetdfDIJoystick", NULL};
  GetdfDIJoystick_fn fn = (GetdfDIJoystick_fn)system_proc(&dinput8, &proc);
  return fn != NULL ? fn() : NULL;
}

COM_SERVER_ENTRY(dinput8, DllCanUnloadNow, S_FALSE)
COM_CLASS_OBJECT_ENTRY(dinput8)
COM_SERVER_ENTRY(dinput8, DllRegisterServer, SELFREG_E_CLASS)
COM_SERVER_ENTRY(dinput8, DllUnregisterServer, SELFREG_E_CLASS)
