#include "neuwaffen/sheet_memory_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace bs {
namespace {

// Admits `bytes` on another thread and tells whether that happened within a short wait.
class Admission {
 public:
  Admission(SheetMemoryGate& gate, std::uint64_t bytes)
      : thread_([this, &gate, bytes] {
          auto ticket = gate.admit(bytes);
          admitted_ = true;
          while (!leave_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }) {}
  ~Admission() { leave(); }

  bool admitted_soon() {
    for (int i = 0; i < 200 && !admitted_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return admitted_;
  }
  bool still_waiting() {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return !admitted_;
  }
  void leave() { leave_ = true; }

 private:
  std::atomic<bool> admitted_{false}, leave_{false};
  std::jthread thread_;  // last: ends before the flags go
};

TEST(SheetMemoryGate, AdmitsWhatFitsBesideTheRunningJobs) {
  SheetMemoryGate gate(10);
  std::optional<SheetMemoryGate::Ticket> first = gate.admit(6);
  {
    Admission fits(gate, 4);
    EXPECT_TRUE(fits.admitted_soon());
    Admission too_much(gate, 1);
    EXPECT_TRUE(too_much.still_waiting());
    fits.leave();
    EXPECT_TRUE(too_much.admitted_soon());
  }
  first.reset();
  // Larger than the budget: it runs, but only alone.
  std::optional<SheetMemoryGate::Ticket> big = gate.admit(1000);
  Admission small(gate, 1);
  EXPECT_TRUE(small.still_waiting());
  big.reset();
  EXPECT_TRUE(small.admitted_soon());
}

}  // namespace
}  // namespace bs
