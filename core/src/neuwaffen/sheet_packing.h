#pragma once
// Packs the new weapons' sheets into DXT1 mip chains on worker threads. Each job renders its
// three sheets D, N and S and packs them on three threads at once; workers take jobs in list
// order from one shared counter and put each finished set into the job's slot. Every level is
// shared out by block rows over as many threads as there are processors, so that the cores stay
// busy while the colour sheets, about three times as costly as the normal map, are still
// packing, and while the last jobs of a run finish. A memory budget keeps the jobs that run at the
// same time from holding more than it allows.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "bild/rgba_image.h"
#include "neuwaffen/mesh_sheet_baker.h"
#include "textur/texture_types.h"

namespace bs {

// One packed sheet: the size of the picture it was packed from and its DXT1 levels, top level
// first, jump marks 0 (the texture writer sets them).
struct PackedSheet {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<TextureMip> mips;

  friend bool operator==(const PackedSheet&, const PackedSheet&) = default;
};

using PackedSheetSet = std::array<PackedSheet, 3>;  // D, N, S
using SheetImages = std::array<RgbaImage, 3>;       // D, N, S

// The three pictures of a bake, without its coverage count.
inline SheetImages sheet_images_of(BakedSheets baked) {
  return {std::move(baked.D), std::move(baked.N), std::move(baked.S)};
}

// Renders a job's three pictures. It reads only data shared read-only with the caller and must be
// callable from several threads at once.
using SheetRenderer = std::function<SheetImages()>;

struct SheetRender {
  SheetRenderer render;
  std::uint32_t edge = 0;  // side of the square sheets, for planning memory
  // What the renderer holds per texel while it bakes: the baker's bytes and whatever the
  // material keeps beside them (the rifle's slope buffer).
  std::uint64_t bake_bytes_per_texel = kBakerBytesPerTexel;
};

struct SheetJob {
  std::array<std::string, 3> names;  // D, N, S
  // A ready set is left alone; a render job is rendered and packed into its slot.
  std::variant<PackedSheetSet, SheetRender> source;
};

// A chain stops at the first level with a side not above its stop size; one triple per job.
using StopSizes = std::array<std::uint32_t, 3>;  // D, N, S

// One slot per job in job order; empty for ready jobs.
using PackedSlots = std::vector<std::optional<PackedSheetSet>>;

// Memory of one render job per texel of its sheets, the larger of its two phases: the bake
// (its bake_bytes_per_texel), or the packing. While packing, a job holds its three pictures (12
// bytes), the normal map's renormalised copy (4) with its halved next level (1) and its top DXT1
// level (0.5), and for each colour sheet, at worst while its second level is halved, that level
// (1), the next (0.25) and the DXT1 levels so far (0.625): 21.25 bytes, rounded up.
inline constexpr std::uint64_t kPackingBytesPerTexel = 22;
std::uint64_t sheet_job_bytes(const SheetRender& render);

inline constexpr std::uint64_t kDefaultSheetMemoryBudget = std::uint64_t{3} << 30;

enum class SheetThread { Worker, Packer };

using SheetPacker = std::function<PackedSheet(const RgbaImage& image, bool normal_map, std::uint32_t stop_size)>;

struct SheetPackingOptions {
  // Bounds the workers and the threads that share out one level; 0 counts as 2.
  unsigned processors = std::thread::hardware_concurrency();
  // Render jobs wait until their estimated bytes fit beside those of the jobs running; a job
  // larger than the budget runs alone.
  std::uint64_t memory_budget = kDefaultSheetMemoryBudget;
  // Test seams: a packer in place of pack_sheet_job over the processors, and a call before every
  // worker and packer start that may throw as a refused start does.
  SheetPacker packer;
  std::function<void(SheetThread)> before_thread_start;
};

// min(processors, max(1, jobs)), a processor count of 0 taken as 2.
unsigned sheet_worker_count(unsigned processors, std::size_t jobs);

// Renders and packs every render job; `stop_sizes` runs parallel to `jobs`. Fails with "packing
// the sheets failed", after every thread has ended, when a renderer or packer ran out of memory
// or a thread could not be started.
std::expected<PackedSlots, std::string> pack_sheet_jobs(std::span<const SheetJob> jobs,
                                                        std::span<const StopSizes> stop_sizes,
                                                        const SheetPackingOptions& options = {});

// The packed sheet of one picture: its size and build_sheet_mips of it.
PackedSheet pack_sheet_job(const RgbaImage& image, bool normal_map, std::uint32_t stop_size, unsigned threads = 1);

// The DXT1 levels of `image`, each level halved from the previous one and, for a normal map,
// renormalised before it is compressed (colour-true measure for D and S only). Ends at the first
// level with a side not above `stop_size` (a stop size of 0 counts as 1). Each level's block rows
// are shared out over `threads` threads (0: one per hardware thread); the bytes are the same for
// every count.
std::vector<TextureMip> build_sheet_mips(const RgbaImage& image, bool normal_map, std::uint32_t stop_size,
                                         unsigned threads = 1);

}  // namespace bs
