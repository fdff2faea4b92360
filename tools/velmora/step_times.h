#pragma once

// How long each step of a photo took (reading, finding faces, the engine, writing), for
// VELMORA_TIMES=1: where a slow photo spends its time, without a profiler.

#include <chrono>
#include <string>

namespace velmora::tool {

class StepTimes {
 public:
  // Counts from now; on only when VELMORA_TIMES is set to something other than 0 or nothing.
  StepTimes();

  bool on() const { return on_; }
  // The step `name` ended now: it took the time since the last step ended (or since the start).
  void ended(const char* name);
  // "read 0.55 s, faces 0.51 s, engine 1.10 s, write 0.30 s; 2.46 s in all, 2.58 s since the
  // command started"; empty when off.
  std::string line() const;

 private:
  using Clock = std::chrono::steady_clock;
  bool on_ = false;
  Clock::time_point start_;
  Clock::time_point last_;
  std::string steps_;
};

// The moment the program started, taken by a static object before main.
std::chrono::steady_clock::time_point programStart();

}  // namespace velmora::tool
