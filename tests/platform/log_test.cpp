/*
 * Checks the log output on two routes: the text that reaches standard error and the messages
 * recorded in memory between starting and stopping a capture. Standard error is diverted at
 * descriptor level into a temporary file, so a test creates the diversion first, logs, then reads
 * the text back for comparison. The logger's on/off switch is tested apart from this, with a sink
 * that stores lines in a vector. The last test writes from several threads at once and checks both
 * routes for lost, mixed or reordered messages.
 */
#include "velmora/log.h"

#include <android/log.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "host/log_capture.h"
#include "log/logger.h"

namespace {

// Everything written to stderr while it lives, read back by text().
class StderrCapture {
 public:
  StderrCapture() {
    // Bytes buffered before the diversion are flushed to the old target, so they cannot turn up in
    // the captured text.
    std::fflush(stderr);
    file_ = std::tmpfile();
    saved_ = dup(STDERR_FILENO);
    dup2(fileno(file_), STDERR_FILENO);
  }
  ~StderrCapture() {
    restore();
    std::fclose(file_);
  }
  // Ends the diversion before reading, so anything written to stderr after the first call is not
  // captured.
  std::string text() {
    restore();
    std::string out;
    // The duplicated descriptor shares its file offset with file_, which the writes left at the
    // end, so reading has to start with a rewind.
    std::rewind(file_);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) {
      out.append(buffer, n);
    }
    return out;
  }

 private:
  // Runs from both text() and the destructor; setting saved_ to -1 makes the second call do
  // nothing. The flush must precede dup2, so that pending bytes still land in the file.
  void restore() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      dup2(saved_, STDERR_FILENO);
      close(saved_);
      saved_ = -1;
    }
  }
  FILE* file_ = nullptr;
  // Duplicate of the original stderr descriptor, owned until restore() closes it; -1 means stderr
  // is already back in place.
  int saved_ = -1;
};

TEST(AndroidLog, EachPriorityIsOneBriefLine) {
  struct Case {
    int priority;
    const char* line;
  };
  // Values without a letter of their own, including the out-of-range 42, are still printed, with
  // "?" in the letter's place.
  const Case cases[] = {
      {ANDROID_LOG_VERBOSE, "V/Tag: seven 7\n"}, {ANDROID_LOG_DEBUG, "D/Tag: seven 7\n"},
      {ANDROID_LOG_INFO, "I/Tag: seven 7\n"},    {ANDROID_LOG_WARN, "W/Tag: seven 7\n"},
      {ANDROID_LOG_ERROR, "E/Tag: seven 7\n"},   {ANDROID_LOG_FATAL, "F/Tag: seven 7\n"},
      {ANDROID_LOG_UNKNOWN, "?/Tag: seven 7\n"}, {ANDROID_LOG_DEFAULT, "?/Tag: seven 7\n"},
      {ANDROID_LOG_SILENT, "?/Tag: seven 7\n"},  {42, "?/Tag: seven 7\n"},
  };
  for (const Case& c : cases) {
    StderrCapture err;
    __android_log_print(c.priority, "Tag", "seven %d", 7);
    EXPECT_EQ(err.text(), c.line) << "priority " << c.priority;
  }
}

TEST(AndroidLog, TrailingNewlineGivesOneLine) {
  host::startLogCapture();
  StderrCapture err;
  __android_log_print(ANDROID_LOG_ERROR, "Tavo_Native", "ERROR: GetEnv failed\n");
  EXPECT_EQ(err.text(), "E/Tavo_Native: ERROR: GetEnv failed\n");
  std::vector<host::LogMessage> log = host::stopLogCapture();
  ASSERT_EQ(log.size(), 1u);
  // The recorded text has lost its trailing newline, while the stderr line ends in exactly one.
  EXPECT_EQ(log[0].text, "ERROR: GetEnv failed");
}

TEST(AndroidLog, LongMessagesAreKeptWhole) {
  const std::string longText(3000, 'x');
  host::startLogCapture();
  StderrCapture err;
  // The angle brackets mark both ends of the 3000 characters, so a cut at either end would show in
  // the comparison.
  __android_log_print(ANDROID_LOG_INFO, "T", "<%s>", longText.c_str());
  EXPECT_EQ(err.text(), "I/T: <" + longText + ">\n");
  std::vector<host::LogMessage> log = host::stopLogCapture();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, "<" + longText + ">");
}

// The desktop library's own log: the same brief lines on standard error, long texts whole.
TEST(DesktopLog, EachMessageIsOneBriefLine) {
  const velmora::LogSink sink = velmora::platformLogSink();
  const std::string longText(3000, 'y');
  struct Case {
    velmora::LogPriority priority;
    std::string text;
    std::string line;
  };
  const Case cases[] = {
      {velmora::LogPriority::kDebug, "trace", "D/velmora: trace\n"},
      {velmora::LogPriority::kInfo, "EGL init", "I/velmora: EGL init\n"},
      {velmora::LogPriority::kError, "refused\n", "E/velmora: refused\n"},
      {velmora::LogPriority::kError, longText, "E/velmora: " + longText + "\n"},
  };
  for (const Case& c : cases) {
    // Shortened to 40 characters so that a failure in the long case does not print the whole text
    // as its trace.
    SCOPED_TRACE(c.line.substr(0, 40));
    StderrCapture err;
    sink(c.priority, velmora::kEngineLogTag, c.text.c_str());
    EXPECT_EQ(err.text(), c.line);
  }
}

// The engine's switch gates its own messages only; the shader build messages always pass.
TEST(DesktopLog, LoggerGatesEngineMessagesOnly) {
  std::vector<std::string> lines;
  velmora::Logger log([&lines](velmora::LogPriority, const char* tag, const char* text) {
    lines.push_back(std::string(tag) + ": " + text);
  });
  log.error("on %d", 1);
  log.setEnabled(false);
  log.debug("off %d", 2);
  log.info("off %d", 3);
  log.error("off %d", 4);
  // Still delivered although logging was switched off above, under its own tag. Its final newline
  // reaches the sink unchanged; in the "refused" case above it is the platform sink that avoids a
  // doubled one.
  log.glError("Could not link program:\n%s\n", "why");
  EXPECT_EQ(lines, (std::vector<std::string>{"velmora: on 1", "velmora-gl: Could not link program:\nwhy\n"}));
}

TEST(LogCapture, RecordsPriorityTagAndTextOnlyWhileOn) {
  __android_log_print(ANDROID_LOG_INFO, "Before", "not recorded");
  host::startLogCapture();
  __android_log_print(ANDROID_LOG_DEBUG, "Tavo_Native", "faceLum_makeup_init width = %d", 512);
  __android_log_print(ANDROID_LOG_ERROR, "NvMakeUp", "value %.2f", 0.5);
  // Reading the record in progress neither ends nor empties it: the stop below still returns both
  // messages.
  std::vector<host::LogMessage> sofar = host::capturedLog();
  EXPECT_EQ(sofar.size(), 2u);
  std::vector<host::LogMessage> log = host::stopLogCapture();
  __android_log_print(ANDROID_LOG_INFO, "After", "not recorded");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].priority, ANDROID_LOG_DEBUG);
  EXPECT_EQ(log[0].tag, "Tavo_Native");
  EXPECT_EQ(log[0].text, "faceLum_makeup_init width = 512");
  EXPECT_EQ(log[1].priority, ANDROID_LOG_ERROR);
  EXPECT_EQ(log[1].tag, "NvMakeUp");
  EXPECT_EQ(log[1].text, "value 0.50");
  EXPECT_TRUE(host::capturedLog().empty());
  EXPECT_TRUE(host::stopLogCapture().empty());
}

TEST(LogCapture, RestartDropsEarlierMessages) {
  host::startLogCapture();
  __android_log_print(ANDROID_LOG_INFO, "T", "first");
  // Starting again without a stop in between discards "first", so only "second" is returned.
  host::startLogCapture();
  __android_log_print(ANDROID_LOG_INFO, "T", "second");
  std::vector<host::LogMessage> log = host::stopLogCapture();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, "second");
}

TEST(LogCapture, ConcurrentWritersLoseAndMixNothing) {
  constexpr int kThreads = 8;
  constexpr int kMessages = 500;
  host::startLogCapture();
  {
    StderrCapture err;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t] {
        for (int i = 0; i < kMessages; ++i) {
          __android_log_print(ANDROID_LOG_DEBUG, "T", "thread %d message %d", t, i);
        }
      });
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
    // Every stderr line is whole: count lines that match the format exactly.
    std::string text = err.text();
    size_t lines = 0;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      int t = -1, i = -1;
      char tail = 0;
      std::string line = text.substr(start, end - start);
      // The final %c detects glued lines: a whole line converts two numbers and ends, giving 2,
      // while any text directly after the second number would give 3.
      EXPECT_EQ(std::sscanf(line.c_str(), "D/T: thread %d message %d%c", &t, &i, &tail), 2) << line;
      ++lines;
    }
    EXPECT_EQ(lines, static_cast<size_t>(kThreads * kMessages));
  }
  std::vector<host::LogMessage> log = host::stopLogCapture();
  ASSERT_EQ(log.size(), static_cast<size_t>(kThreads * kMessages));
  // Holds the next message number expected from each thread. Threads may interleave freely, but
  // each one's numbers must run 0, 1, 2 and so on; together with the total of 8 * 500 = 4000 this
  // rules out gaps and repeats.
  std::vector<int> next(kThreads, 0);
  for (const host::LogMessage& message : log) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(message.text.c_str(), "thread %d message %d", &t, &i), 2);
    // The range checks are fatal assertions because t indexes next below.
    ASSERT_GE(t, 0);
    ASSERT_LT(t, kThreads);
    EXPECT_EQ(i, next[t]) << "messages of one thread keep their order";
    next[t] = i + 1;
  }
}

}  // namespace
