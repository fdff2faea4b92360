/*
 * Collects log messages in a list guarded by a mutex and echoes them to stderr. The built-in
 * logger and the sinks handed out both end in record(), so their messages share one list in order
 * of arrival.
 */
#include "captured_log.h"

#include <cstdio>

namespace testsupport {

CapturedLog::CapturedLog(bool enabled)
    : logger_([this](velmora::LogPriority priority, const char* tag,
                     const char* message) { record(priority, tag, message); },
              enabled) {}

velmora::LogSink CapturedLog::sink() {
  // The callback holds a bare this, so the CapturedLog must outlive whatever keeps the sink.
  return [this](velmora::LogPriority priority, const char* tag, const char* message) {
    record(priority, tag, message);
  };
}

void CapturedLog::record(velmora::LogPriority priority, const char* tag, const char* message) {
  std::string text(message);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  std::lock_guard<std::mutex> guard(mutex_);
  std::fprintf(stderr, "%d/%s: %s\n", static_cast<int>(priority), tag, text.c_str());
  messages_.push_back({static_cast<int>(priority), tag, text});
}

std::vector<LoggedMessage> CapturedLog::messages() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return messages_;
}

std::vector<std::string> CapturedLog::texts(const std::string& tag, int priority) const {
  std::vector<std::string> out;
  // messages() locks and returns a copy; holding the non-recursive mutex here as well would
  // deadlock.
  for (const LoggedMessage& m : messages()) {
    if (m.tag == tag && m.priority == priority) out.push_back(m.text);
  }
  return out;
}

void CapturedLog::clear() {
  std::lock_guard<std::mutex> guard(mutex_);
  messages_.clear();
}

}  // namespace testsupport
