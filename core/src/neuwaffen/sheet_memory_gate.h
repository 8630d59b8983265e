#pragma once
// Admits sheet jobs by their estimated memory: a job starts once its bytes fit within the budget
// beside the bytes of the jobs running, or at once when nothing else runs, so a job larger than
// the budget runs alone and nothing ever waits for itself.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace bs {

class SheetMemoryGate {
 public:
  explicit SheetMemoryGate(std::uint64_t budget) : budget_(budget) {}

  // Holds the admitted bytes until it is destroyed.
  class Ticket {
   public:
    Ticket(SheetMemoryGate& gate, std::uint64_t bytes) : gate_(&gate), bytes_(bytes) {}
    Ticket(Ticket&& other) noexcept : gate_(other.gate_), bytes_(other.bytes_) { other.gate_ = nullptr; }
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    Ticket& operator=(Ticket&&) = delete;
    ~Ticket() {
      if (gate_) gate_->release(bytes_);
    }

   private:
    SheetMemoryGate* gate_;
    std::uint64_t bytes_;
  };

  // Waits until `bytes` may run.
  Ticket admit(std::uint64_t bytes);

 private:
  void release(std::uint64_t bytes);

  std::mutex mutex_;
  std::condition_variable released_;
  const std::uint64_t budget_;
  std::uint64_t running_bytes_ = 0;
  std::size_t running_jobs_ = 0;
};

}  // namespace bs
