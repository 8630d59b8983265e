#include "testkit/allocation_probe.h"

#include <atomic>

#if defined(__SANITIZE_ADDRESS__)
// Part of the sanitizer runtime; g++ ships no header that declares it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
#define BS_HAVE_MALLOC_HOOKS 1
#endif

namespace bs::testkit {

namespace {

// The hooks are plain functions, so what they note lives here; only one probe runs at a time.
std::atomic<bool> g_track{false};
std::atomic<std::size_t> g_largest{0};

#if defined(BS_HAVE_MALLOC_HOOKS)
void note_malloc(const volatile void*, std::size_t size) {
  if (!g_track.load(std::memory_order_relaxed)) return;
  std::size_t seen = g_largest.load(std::memory_order_relaxed);
  while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
  }
}
void note_free(const volatile void*) {}
#endif

}  // namespace

std::optional<std::size_t> largest_allocation_during(const std::function<void()>& work) {
#if defined(BS_HAVE_MALLOC_HOOKS)
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(note_malloc, note_free) != 0;
  if (!installed) {
    work();
    return std::nullopt;
  }
  g_largest = 0;
  g_track = true;
  work();
  g_track = false;
  return g_largest.load();
#else
  work();
  return std::nullopt;
#endif
}

}  // namespace bs::testkit
