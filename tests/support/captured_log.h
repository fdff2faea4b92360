#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "log/logger.h"

namespace testsupport {

struct LoggedMessage {
  int priority;  // the Android log's value
  std::string tag;
  std::string text;  // without trailing newlines
};

// A Logger whose messages are recorded (and also written to stderr), for asserting on what the
// engine logged. Safe from several threads.
class CapturedLog {
 public:
  explicit CapturedLog(bool enabled = true);
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  velmora::Logger& logger() { return logger_; }
  // The sink, for an Engine of the test's own.
  velmora::LogSink sink();
  std::vector<LoggedMessage> messages() const;
  // The texts of one tag and priority, in order.
  std::vector<std::string> texts(const std::string& tag, int priority) const;
  void clear();

 private:
  void record(velmora::LogPriority priority, const char* tag, const char* message);

  mutable std::mutex mutex_;
  std::vector<LoggedMessage> messages_;
  velmora::Logger logger_;
};

}  // namespace testsupport
