/* dsound.dll: stands in for the Windows DirectSound DLL and hands every call on to it. When the
   Windows DLL or one of its exports is missing, each function gives DSERR_NODRIVER ("no sound
   driver"), which games treat as "play without sound", and clears its out-pointers. */

#include <windows.h>
#include <mmsystem.h> /* WAVEFORMATEX, which dsound.h uses */
#include <dsound.h>

#include "com_server.h"
#include "system_dll.h"

/* Forwards each DirectSound entry through one shared module slot, which the first call to any of
   them fills and the later ones reuse. Every function keeps its own slot for the export's address,
   so one export can be absent while the others still forward. With an address in hand, the
   arguments and the result pass through unchanged; without one, the function answers by itself.
   The file name here is also compared with the name this module was loaded under, and a mismatch
   turns off all forwarding. */
static SystemDll dsound = {L"dsound.dll", NULL};

/* Declares two locals, so it can stand only once in a scope and needs a <name>_fn typedef before
   it. The name is also turned into the string for GetProcAddress, so it must be spelled exactly
   like the export. The static slot keeps the answer: the first call searches, the second reads the
   stored address or gets NULL for a stored miss. */
#define LOOKUP(name) \
  static SystemProc proc = {#name, NULL}; \
  name##_fn fn = (name##_fn)system_proc(&dsound, &proc)

/* The signature and WINAPI must match the export exactly, because in 32-bit code the callee
   removes the arguments from the stack. */
typedef HRESULT(WINAPI* DirectSoundCreate_fn)(LPCGUID, LPDIRECTSOUND*, LPUNKNOWN);
HRESULT WINAPI DirectSoundCreate(LPCGUID device, LPDIRECTSOUND* sound, LPUNKNOWN outer) {
  LOOKUP(DirectSoundCreate);
  if (fn != NULL) return fn(device, sound, outer);
  /* A null out-pointer is tolerated only on this path; when forwarding, it goes to the Windows DLL
     as it is. */
  if (sound != NULL) *sound = NULL;
  return DSERR_NODRIVER;
}

typedef HRESULT(WINAPI* DirectSoundCreate8_fn)(LPCGUID, LPDIRECTSOUND8*, LPUNKNOWN);
HRESULT WINAPI DirectSoundCreate8(LPCGUID device, LPDIRECTSOUND8* sound, LPUNKNOWN outer) {
  LOOKUP(DirectSoundCreate8);
  if (fn != NULL) return fn(device, sound, outer);
  if (sound != NULL) *sound = NULL;
  return DSERR_NODRIVER;
}

typedef HRESULT(WINAPI* DirectSoundEnumerateA_fn)(LPDSENUMCALLBACKA, LPVOID);
HRESULT WINAPI DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context) {
  LOOKUP(DirectSoundEnumerateA);
  /* Without the export the callback is never run, so whatever context points to stays as the
     caller set it. */
  return fn != NULL ? fn(callback, context) : DSERR_NODRIVER;
}

typedef HRESULT(WINAPI* DirectSoundEnumerateW_fn)(LPDSENUMCALLBACKW, LPVOID);
HRESULT WINAPI DirectSoundEnumerateW(LPDSENUMCALLBACKW callback, LPVOID context) {
  LOOKUP(DirectSoundEnumerateW);
  return fn != NULL ? fn(callback, context) : DSERR_NODRIVER;
}

typedef HRESULT(WINAPI* DirectSoundCaptureCreate_fn)(LPCGUID, LPDIRECTSOUNDCAPTURE*, LPUNKNOWN);
HRESULT WINAPI DirectSoundCaptureCreate(LPCGUID device, LPDIRECTSOUNDCAPTURE* capture, LPUNKNOWN outer) {
  LOOKUP(DirectSoundCaptureCreate);
  if (fn != NULL) return fn(device, capture, outer);
  if (capture != NULL) *capture = NULL;
  return DSERR_NODRIVER;
}

typedef HRESULT(WINAPI* DirectSoundCaptureCreate8_fn)(LPCGUID, LPDIRECTSOUNDCAPTURE8*, LPUNKNOWN);
HRESULT WINAPI DirectSoundCaptureCreate8(LPCGUID device, LPDIRECTSOUNDCAPTURE8* capture, LPUNKNOWN outer) {
  LOOKUP(DirectSoundCaptureCreate8);
  if (fn != NULL) return fn(device, capture, outer);
  if (capture != NULL) *capture = NULL;
  return DSERR_NODRIVER;
}

typedef HRESULT(WINAPI* DirectSoundCaptureEnumerateA_fn)(LPDSENUMCALLBACKA, LPVOID);
HRESULT WINAPI DirectSoundCaptureEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context) {
  LOOKUP(DirectSoundCaptureEnumerateA);
  return fn != NULL ? fn(callback, context) : DSERR_NODRIVER;
}

typedef HRESULT(WINAPI* DirectSoundCaptureEnumerateW_fn)(LPDSENUMCALLBACKW, LPVOID);
HRESULT WINAPI DirectSoundCaptureEnumerateW(LPDSENUMCALLBACKW callback, LPVOID context) {
  LOOKUP(DirectSoundCaptureEnumerateW);
  return fn != NULL ? fn(callback, context) : DSERR_NODRIVER;
}

typedef HRESULT(WINAPI* DirectSoundFullDuplexCreate_fn)(
    LPCGUID, LPCGUID, LPCDSCBUFFERDESC, LPCDSBUFFERDESC, HWND, DWORD, LPDIRECTSOUNDFULLDUPLEX*,
    LPDIRECTSOUNDCAPTUREBUFFER8*, LPDIRECTSOUNDBUFFER8*, LPUNKNOWN);
HRESULT WINAPI DirectSoundFullDuplexCreate(LPCGUID capture_device, LPCGUID render_device,
                                           LPCDSCBUFFERDESC capture_desc, LPCDSBUFFERDESC render_desc,
                                           HWND window, DWORD level, LPDIRECTSOUNDFULLDUPLEX* duplex,
                                           LPDIRECTSOUNDCAPTUREBUFFER8* capture_buffer,
                                           LPDIRECTSOUNDBUFFER8* render_buffer, LPUNKNOWN outer) {
  LOOKUP(DirectSoundFullDuplexCreate);
  if (fn != NULL) {
    return fn(capture_device, render_device, capture_desc, render_desc, window, level, duplex,
              capture_buffer, render_buffer, outer);
  }
  /* Each out-pointer is tested by itself, so a null one does not keep the others from being
     cleared. */
  if (duplex != NULL) *duplex = NULL;
  if (capture_buffer != NULL) *capture_buffer = NULL;
  if (render_buffer != NULL) *render_buffer = NULL;
  return DSERR_NODRIVER;
}

typedef HRESULT(WINAPI* GetDeviceID_fn)(LPCGUID, LPGUID);
HRESULT WINAPI GetDeviceID(LPCGUID source, LPGUID device) {
  LOOKUP(GetDeviceID);
  /* On failure the GUID behind device is not written, so the caller has only the result to go by. */
  return fn != NULL ? fn(source, device) : DSERR_NODRIVER;
}

/* S_OK here would let COM free the proxy, hence S_FALSE as the fallback. */
COM_SERVER_ENTRY(dsound, DllCanUnloadNow, S_FALSE)
COM_CLASS_OBJECT_ENTRY(dsound)
