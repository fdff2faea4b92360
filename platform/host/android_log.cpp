/*
 * Formats a log message, writes it to stderr as one line and, while capture is on, also appends it
 * to an in-memory list. One mutex covers the write, the flag and the list, so lines from different
 * threads do not mix and the captured order matches the printed one.
 */
#include <android/log.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "host/log_capture.h"

namespace {

std::mutex g_logMutex;
bool g_capturing = false;
std::vector<host::LogMessage> g_captured;

// Letters of the brief logcat format for VERBOSE..FATAL; anything else prints as '?'.
char priorityLetter(int priority) {
  static const char kLetters[] = "VDIWEF";
  if (priority >= ANDROID_LOG_VERBOSE && priority <= ANDROID_LOG_FATAL) {
    return kLetters[priority - ANDROID_LOG_VERBOSE];
  }
  return '?';
}

// Formats in up to two passes: the first tries a stack buffer and learns the full length. It works
// on a copy because vsnprintf uses up its va_list, and the second pass needs args untouched.
std::string format(const char* fmt, va_list args) {
  va_list copy;
  va_copy(copy, args);
  char small[512];
  int length = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (length < 0) {
    return std::string();
  }
  // A length of 511 still fits with its terminator; 512 takes the second pass, with a 513-byte
  // string cut back to 512.
  if (static_cast<size_t>(length) < sizeof small) {
    return std::string(small, static_cast<size_t>(length));
  }
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(&text[0], text.size(), fmt, args);
  text.resize(static_cast<size_t>(length));
  return text;
}

}  // namespace

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
  if (tag == nullptr) {
    tag = "";
  }
  std::string text;
  if (fmt != nullptr) {
    va_list args;
    va_start(args, fmt);
    text = format(fmt, args);
    va_end(args);
  }
  // The log keeps lines, so a trailing newline does not make an empty second line.
  while (!text.empty() && text.back() == '\n') {
    text.pop_back();
  }

  std::lock_guard<std::mutex> guard(g_logMutex);
  std::fprintf(stderr, "%c/%s: %s\n", priorityLetter(prio), tag, text.c_str());
  std::fflush(stderr);
  if (g_capturing) {
    g_captured.push_back(host::LogMessage{prio, tag, text});
  }
  // Counts the text after trimming, plus one: "ab\n" gives 3.
  return static_cast<int>(text.size()) + 1;
}

namespace host {

void startLogCapture() {
  std::lock_guard<std::mutex> guard(g_logMutex);
  g_captured.clear();
  g_capturing = true;
}

std::vector<LogMessage> stopLogCapture() {
  std::lock_guard<std::mutex> guard(g_logMutex);
  g_capturing = false;
  std::vector<LogMessage> result;
  // The swap empties the shared list, so a second stop without a new start returns nothing.
  result.swap(g_captured);
  return result;
}

std::vector<LogMessage> capturedLog() {
  std::lock_guard<std::mutex> guard(g_logMutex);
  return g_captured;
}

}  // namespace host
