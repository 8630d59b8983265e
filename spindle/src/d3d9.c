/* d3d9.dll: stands in for the Windows Direct3D 9 DLL and hands every call on to it. When the
   Windows DLL or one of its exports is missing, each function gives the failure that Direct3D
   documents for it, so the game reports an error instead of crashing.

   Not forwarded: DebugSetLevel, PSGPError and PSGPSampleTexture, internal entries of the
   Windows DLL with no published signature that games do not call; a forwarder with the wrong
   argument size would break the caller's stack. */

#include <windows.h>
#include <d3d9.h>

#include "system_dll.h"

static SystemDll d3d9 = {L"d3d9.dll", NULL};

#define LOOKUP(name) \
  static SystemProc proc = {#name, NULL}; \
  name##_fn fn = (name##_fn)system_proc(&d3d9, &proc)

typedef IDirect3D9*(WINAPI* Direct3DCreate9_fn)(UINT);
IDirect3D9* WINAPI Direct3DCreate9(UINT sdk_version) {
  LOOKUP(Direct3DCreate9);
  return fn != NULL ? fn(sdk_version) : NULL;
}

typedef HRESULT(WINAPI* Direct3DCreate9Ex_fn)(UINT, IDirect3D9Ex**);
HRESULT WINAPI Direct3DCreate9Ex(UINT sdk_version, IDirect3D9Ex** d3d9ex) {
  LOOKUP(Direct3DCreate9Ex);
  if (fn != NULL) return fn(sdk_version, d3d9ex);
  if (d3d9ex != NULL) *d3d9ex = NULL;
  return D3DERR_NOTAVAILABLE;
}

/* Direct3D 9 on 12 (Windows 10). The override list is passed on untouched. */
typedef IDirect3D9*(WINAPI* Direct3DCreate9On12_fn)(UINT, void*, UINT);
IDirect3D9* WINAPI Direct3DCreate9On12(UINT sdk_version, void* overrides, UINT override_count) {
  LOOKUP(Direct3DCreate9On12);
  return fn != NULL ? fn(sdk_version, overrides, override_count) : NULL;
}

typedef HRESULT(WINAPI* Direct3DCreate9On12Ex_fn)(UINT, void*, UINT, IDirect3D9Ex**);
HRESULT WINAPI Direct3DCreate9On12Ex(UINT sdk_version, void* overrides, UINT override_count,
                                     IDirect3D9Ex** d3d9ex) {
  LOOKUP(Direct3DCreate9On12Ex);
  if (fn != NULL) return fn(sdk_version, overrides, override_count, d3d9ex);
  if (d3d9ex != NULL) *d3d9ex = NULL;
  return D3DERR_NOTAVAILABLE;
}

/* The profiler markers: without the Windows DLL there is no profiler, so events fail (-1),
   the status is "not profiled" (0) and no frame is repeated. */
typedef int(WINAPI* D3DPERF_BeginEvent_fn)(D3DCOLOR, const WCHAR*);
int WINAPI D3DPERF_BeginEvent(D3DCOLOR color, const WCHAR* name) {
  LOOKUP(D3DPERF_BeginEvent);
  return fn != NULL ? fn(color, name) : -1;
}

typedef int(WINAPI* D3DPERF_EndEvent_fn)(void);
int WINAPI D3DPERF_EndEvent(void) {
  LOOKUP(D3DPERF_EndEvent);
  return fn != NULL ? fn() : -1;
}

typedef DWORD(WINAPI* D3DPERF_GetStatus_fn)(void);
DWORD WINAPI D3DPERF_GetStatus(void) {
  LOOKUP(D3DPERF_GetStatus);
  return fn != NULL ? fn() : 0;
}

typedef WINBOOL(WINAPI* D3DPERF_QueryRepeatFrame_fn)(void);
WINBOOL WINAPI D3DPERF_QueryRepeatFrame(void) {
  LOOKUP(D3DPERF_QueryRepeatFrame);
  return fn != NULL ? fn() : FALSE;
}

typedef void(WINAPI* D3DPERF_SetMarker_fn)(D3DCOLOR, const WCHAR*);
void WINAPI D3DPERF_SetMarker(D3DCOLOR color, const WCHAR* name) {
  LOOKUP(D3DPERF_SetMarker);
  if (fn != NULL) fn(color, name);
}

typedef void(WINAPI* D3DPERF_SetOptions_fn)(DWORD);
void WINAPI D3DPERF_SetOptions(DWORD options) {
  LOOKUP(D3DPERF_SetOptions);
  if (fn != NULL) fn(options);
}

typedef void(WINAPI* D3DPERF_SetRegion_fn)(D3DCOLOR, const WCHAR*);
void WINAPI D3DPERF_SetRegion(D3DCOLOR color, const WCHAR* name) {
  LOOKUP(D3DPERF_SetRegion);
  if (fn != NULL) fn(color, name);
}

/* Used by the shader tools; gives no validator when it cannot be had. */
typedef void*(WINAPI* Direct3DShaderValidatorCreate9_fn)(void);
void* WINAPI Direct3DShaderValidatorCreate9(void) {
  LOOKUP(Direct3DShaderValidatorCreate9);
  return fn != NULL ? fn() : NULL;
}

typedef void(WINAPI* DebugSetMute_fn)(void);
void WINAPI DebugSetMute(void) {
  LOOKUP(DebugSetMute);
  if (fn != NULL) fn();
}

/* Called by Windows' compatibility shims, which treat a failure as "no shim". */
typedef HRESULT(WINAPI* Direct3D9EnableMaximizedWindowedModeShim_fn)(UINT);
HRESULT WINAPI Direct3D9EnableMaximizedWindowedModeShim(UINT enable) {
  LOOKUP(Direct3D9EnableMaximizedWindowedModeShim);
  return fn != NULL ? fn(enable) : E_FAIL;
}
