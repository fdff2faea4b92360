#pragma once

#include <string>
#include <vector>

// In-process record of log messages, so tests can assert on what the engine logged.
namespace host {

struct LogMessage {
  int priority;
  std::string tag;
  std::string text;
};

// Starts (or restarts) recording; messages still go to stderr.
void startLogCapture();
// Stops recording and returns what was logged since startLogCapture.
std::vector<LogMessage> stopLogCapture();
// What has been logged so far, recording on.
std::vector<LogMessage> capturedLog();

}  // namespace host
