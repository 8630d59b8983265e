// The drives are asked on threads of their own; every thread whose drive answered has ended when
// the search returns, so that no thread of a command is still running, or still ending, when the
// program ends its process right after its reply.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace bs::platform {
namespace {

// The threads of this process that the system still lists.
int threads_of_this_process() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  int count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

TEST(DriveRootsWin32, LeaveNoThreadRunning) {
  const int before = threads_of_this_process();
  ASSERT_GT(before, 0);
  for (int round = 0; round < 5; ++round) {
    EXPECT_FALSE(drive_roots().empty());
    EXPECT_EQ(threads_of_this_process(), before) << "round " << round;
  }
}

}  // namespace
}  // namespace bs::platform
