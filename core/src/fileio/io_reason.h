#pragma once
// The one table of why a file operation failed, in the words the program gives the user. The
// operating system reports a reason as a Windows error number on Windows and as an errno value
// elsewhere (and the C library as an errno value on both); every message of the program that
// names the reason of a failed file operation asks here, so a file held by another program reads
// the same whether it is a DLL, a content file or the container.

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace bs {

enum class IoReason : std::uint8_t {
  other,          // no words of ours: the system's own text tells it
  access_denied,  // no permission, a read-only file, or a file that is being deleted
  in_use,         // another program holds the file open (a sharing or lock violation)
  disk_full,      // no space (or quota) left on the drive
  name_taken,     // something of that name stands where a new entry was to be made
};

IoReason io_reason(std::error_code error);

// The reason in words, to follow a colon: "access denied", "the file is in use by another
// program", "the disk is full", "something of that name is already there"; `system_text` (the
// system's own text of the error) for any other.
std::string io_reason_text(std::error_code error, std::string_view system_text);

// The same, where a refused access also says what to do: "access denied. Close programs that use
// the game folder and check its permissions".
std::string io_reason_text_with_advice(std::error_code error, std::string_view system_text);

}  // namespace bs
