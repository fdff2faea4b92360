#pragma once

// libvips for the length of one command.

#include <mutex>
#include <string>

namespace velmora::tool {

// Starts libvips and shuts it down again (its thread pool, caches and modules), so that the
// process ends with nothing of it left. One per process; make it before any picture is read.
// libvips's own warnings ("error in tile 0 x 8") are written to standard error only with
// `showWarnings`: the failure they lead to is reported in one line of its own.
class VipsSession {
 public:
  VipsSession(const char* programName, bool showWarnings);
  ~VipsSession();
  VipsSession(const VipsSession&) = delete;
  VipsSession& operator=(const VipsSession&) = delete;
};

// libvips keeps one error buffer for the whole process, and some failures inside its worker
// threads reach only that buffer. Whoever reads pixels or writes a file through libvips holds
// this lock from clearing the buffer to checking it, so that an error is never taken for another
// picture's.
std::mutex& vipsErrorBufferLock();

// libvips's last error as one line ("Premature end of input file"), its buffer cleared; `what`
// is the text of a caught vips::VError.
std::string vipsErrorText(const std::string& what);

}  // namespace velmora::tool
