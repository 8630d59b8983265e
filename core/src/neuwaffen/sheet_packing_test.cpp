/*
 * Checks the mip chains, the worker count, the memory estimate and the threaded run against
 * results worked out in a simpler way. Pictures come from a seeded generator, so a test can make
 * the same sheets again and pack them directly for comparison. Counters placed in the renderers,
 * the packers and the thread hook show how many threads start, which jobs overlap and whether a
 * failed run returns while packers are still busy. Under the address sanitizer one test also
 * measures the heap and compares its peak with the estimate.
 */
#include "neuwaffen/sheet_packing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "bild/image_filters.h"
#include "textur/dxt1_colour_true.h"
#include "testkit/pictures.h"

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's allocator calls these hooks on every allocation and release.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*on_malloc)(const volatile void*, std::size_t),
                                              void (*on_free)(const volatile void*));
// The release hook is given only a pointer, so the size to subtract has to be asked for here.
std::size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif

namespace bs {
namespace {

using KitColour = testkit::Colour;

// The state starts from the seed alone and is carried from pixel to pixel, so equal arguments give
// equal pictures, which the expected values below rely on. The colour comes from the upper three
// bytes, because the low bits of such a generator repeat after short periods.
RgbaImage noise(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  std::uint32_t state = seed * 2654435761u + 1;
  return testkit::picture(width, height, [&](std::uint32_t, std::uint32_t) {
    state = state * 1664525u + 1013904223u;
    return KitColour{static_cast<std::uint8_t>(state >> 24), static_cast<std::uint8_t>(state >> 16),
                  static_cast<std::uint8_t>(state >> 8), 255};
  });
}

// A job uses three consecutive seeds, so seeds for different jobs must lie at least three apart if
// no sheet is to occur twice.
SheetImages noise_sheets(std::uint32_t edge, std::uint32_t seed) {
  return {noise(edge, edge, seed), noise(edge, edge, seed + 1), noise(edge, edge, seed + 2)};
}

// The reference result: the same three sheets packed one after another on the calling thread, with
// no workers or memory gate. Only the middle sheet, N, is treated as a normal map.
PackedSheetSet packed_directly(const SheetImages& images, const StopSizes& stops) {
  return {pack_sheet_job(images[0], false, stops[0]), pack_sheet_job(images[1], true, stops[1]),
          pack_sheet_job(images[2], false, stops[2])};
}

// The edge goes in twice, once for the pictures and once for the memory estimate, and the two must
// agree for the gate to count the job correctly.
SheetJob render_job(std::uint32_t edge, std::uint32_t seed) {
  return {{"A_D", "A_N", "A_S"}, SheetRender{[edge, seed] { return noise_sheets(edge, seed); }, edge}};
}

// A 4 x 4 sheet is a single DXT1 block of 8 bytes. The bytes are arbitrary, since a ready set is
// never packed.
SheetJob ready_job() {
  const PackedSheet sheet{4, 4, {TextureMip{std::vector<std::uint8_t>(8, 1), 4, 4, 0}}};
  return {{"K_D", "K_N", "K_S"}, PackedSheetSet{sheet, sheet, sheet}};
}

SheetPackingOptions with(unsigned processors, std::uint64_t budget = kDefaultSheetMemoryBudget) {
  SheetPackingOptions options;
  options.processors = processors;
  options.memory_budget = budget;
  return options;
}

struct ChainCase {
  std::uint32_t width, height, stop;
  std::size_t levels;
  std::uint32_t last_width, last_height;
};

// The level count includes the top level: 1024 down to 4 is 1024, 512, 256, 128, 64, 32, 16, 8, 4,
// so 9 levels. With unequal sides the shorter one ends the chain, so 1024 x 512 stops at 8 x 4
// after 8 levels. A picture already below the stop size still gives its top level, and an empty
// one gives a single level without data.
TEST(BuildSheetMips, ChainsEndAtTheFirstLevelNotAboveTheStopSize) {
  const std::vector<ChainCase> cases = {
      {1024, 1024, 4, 9, 4, 4}, {1024, 1024, 1, 11, 1, 1}, {1024, 512, 4, 8, 8, 4},
      {256, 256, 512, 1, 256, 256}, {2, 2, 0, 2, 1, 1},  // a stop size of 0 ends like 1
      {0, 0, 4, 1, 0, 0},
  };
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " stop " << c.stop);
    const auto mips = build_sheet_mips(testkit::flat_picture(c.width, c.height, {90, 60, 30, 255}), false, c.stop);
    ASSERT_EQ(mips.size(), c.levels);
    std::uint32_t w = c.width, h = c.height;
    for (const TextureMip& mip : mips) {
      EXPECT_EQ(mip.usize, w);
      EXPECT_EQ(mip.vsize, h);
      EXPECT_EQ(mip.jump_mark, 0u);
      // DXT1 takes 8 bytes per 4 x 4 block and part blocks count in full: an 8 x 4 level has 16
      // bytes, and a 1 x 1 level still has 8.
      EXPECT_EQ(mip.data.size(), w == 0 ? 0 : std::size_t{8} * ((w + 3) / 4) * ((h + 3) / 4));
      w = std::max(w / 2, 1u), h = std::max(h / 2, 1u);
    }
    EXPECT_EQ(mips.back().usize, c.last_width);
    EXPECT_EQ(mips.back().vsize, c.last_height);
  }
}

TEST(BuildSheetMips, EachLevelComesFromTheHalvedLevelAndNormalMapsAreRenormalisedEveryLevel) {
  const RgbaImage image = noise(32, 32, 5);
  // The fixture tells the two error measures apart, and halving unit vectors shortens them.
  ASSERT_NE(compress_dxt1(image, true), compress_dxt1(image, false));
  // Were the halved map already of unit length, renormalising only the top level would give the
  // same bytes and the comparison below could not tell the difference.
  RgbaImage unit = image;
  renormalise_normal_map(unit);
  RgbaImage halved_unit = halve_image(unit), renormalised = halved_unit;
  renormalise_normal_map(renormalised);
  ASSERT_NE(halved_unit, renormalised);

  for (const bool normal_map : {false, true}) {
    SCOPED_TRACE(normal_map ? "normal map" : "colour");
    std::vector<std::vector<std::uint8_t>> expected;
    RgbaImage level = image;
    for (int i = 0; i < 4; ++i) {  // 32, 16, 8, 4
      // Renormalising comes before both compressing and halving, so the next level is built from
      // the corrected vectors and not from the raw average.
      if (normal_map) renormalise_normal_map(level);
      expected.push_back(compress_dxt1(level, !normal_map));
      level = halve_image(level);
    }
    const PackedSheet sheet = pack_sheet_job(image, normal_map, 4);
    EXPECT_EQ(sheet.width, 32u);
    EXPECT_EQ(sheet.height, 32u);
    ASSERT_EQ(sheet.mips.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(sheet.mips[i].data, expected[i]) << "level " << i;
  }
}

// No jobs still give one worker, and an unknown processor count allows two, so 0 processors with 5
// jobs give 2 workers but with 1 job only 1.
TEST(SheetWorkerCount, ProcessorsButNotMoreThanJobs) {
  const std::vector<std::tuple<unsigned, std::size_t, unsigned>> cases = {
      {8, 0, 1}, {8, 1, 1}, {8, 6, 6}, {3, 10, 3}, {1, 4, 1}, {0, 0, 1}, {0, 1, 1}, {0, 5, 2}};
  for (const auto& [processors, jobs, workers] : cases)
    EXPECT_EQ(sheet_worker_count(processors, jobs), workers) << processors << " processors, " << jobs << " jobs";
}

// Counts the threads a run starts.
struct ThreadCount {
  // Atomic because the hook is called from several workers at once when they start their packers.
  std::atomic<int> workers{0}, packers{0};
  // The hook keeps a pointer to this object, so the object must outlive the run. It counts a start
  // before the thread exists.
  std::function<void(SheetThread)> hook() {
    return [this](SheetThread t) { ++(t == SheetThread::Worker ? workers : packers); };
  }
};

TEST(PackSheetJobs, RendersAndPacksOnlyRenderJobs) {
  ThreadCount threads;
  SheetPackingOptions options = with(0);
  options.before_thread_start = threads.hook();

  // Even an empty list starts one worker, which finds the counter past the end and leaves.
  const auto empty = pack_sheet_jobs({}, {}, options);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(threads.workers, 1);
  EXPECT_EQ(threads.packers, 0);

  // Only ready jobs: nothing is packed, their sets are not copied into the slots.
  threads.workers = 0;
  const std::vector<SheetJob> ready = {ready_job(), ready_job(), ready_job()};
  const std::vector<StopSizes> stops(3, StopSizes{4, 4, 4});
  const auto untouched = pack_sheet_jobs(ready, stops, options);
  ASSERT_TRUE(untouched.has_value());
  EXPECT_EQ(*untouched, PackedSlots(3));
  EXPECT_EQ(threads.workers, 2);  // a report of 0 processors counts as 2
  EXPECT_EQ(threads.packers, 0);

  // One render job among ready ones: one worker per job up to the processors, three packers.
  threads.workers = 0;
  const std::vector<SheetJob> mixed = {ready_job(), render_job(16, 1), ready_job()};
  // Three different stop sizes for the render job, so that a mix-up between D, N and S would
  // change the chain lengths.
  const std::vector<StopSizes> mixed_stops = {{4, 4, 4}, {8, 4, 2}, {4, 4, 4}};
  options.processors = 8;
  const auto slots = pack_sheet_jobs(mixed, mixed_stops, options);
  ASSERT_TRUE(slots.has_value());
  ASSERT_EQ(slots->size(), 3u);
  EXPECT_FALSE((*slots)[0].has_value());
  EXPECT_FALSE((*slots)[2].has_value());
  ASSERT_TRUE((*slots)[1].has_value());
  EXPECT_EQ(*(*slots)[1], packed_directly(noise_sheets(16, 1), mixed_stops[1]));
  // Each sheet stops at its own size: D (stop 8) at 16, 8; S (stop 2) at 16, 8, 4, 2.
  EXPECT_EQ((*(*slots)[1])[0].mips.size(), 2u);
  EXPECT_EQ((*(*slots)[1])[2].mips.size(), 4u);
  EXPECT_EQ(threads.workers, 3);
  EXPECT_EQ(threads.packers, 3);
}

TEST(PackSheetJobs, SlotsAreTheSameForEveryWorkerCountAndBudget) {
  std::vector<SheetJob> jobs;
  std::vector<StopSizes> stops;
  PackedSlots expected;
  for (std::uint32_t i = 0; i < 6; ++i) {
    // Edges run 8, 16, 32, 8, 16, 32, so jobs of unequal cost finish out of order more easily
    // while the slots must stay in job order.
    const std::uint32_t edge = 8u << (i % 3);
    jobs.push_back(render_job(edge, 10 * i));
    stops.push_back({1 + i % 2, 2, 4});
    expected.push_back(packed_directly(noise_sheets(edge, 10 * i), stops.back()));
  }
  // The ready job goes into the middle of all three lists at the same place, which keeps them
  // parallel and shows that later results are still stored by job index.
  jobs.insert(jobs.begin() + 2, ready_job());
  stops.insert(stops.begin() + 2, StopSizes{4, 4, 4});
  expected.insert(expected.begin() + 2, std::nullopt);

  // A budget of 1 byte is smaller than any of these jobs, so they run one at a time; the default
  // budget has room for all of them together.
  for (const unsigned processors : {0u, 1u, 2u, 8u})
    for (const std::uint64_t budget : {std::uint64_t{1}, kDefaultSheetMemoryBudget}) {
      const auto slots = pack_sheet_jobs(jobs, stops, with(processors, budget));
      ASSERT_TRUE(slots.has_value());
      EXPECT_EQ(*slots, expected) << processors << " processors, budget " << budget;
    }
}

// Tracks the render jobs in flight, from the start of their rendering until their last packer
// has ended. The renderer writes the job's number into the first byte of each picture.
struct Flight {
  std::mutex mutex;
  int in_flight = 0, most = 0;
  bool big_running = false, overlapped_big = false;
  // Indexed by job number, so the numbers must be distinct within a run and below 16.
  std::array<int, 16> packers_left{};

  SheetJob job(std::uint8_t number, std::uint32_t edge, bool big) {
    SheetRender render{[this, number, edge, big] {
                         {
                           std::lock_guard lock(mutex);
                           // An overlap is seen from either side: some job starts while the big
                           // one runs, or the big one starts while others are in flight. This must
                           // be tested before the job itself is counted.
                           if (big_running || (big && in_flight > 0)) overlapped_big = true;
                           big_running = big_running || big;
                           most = std::max(most, ++in_flight);
                           // Set before the renderer returns, and packers start only after that,
                           // so a packer finds the count ready.
                           packers_left[number] = 3;
                         }
                         // The wait is outside the lock, so that other admitted jobs can start
                         // meanwhile and be counted as overlapping.
                         std::this_thread::sleep_for(std::chrono::milliseconds(2));
                         SheetImages images = noise_sheets(edge, number);
                         for (RgbaImage& image : images) image.pixels[0] = number;
                         return images;
                       },
                       edge};
    return {{"D", "N", "S"}, std::move(render)};
  }

  SheetPacker packer(std::uint32_t big_edge) {
    return [this, big_edge](const RgbaImage& image, bool normal_map, std::uint32_t stop) {
      PackedSheet sheet = pack_sheet_job(image, normal_map, stop);
      std::lock_guard lock(mutex);
      // The last of the three packers ends the job. This happens before the worker joins them and
      // gives the bytes back, so a job admitted on those bytes does not find the finished one
      // still counted.
      if (--packers_left[image.pixels[0]] == 0) {
        --in_flight;
        // The big job is known only by its width, so no other job may use that edge. Passing 0 to
        // the packer means that there is no big job.
        if (image.width == big_edge) big_running = false;
      }
      return sheet;
    };
  }
};

// Edge 16 gives 256 texels. The third case claims only 1 byte per texel for the bake, so the
// packing figure takes over. In the last, nearly 2^64 texels times 2^20 bytes cannot be held in 64
// bits, and the estimate stays at the maximum instead of wrapping to a small number that the gate
// would let through.
TEST(PackSheetJobs, JobBytesCountTheLargerPhasePerTexel) {
  EXPECT_EQ(sheet_job_bytes({{}, 16}), 256 * kBakerBytesPerTexel);
  EXPECT_EQ(sheet_job_bytes({{}, 16, kBakerBytesPerTexel + 8}), 256 * (kBakerBytesPerTexel + 8));
  EXPECT_EQ(sheet_job_bytes({{}, 16, 1}), 256 * kPackingBytesPerTexel) << "packing needs more than a small bake";
  EXPECT_EQ(sheet_job_bytes({{}, 0xFFFFFFFF, 1u << 20}), std::numeric_limits<std::uint64_t>::max());
}

#if defined(__SANITIZE_ADDRESS__)
// The most bytes held on the heap at once, by every thread, while one is set going; counted from
// the bytes held when it went.
class HeapPeak {
 public:
  HeapPeak() {
    // The hooks are installed once per process and stay in place; later objects only switch the
    // counting on and off. They are plain function pointers, which is why the counters are static
    // and only one object may count at a time.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
    EXPECT_TRUE(installed);
    held_ = peak_ = 0;
    counting_ = true;
  }
  ~HeapPeak() { counting_ = false; }
  std::int64_t bytes() const { return peak_; }

 private:
  static void on_malloc(const volatile void*, std::size_t size) {
    if (!counting_) return;
    // The sum includes this allocation and is read in the same atomic step, so two threads
    // allocating together cannot both miss the higher total.
    const std::int64_t now = held_ += static_cast<std::int64_t>(size);
    // A failed exchange reloads the peak, and the loop ends once this total is stored or another
    // thread has recorded one at least as high.
    for (std::int64_t peak = peak_; now > peak && !peak_.compare_exchange_weak(peak, now);) {
    }
  }
  static void on_free(const volatile void* p) {
    // Blocks allocated before counting began are subtracted too, so the balance can fall below
    // zero and has to be signed.
    if (counting_ && p) held_ -= static_cast<std::int64_t>(__sanitizer_get_allocated_size(p));
  }
  static inline std::atomic<bool> counting_{false};
  static inline std::atomic<std::int64_t> held_{0}, peak_{0};
};
#endif

TEST(PackSheetJobs, JobBytesComeWithinAQuarterOfWhatAJobAllocates) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "counting the heap needs the address sanitizer's allocator";
#else
  // A renderer that holds nothing but the pictures it returns, so that packing is the larger phase.
  const SheetImages pictures = noise_sheets(256, 3);
  // The 12 bytes are three pictures of 4 bytes per texel. That is below the packing figure of 22,
  // so the estimate is 65536 * 22 = 1441792 bytes. The source pictures exist before counting
  // starts; only the copy that the renderer returns is measured.
  const SheetRender render{[&pictures] { return pictures; }, 256, 12};
  const std::vector<SheetJob> jobs = {{{"D", "N", "S"}, render}};
  const std::vector<StopSizes> stops = {{4, 4, 4}};
  for (const unsigned processors : {1u, 4u}) {
    std::int64_t peak = 0;
    {
      HeapPeak heap;
      ASSERT_TRUE(pack_sheet_jobs(jobs, stops, with(processors)).has_value());
      // Read inside the block, so that counting has stopped before the checks build their
      // messages.
      peak = heap.bytes();
    }
    const double share = static_cast<double>(peak) / static_cast<double>(sheet_job_bytes(render));
    EXPECT_GE(share, 0.75) << processors << " processors: " << peak << " bytes";
    EXPECT_LE(share, 1.25) << processors << " processors: " << peak << " bytes";
  }
#endif
}

TEST(PackSheetJobs, MemoryBudgetLimitsTheJobsInFlight) {
  const std::uint64_t small = sheet_job_bytes({{}, 16});
  // Budgets and the most jobs they allow: 1 byte is less than a job, which then runs alone, and at
  // one byte short of three jobs the third has to wait.
  const std::vector<std::pair<std::uint64_t, int>> cases = {{1, 1}, {small, 1}, {2 * small, 2}, {3 * small - 1, 2}};
  for (const auto& [budget, allowed] : cases) {
    Flight flight;
    std::vector<SheetJob> jobs;
    for (std::uint8_t i = 0; i < 8; ++i) jobs.push_back(flight.job(i, 16, false));
    // Eight processors for eight jobs give every job a worker, so that only the gate can hold the
    // number down.
    SheetPackingOptions options = with(8, budget);
    options.packer = flight.packer(0);
    ASSERT_TRUE(pack_sheet_jobs(jobs, std::vector<StopSizes>(8, {4, 4, 4}), options).has_value());
    // Only the upper bound is checked, since the scheduler may run fewer jobs together than the
    // budget allows.
    EXPECT_LE(flight.most, allowed) << "budget " << budget;
    EXPECT_EQ(flight.in_flight, 0);
  }
}

TEST(PackSheetJobs, JobLargerThanTheBudgetRunsAlone) {
  Flight flight;
  std::vector<SheetJob> jobs;
  // The job of edge 64 has 16 times the texels of the others, while the budget below holds four
  // small ones, so it can be admitted only when nothing else runs.
  for (std::uint8_t i = 0; i < 8; ++i) jobs.push_back(flight.job(i, i == 3 ? 64 : 16, i == 3));
  SheetPackingOptions options = with(8, 4 * sheet_job_bytes({{}, 16}));
  options.packer = flight.packer(64);
  const auto slots = pack_sheet_jobs(jobs, std::vector<StopSizes>(8, {4, 4, 4}), options);
  ASSERT_TRUE(slots.has_value());
  EXPECT_FALSE(flight.overlapped_big);
  EXPECT_EQ((*slots)[3]->at(0).width, 64u);
}

// Where a run is made to fail, and how.
struct FailureCase {
  const char* name;
  // The value -1 matches no job and no start, so each case switches on just the failures it sets.
  int failing_render = -1;       // job whose renderer runs out of memory
  bool failing_packer = false;   // the first normal-map packer runs out of memory
  int refused_worker = -1;       // this worker start (from 0) is refused
  int refused_packer = -1;       // this packer start (from 0) is refused
};

class PackSheetJobsFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(PackSheetJobsFailure, FailsOnlyOnceEveryThreadHasEnded) {
  const FailureCase& c = GetParam();
  // Renderers, packers and the hook use these locals by reference from other threads, which works
  // only because the run joins its threads before it returns.
  std::atomic<int> running{0}, worker_starts{0}, packer_starts{0};
  std::atomic<bool> packer_failed{false};
  std::vector<SheetJob> jobs;
  for (int i = 0; i < 6; ++i)
    jobs.push_back({{"D", "N", "S"}, SheetRender{[&, i] {
                                                   if (i == c.failing_render) throw std::bad_alloc();
                                                   return noise_sheets(8, static_cast<std::uint32_t>(i));
                                                 },
                                                 8}});
  SheetPackingOptions options = with(4);
  // Every packer takes a while, so that a failure elsewhere happens while packers still run.
  options.packer = [&](const RgbaImage& image, bool normal_map, std::uint32_t stop) {
    ++running;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The exchange is reached only by normal maps and returns false just once, so exactly one
    // packer fails.
    const bool fail = c.failing_packer && normal_map && !packer_failed.exchange(true);
    // Lowered before the throw, so that a failing packer does not stay counted as running.
    --running;
    if (fail) throw std::bad_alloc();
    return pack_sheet_job(image, normal_map, stop);
  };
  options.before_thread_start = [&](SheetThread thread) {
    // Each start gets its own number, counted over the whole run and not per job, so a refused
    // packer number can fall in any job, depending on how the workers interleave.
    const int n = thread == SheetThread::Worker ? worker_starts++ : packer_starts++;
    if ((thread == SheetThread::Worker && n == c.refused_worker) ||
        (thread == SheetThread::Packer && n == c.refused_packer))
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  const auto result = pack_sheet_jobs(jobs, std::vector<StopSizes>(6, {2, 2, 2}), options);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "packing the sheets failed");
  // Had the run returned while a packer was still in its wait, the count would not be back at 0.
  EXPECT_EQ(running, 0);
}

// Six jobs on four processors give four workers. Refusing worker 2 leaves two already running that
// have to be joined; refusing worker 0 leaves none, so no job is taken and the failure flag alone
// reports the error. The names become part of the test names and must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackSheetJobsFailure,
    testing::Values(FailureCase{.name = "RendererOutOfMemory", .failing_render = 2},
                    FailureCase{.name = "PackerOutOfMemory", .failing_packer = true},
                    FailureCase{.name = "FirstWorkerRefused", .refused_worker = 0},
                    FailureCase{.name = "LaterWorkerRefused", .refused_worker = 2},
                    FailureCase{.name = "NormalMapPackerRefused", .refused_packer = 1},
                    FailureCase{.name = "LastPackerRefused", .refused_packer = 8}),
    [](const auto& info) { return std::string(info.param.name); });

// Two jobs with one triple of stop sizes are turned down before any thread starts.
TEST(PackSheetJobs, TooFewStopSizesFail) {
  const std::vector<SheetJob> jobs = {render_job(8, 1), render_job(8, 2)};
  const std::vector<StopSizes> stops = {{4, 4, 4}};
  EXPECT_EQ(pack_sheet_jobs(jobs, stops).error(), "packing the sheets failed");
}

}  // namespace
}  // namespace bs
