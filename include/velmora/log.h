#pragma once

/// @file
/// Where the engine's messages go.

#include <functional>

namespace velmora {

/// Priorities of the engine's messages, with the Android log's values.
enum class LogPriority : int {
  kDebug = 3,  ///< call traces
  kInfo = 4,   ///< offscreen EGL context steps
  kWarn = 5,
  kError = 6,  ///< failures
};

/// Receives every message the engine writes: its priority, its tag ("velmora" for the engine's
/// calls, "velmora-gl" for shader build errors) and its text (no trailing newline). May
/// be called from any thread that calls the engine, concurrently from photo calls.
using LogSink = std::function<void(LogPriority priority, const char* tag, const char* message)>;

/// The platform's own log: the Android log on Android, standard error elsewhere.
LogSink platformLogSink();

}  // namespace velmora
