/*
 * Runs the jobs through a bounded set of workers, each of which takes the next job index, waits at
 * the memory gate, renders three pictures and packs them on three threads of its own. The workers
 * share one run object with the job counter, the gate, the failure flag and the slots. A failure
 * sets the flag, which workers read before taking another job, so jobs already under way still
 * finish. Threads are joined before the data they refer to goes out of scope.
 */
#include "neuwaffen/sheet_packing.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "neuwaffen/mesh_sheet_baker.h"
#include "neuwaffen/sheet_workers.h"

namespace bs {
namespace {

constexpr const char* kSheetFailed = "packing a sheet failed";
constexpr const char* kSheetsFailed = "packing the sheets failed";

unsigned counted_processors(unsigned processors) { return processors == 0 ? 2 : processors; }

// Callers run this inside the try block that guards the thread start, so a hook that throws is
// handled like a refused thread.
void before_start(const SheetPackingRun& run, SheetThread thread) {
  if (run.options.before_thread_start) run.options.before_thread_start(thread);
}

// Starts the packers D, N, S over the job's pictures; stops starting at the first refused thread.
std::array<PackerThread, 3> start_packers(SheetPackingRun& run, const SheetImages& images, const StopSizes& stops) {
  std::array<PackerThread, 3> packers;
  for (std::size_t k = 0; k < 3; ++k) {
    try {
      before_start(run, SheetThread::Packer);
      // The task holds the picture and the packer by reference, so both must outlive its thread. A
      // packer's exception is kept for the future instead of ending the process.
      std::packaged_task<PackedSheet()> task([&packer = run.packer, &image = images[k], normal_map = k == 1, stop = stops[k]] {
        return packer(image, normal_map, stop);
      });
      packers[k].sheet = task.get_future();
      packers[k].thread = std::jthread(std::move(task));
    } catch (const std::exception&) {
      break;
    }
  }
  return packers;
}

}  // namespace

std::uint64_t sheet_job_bytes(const SheetRender& render) {
  const std::uint64_t per_texel = std::max(render.bake_bytes_per_texel, kPackingBytesPerTexel);
  const std::uint64_t texels = std::uint64_t{render.edge} * render.edge;
  // The square of a 32-bit edge fits in 64 bits, but its product with the bytes may not; it then
  // sticks at the maximum. Edge 16 at 22 bytes gives 256 * 22 = 5632.
  if (texels > std::numeric_limits<std::uint64_t>::max() / per_texel) return std::numeric_limits<std::uint64_t>::max();
  return texels * per_texel;
}

unsigned sheet_worker_count(unsigned processors, std::size_t jobs) {
  const std::size_t available = counted_processors(processors);
  return static_cast<unsigned>(std::min(available, std::max<std::size_t>(1, jobs)));
}

SheetPacker level_sharing_packer(unsigned processors) {
  return [threads = counted_processors(processors)](const RgbaImage& image, bool normal_map, std::uint32_t stop) {
    return pack_sheet_job(image, normal_map, stop, threads);
  };
}

std::expected<PackedSheetSet, std::string> join_sheet_threads(std::array<PackerThread, 3>& packers) {
  bool failed = false;
  PackedSheetSet set;
  for (std::size_t k = 0; k < 3; ++k) {
    // An entry whose thread never started cannot be joined. The loop still goes on to the others,
    // so that none is left reading the pictures on return.
    if (!packers[k].thread.joinable()) {
      failed = true;
      continue;
    }
    packers[k].thread.join();
    try {
      set[k] = packers[k].sheet.get();
    } catch (const std::exception&) {
      failed = true;
    }
  }
  if (failed) return std::unexpected(kSheetFailed);
  return set;
}

std::expected<void, std::string> sheet_worker_loop(SheetPackingRun& run) {
  for (;;) {
    if (run.failed.load()) return {};
    const std::size_t index = run.next_job.fetch_add(1, std::memory_order_seq_cst);
    if (index >= run.jobs.size()) return {};
    const auto* render = std::get_if<SheetRender>(&run.jobs[index].source);
    if (!render) continue;
    // Declared first so that the bytes are released only once the pictures are gone.
    const SheetMemoryGate::Ticket ticket = run.gate.admit(sheet_job_bytes(*render));
    std::expected<PackedSheetSet, std::string> set = std::unexpected(kSheetFailed);
    {
      SheetImages images;
      try {
        images = render->render();
      } catch (const std::exception&) {
        return std::unexpected("rendering a sheet failed");
      }
      // Declared after the pictures, so that the threads are joined before the pictures go, also
      // when an exception leaves this block.
      std::array<PackerThread, 3> packers = start_packers(run, images, run.stop_sizes[index]);
      set = join_sheet_threads(packers);
    }
    if (!set) return std::unexpected(set.error());
    std::lock_guard lock(run.slots_mutex);
    run.slots[index] = std::move(*set);
  }
}

std::expected<PackedSlots, std::string> pack_sheet_jobs(std::span<const SheetJob> jobs,
                                                        std::span<const StopSizes> stop_sizes,
                                                        const SheetPackingOptions& options) {
  // Workers index the stop sizes by job, so a shorter list would be read past its end; a longer
  // one is accepted.
  if (stop_sizes.size() < jobs.size()) return std::unexpected(kSheetsFailed);
  try {
    SheetPackingRun run(jobs, stop_sizes, options);
    {
      std::vector<std::jthread> workers;
      const unsigned count = sheet_worker_count(options.processors, jobs.size());
      workers.reserve(count);
      for (unsigned w = 0; w < count; ++w) {
        try {
          before_start(run, SheetThread::Worker);
          workers.emplace_back([&run] {
            bool ok = false;
            try {
              ok = sheet_worker_loop(run).has_value();
            } catch (...) {
              // A thread body that let anything escape would end the process.
            }
            if (!ok) run.failed.store(true);
          });
        } catch (const std::exception&) {
          // Workers already started see the flag before their next job and stop; leaving the block
          // then joins them.
          run.failed.store(true);
          break;
        }
      }
    }  // every started worker is joined here
    if (run.failed.load()) return std::unexpected(kSheetsFailed);
    return std::move(run.slots);
  } catch (const std::bad_alloc&) {
    return std::unexpected(kSheetsFailed);
  }
}

}  // namespace bs
