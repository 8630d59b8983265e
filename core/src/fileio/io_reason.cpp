/*
 * Sorts an error code by its category first and its number second, then words the reason found.
 * The number alone can't decide: 5 is a refused access as a Windows system error but EIO as an
 * errno value, which gets no wording here. Both text functions rely on this one classification, so
 * they can't disagree about a code.
 */
#include "fileio/io_reason.h"

#include <cerrno>

namespace bs {

namespace {

// The guarded names are not defined by every C library.
IoReason errno_reason(int code) {
  switch (code) {
    case EACCES:
    case EPERM:
      return IoReason::access_denied;
    case EBUSY:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
      return IoReason::in_use;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return IoReason::disk_full;
    case EEXIST:
      return IoReason::name_taken;
    default:
      return IoReason::other;
  }
}

#ifdef _WIN32
IoReason windows_reason(int code) {
  switch (code) {
    case 5:  // ERROR_ACCESS_DENIED
      return IoReason::access_denied;
    case 32:  // ERROR_SHARING_VIOLATION
    case 33:  // ERROR_LOCK_VIOLATION
      return IoReason::in_use;
    case 39:   // ERROR_HANDLE_DISK_FULL
    case 112:  // ERROR_DISK_FULL
    case 28:   // the C library's ENOSPC, which the file layer under Wine hands on as a system error
      return IoReason::disk_full;
    case 80:   // ERROR_FILE_EXISTS
    case 183:  // ERROR_ALREADY_EXISTS
      return IoReason::name_taken;
    default:
      return IoReason::other;
  }
}
#endif

}  // namespace

IoReason io_reason(std::error_code error) {
  if (error.category() == std::generic_category()) return errno_reason(error.value());
  // Numbers of other categories would match by chance: an iostream error of 1 would read as EPERM.
  if (error.category() != std::system_category()) return IoReason::other;
#ifdef _WIN32
  return windows_reason(error.value());
#else
  return errno_reason(error.value());  // the system's codes are errno values here
#endif
}

std::string io_reason_text(std::error_code error, std::string_view system_text) {
  switch (io_reason(error)) {
    case IoReason::access_denied:
      return "access denied";
    case IoReason::in_use:
      return "the file is in use by another program";
    case IoReason::disk_full:
      return "the disk is full";
    case IoReason::name_taken:
      return "something of that name is already there";
    case IoReason::other:
      // Leaves the switch for the caller's text, copied so that the result doesn't depend on the
      // view's lifetime.
      break;
  }
  return std::string(system_text);
}

std::string io_reason_text_with_advice(std::error_code error, std::string_view system_text) {
  std::string text = io_reason_text(error, system_text);
  // Tests the reason, not the words, so rewording the text can't lose the advice.
  if (io_reason(error) == IoReason::access_denied) {
    text += ". Close programs that use the game folder and check its permissions";
  }
  return text;
}

}  // namespace bs
