/*
 * Runs one callable on several threads, the caller's included, joins them and passes on the first
 * exception.
 */
#include "threads/worker_threads.h"

#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace velmora::threads {

void runOnThreads(int count, const std::function<void()>& work) {
  std::mutex mutex;
  std::exception_ptr failure;
  const auto guarded = [&] {
    // An exception leaving a std::thread's function would end the process, so each is caught on
    // its own thread.
    try {
      work();
    } catch (...) {
      const std::lock_guard<std::mutex> lock(mutex);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> workers;
  try {
    for (int t = 1; t < count; ++t) workers.emplace_back(guarded);
  } catch (const std::system_error&) {
    // No more threads: those there are take the rest.
  }
  guarded();
  for (std::thread& worker : workers) worker.join();
  // Read without the lock: the joins have ended every other writer.
  if (failure) std::rethrow_exception(failure);
}

}  // namespace velmora::threads
