#pragma once
// What a file carries beside its bytes that an original must keep through its backup and back:
// its read-only, hidden, system and archive attributes (Windows' own values) and when its bytes
// were last written. POSIX has only the read-only flag of these (no write permission for anyone);
// the others read as cleared there and setting them does nothing.

#include <cstdint>

namespace bs {

inline constexpr std::uint32_t kAttributeReadOnly = 0x1;
inline constexpr std::uint32_t kAttributeHidden = 0x2;
inline constexpr std::uint32_t kAttributeSystem = 0x4;
inline constexpr std::uint32_t kAttributeArchive = 0x20;
// The attributes a look keeps; any other a file has stays as it is when a look is given to it.
inline constexpr std::uint32_t kKeptAttributes =
    kAttributeReadOnly | kAttributeHidden | kAttributeSystem | kAttributeArchive;

struct FileLook {
  std::uint32_t attributes = 0;  // of kKeptAttributes
  std::int64_t written = 0;      // the last-write time, as checked::last_write_time counts it

  bool read_only() const { return (attributes & kAttributeReadOnly) != 0; }
  friend bool operator==(const FileLook&, const FileLook&) = default;
};

// A file's size and last-write time, read without opening it for its bytes: while both stay as
// they were when its digest was taken, that digest is taken for its bytes without reading them
// again.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t written = 0;  // as checked::last_write_time counts it

  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

}  // namespace bs
