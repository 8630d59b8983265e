// Stands in for the game's program in the tests of the running-game check: it only waits until
// the test ends it.
#include <chrono>
#include <thread>

int main() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
