/*
 * Sets and checks a folder's fixed last-write time with the POSIX calls, to the second and with
 * zero nanoseconds.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include "testkit/folder_times.h"

namespace bs::testkit {
namespace {
constexpr time_t kLongPast = 1000000000;  // September 2001
}  // namespace

bool set_folder_time_back(const std::filesystem::path& folder) {
  const timespec times[2] = {{kLongPast, 0}, {kLongPast, 0}};
  return ::utimensat(AT_FDCWD, folder.c_str(), times, 0) == 0;
}

// A folder that cannot be queried counts as changed, so a deleted folder gives false.
bool folder_time_is_back(const std::filesystem::path& folder) {
  struct stat seen {};
  return ::stat(folder.c_str(), &seen) == 0 && seen.st_mtim.tv_sec == kLongPast && seen.st_mtim.tv_nsec == 0;
}

}  // namespace bs::testkit
