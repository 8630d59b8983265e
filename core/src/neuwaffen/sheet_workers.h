#pragma once
// The threads of one sheet packing run: the shared state, the body of a worker and the joining
// of a job's three packer threads.

#include <atomic>
#include <cstddef>
#include <expected>
#include <future>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "neuwaffen/sheet_memory_gate.h"
#include "neuwaffen/sheet_packing.h"

namespace bs {

// pack_sheet_job with every level shared out over the processors (0 counts as 2): the cores a
// finished sheet leaves idle go to the sheets still packing, of this job or of another.
SheetPacker level_sharing_packer(unsigned processors);

// Shared by the workers of one run; lives until every worker has ended.
struct SheetPackingRun {
  SheetPackingRun(std::span<const SheetJob> jobs_in, std::span<const StopSizes> stop_sizes_in,
                  const SheetPackingOptions& options_in)
      : jobs(jobs_in), stop_sizes(stop_sizes_in), options(options_in),
        packer(options_in.packer ? options_in.packer : level_sharing_packer(options_in.processors)),
        gate(options_in.memory_budget),
        slots(jobs_in.size()) {}

  std::span<const SheetJob> jobs;          // read-only
  std::span<const StopSizes> stop_sizes;  // read-only, parallel to `jobs`
  const SheetPackingOptions& options;
  const SheetPacker packer;  // level_sharing_packer unless a test put its own in
  std::atomic<std::size_t> next_job{0};  // the only thing the workers share for scheduling
  // Set when a worker failed or could not be started: the others take no further jobs, whose
  // results would be dropped anyway.
  std::atomic<bool> failed{false};
  SheetMemoryGate gate;
  std::mutex slots_mutex;  // held only to store one finished set
  PackedSlots slots;
};

// One packer thread and the sheet it returns; the thread is not joinable when it could not be
// started.
struct PackerThread {
  std::future<PackedSheet> sheet;
  std::jthread thread;
};

// The body of one worker: takes jobs until none are left. Fails when a renderer or packer failed
// or a packer thread could not be started.
std::expected<void, std::string> sheet_worker_loop(SheetPackingRun& run);

// Waits for the packers D, N and S in this order, every started one even after a failure, and
// returns their sheets, or "packing a sheet failed".
std::expected<PackedSheetSet, std::string> join_sheet_threads(std::array<PackerThread, 3>& packers);

}  // namespace bs
