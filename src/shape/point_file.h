#pragma once

#include <cstddef>
#include <string>

#include "mesh/face_triangles.h"

namespace velmora::shape {

// The fixed frame of the overstate point files.
constexpr int kModelFrameWidth = 480;
constexpr int kModelFrameHeight = 640;

// A point line is a few bytes ("231.5 402.25"); this much room leaves space for trailing text.
constexpr std::size_t kMaxPointLineBytes = 4096;

enum class PointFileStatus {
  Complete,        // all 95 landmark lines were there
  CannotOpen,      // nothing was read
  NotRegularFile,  // a directory, a FIFO, a device, a socket: refused unread
  TooFewLines,     // the file ended (or failed) before line 94
  LineTooLong,     // a landmark line holds more than kMaxPointLineBytes bytes: not a point file
  NotFinite,       // a landmark line holds a number that is not finite (nan, inf, 1e99)
};

// Reads one point per line into points 0..94 ("%f %f", missing points 0) and derives 95..99 with
// the reference completion. Only regular files are read, opened without blocking; reading stops
// after the 95th line, so at most 95 lines of kMaxPointLineBytes are ever read whatever the file
// holds. The points are filled whatever the status; *linesRead, when given, receives how many of
// the 95 landmark lines were read whole before the end or the line that was refused.
PointFileStatus readPointFile(const char* path, float (&points)[mesh::kMeshPointFloats],
                              int* linesRead = nullptr);

// Why a point file did not load, naming it: "cannot open PATH", "PATH holds 50 of 95 points", ...
std::string describeRefusal(const char* path, PointFileStatus status, int linesRead);

}  // namespace velmora::shape
