/*
 * Times the steps of a run on a steady clock: each ended() call appends the span since the
 * previous call to one text, and line() closes that text with the totals since construction and
 * since program start.
 */
#include "step_times.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velmora::tool {

namespace {

const std::chrono::steady_clock::time_point kProgramStart = std::chrono::steady_clock::now();

std::string seconds(std::chrono::steady_clock::duration d) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", std::chrono::duration<double>(d).count());
  return text;
}

}  // namespace

std::chrono::steady_clock::time_point programStart() { return kProgramStart; }

StepTimes::StepTimes() : start_(Clock::now()), last_(start_) {
  const char* value = std::getenv("VELMORA_TIMES");
  on_ = value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

void StepTimes::ended(const char* name) {
  if (!on_) return;
  const Clock::time_point now = Clock::now();
  steps_ += (steps_.empty() ? "" : ", ") + std::string(name) + " " + seconds(now - last_);
  // The next step counts from this same reading, so no time falls between steps: ends at 0.55 s
  // and 1.06 s give 0.55 and 0.51.
  last_ = now;
}

std::string StepTimes::line() const {
  if (!on_) return "";
  const Clock::time_point now = Clock::now();
  return steps_ + "; " + seconds(now - start_) + " in all, " + seconds(now - programStart()) +
         " since the command started";
}

}  // namespace velmora::tool
